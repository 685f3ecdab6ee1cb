#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace enginetest {

// Records every engine call it receives as "name.call" into a shared log, and can run a hook on
// any call so a test can act from inside the frame loop.
class Probe : public engine::Component {
public:
    Probe(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}

    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update(float) override { note("update"); }
    void lateUpdate(float) override { note("lateUpdate"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    void onApplicationPause(bool paused) override { note(paused ? "pause(true)" : "pause(false)"); }

    // Called with the call's name after it is logged.
    std::function<void(const std::string&)> hook;
    int field = 0;  // set by builders before awake
    int fieldSeenInAwake = -1;

private:
    void note(const std::string& call) {
        if (call == "awake") fieldSeenInAwake = field;
        if (log) log->push_back(name + "." + call);
        if (hook) hook(call);
    }
    std::vector<std::string>* log;
    std::string name;
};

// Only the calls of the given kinds, in order.
inline std::vector<std::string> only(const std::vector<std::string>& log, std::vector<std::string> calls) {
    std::vector<std::string> out;
    for (const auto& l : log)
        for (const auto& c : calls)
            if (l.size() > c.size() && l.compare(l.size() - c.size(), c.size(), c) == 0 &&
                l[l.size() - c.size() - 1] == '.')
                out.push_back(l);
    return out;
}

}  // namespace enginetest
