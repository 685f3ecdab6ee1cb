#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/net/ResponsibleBehaviour.h"

class SmartText;

namespace engine {
class Engine;
}

// The developer's frame-rate counter with one timing line per measured name (calls and average time
// per call). It stays on only while detailed logs are shown. Main thread, except addDebugTime.
class FPSCounter final : public ResponsibleBehaviour {
public:
    struct DebugStat {
        std::string name;
        int32_t count = 0;
        int64_t total = 0;  // in the caller's unit
        SmartText* line = nullptr;
    };

    // Any thread. Adds one call of that name taking time; the lines update on the main thread.
    void addDebugTime(std::string name, int64_t time);

    void start() override;
    void update(float dt) override;

    // One timing line under the name the counter's debugStatPrefab gives; once per engine.
    static void registerStatTemplate(engine::Engine& eng, const std::string& name);

    std::string debugStatPrefab;   // set when the scene is built
    SmartText* FpsText = nullptr;  // set when the scene is built
    float pollingTime = 1.f;       // s
    float time = 0.f;              // s
    int32_t frameCount = 0;
    std::vector<DebugStat> debugs;  // the line changed last at the end
};
