/*
 * Averages the frame rate over polling windows and shows it, with one line of running figures per
 * measured name. Timings may come from any thread: addDebugTime only posts a callback, and that
 * callback changes debugs on the main thread, where update reads it. Counts and totals are kept
 * across windows, so the averages cover the whole run.
 */
#include "map/objects/FPSCounter.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"

void FPSCounter::start() {
    gameObject().setActive(Config::shouldShowDetailedLogs());
}

void FPSCounter::update(float dt) {
    time += dt;
    ++frameCount;
    if (time < pollingTime) return;
    // nearbyint under the default rounding mode rounds halves to even.
    UiBuild::writeText(
        FpsText, std::to_string(static_cast<int64_t>(std::nearbyint(static_cast<float>(frameCount) / time))));
    frameCount = 0;
    // Keeps the overshoot for the next window: a window closed at 1.01 s starts the next one at
    // 0.01 s.
    time -= pollingTime;
    for (const DebugStat& stat : debugs) {
        // The count is at least 1, as addDebugTime raises it before it stores an entry.
        const float average = static_cast<float>(stat.total) / static_cast<float>(stat.count);
        UiBuild::writeText(stat.line, stat.name + " " + std::to_string(stat.count) + " " +
                                          Utils::textOf(Utils::roundToDigits(average, 2)));
    }
}

void FPSCounter::addDebugTime(std::string name, int64_t t) {
    if (!Config::shouldShowDetailedLogs()) return;
    instantCallbackOnMe([this, name = std::move(name), t] {
        DebugStat stat;
        const auto found =
            std::find_if(debugs.begin(), debugs.end(), [&](const DebugStat& s) { return s.name == name; });
        if (found != debugs.end()) {
            // Copied out before the erase and appended again below, which keeps the latest name
            // last.
            stat = *found;
            debugs.erase(found);
        } else {
            stat.name = name;
            engine::GameObject* parent =
                gameObject().childCount() > 0 ? gameObject().child(0) : &gameObject();
            if (engine::GameObject* line = engine().instantiate(debugStatPrefab, parent))
                stat.line = line->getComponentInChildren<SmartText>(true);
        }
        ++stat.count;
        stat.total += t;
        debugs.push_back(std::move(stat));
    });
}

void FPSCounter::registerStatTemplate(engine::Engine& eng, const std::string& name) {
    if (name.empty() || eng.templates().has(name)) return;
    eng.templates().registerTemplate(name,
                                     [](engine::GameObject& root) { SmartText::build(root, "Text", ""); });
}
