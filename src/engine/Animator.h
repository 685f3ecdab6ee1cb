#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"

namespace engine {

// An animation controller as data. Parameters (declared as the editor would) record their changes in
// a log that tests read, bounded to the newest LOG_LIMIT to 2 x LOG_LIMIT changes so that a long
// replay does not grow it; nothing is posed. States have a name, and optionally a length with named
// events at set times and a follow-up state, so a timed state fires its events as engine time
// passes; tests can also set the state or fire an event directly.
class Animator final : public Component {
public:
    enum class ParameterType { FLOAT, INT, BOOL, TRIGGER };

    struct LogEntry {
        std::string parameter;  // "#" and the hash for an unknown hash
        ParameterType type;
        float value;    // bools and triggers: 1 set, 0 cleared
        bool applied;   // false: no such parameter, or another type
        int64_t frame;  // the engine frame of the call
    };

    struct State {
        std::string name;
        float length = 0.f;  // seconds; 0: no timeline
        bool loop = false;
        std::string next;  // played when a non-looping state ends; empty: it holds its last frame
        std::vector<std::pair<float, std::string>> events;  // (seconds into the state, event name)
    };

    // The log keeps at least this many of the newest changes and never more than twice as many.
    static constexpr size_t LOG_LIMIT = 256;

    // The fixed hash the setters also accept in place of a name.
    static int32_t stringToHash(std::string_view name);

    // ---- parameters
    void addParameter(std::string name, ParameterType type, float defaultValue = 0.f);
    bool hasParameter(std::string_view name) const { return hasParameter(stringToHash(name)); }
    bool hasParameter(int32_t hash) const;
    void setTrigger(std::string_view name) { set(name, stringToHash(name), ParameterType::TRIGGER, 1.f); }
    void setTrigger(int32_t hash) { set({}, hash, ParameterType::TRIGGER, 1.f); }
    void resetTrigger(std::string_view name) { set(name, stringToHash(name), ParameterType::TRIGGER, 0.f); }
    void resetTrigger(int32_t hash) { set({}, hash, ParameterType::TRIGGER, 0.f); }
    void setBool(std::string_view name, bool v) {
        set(name, stringToHash(name), ParameterType::BOOL, v ? 1.f : 0.f);
    }
    void setBool(int32_t hash, bool v) { set({}, hash, ParameterType::BOOL, v ? 1.f : 0.f); }
    void setFloat(std::string_view name, float v) { set(name, stringToHash(name), ParameterType::FLOAT, v); }
    void setFloat(int32_t hash, float v) { set({}, hash, ParameterType::FLOAT, v); }
    void setInteger(std::string_view name, int v) {
        set(name, stringToHash(name), ParameterType::INT, static_cast<float>(v));
    }
    void setInteger(int32_t hash, int v) { set({}, hash, ParameterType::INT, static_cast<float>(v)); }
    bool getTrigger(std::string_view name) const {
        return get(stringToHash(name), ParameterType::TRIGGER) != 0.f;
    }
    bool getBool(std::string_view name) const { return get(stringToHash(name), ParameterType::BOOL) != 0.f; }
    bool getBool(int32_t hash) const { return get(hash, ParameterType::BOOL) != 0.f; }
    float getFloat(std::string_view name) const { return get(stringToHash(name), ParameterType::FLOAT); }
    int getInteger(std::string_view name) const {
        return static_cast<int>(get(stringToHash(name), ParameterType::INT));
    }
    const std::vector<LogEntry>& log() const { return changes; }
    void clearLog() { changes.clear(); }

    // ---- states
    void addState(State state);
    // Enters the named state (declared or not) at its start.
    void play(std::string_view stateName);
    const std::string& currentStateName() const { return current; }
    // The controller's transition from any state: the state is entered whenever the bool parameter
    // is set true.
    void addBoolTransition(std::string_view parameter, std::string stateName);
    float stateTime() const { return time; }
    // Raises onAnimationEvent, as a timed state does at an event's time.
    void fireEvent(const std::string& eventName);
    Event<const std::string&> onAnimationEvent;

    float speed = 1.f;  // scales the advance of state time; below 0 counts as 0

    // Advances the current state by dt x speed, firing the events passed on the way and following
    // the state's next at its end. The engine calls it every frame while the animator is enabled; a
    // call by hand works while disabled too (advancing by 0 fires events due at the state's start).
    void update(float dt) override;

private:
    struct Parameter {
        std::string name;
        int32_t hash;
        ParameterType type;
        float value;
    };
    Parameter* find(int32_t hash);
    float get(int32_t hash, ParameterType type) const;
    // name: as the caller gave it, empty for a call by hash.
    void set(std::string_view name, int32_t hash, ParameterType type, float value);
    const State* findState(std::string_view name) const;

    std::vector<Parameter> params;
    std::vector<LogEntry> changes;
    std::vector<State> states;
    std::vector<std::pair<int32_t, std::string>> boolTransitions;  // (parameter hash, state)
    std::string current;
    float time = 0.f;
    bool fresh = false;  // entered and not yet advanced: events at time 0 are still due
    uint64_t plays = 0;  // counts play() calls, so an update sees a switch made by a listener
};

}  // namespace engine
