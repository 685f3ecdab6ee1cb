#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "guidance/TutorialManager.h"

// A running tutorial that allows only what is given (-1: nothing of that kind), for tests of the
// screens that ask the gates: the live component on its own object, switched off so that no frame
// step runs it. Destroy its object (or the engine) to end it.
struct TutorialAllowances {
    int32_t building = -1;
    int32_t research = -1;
    int32_t unit = -1;

    TutorialManager* install(engine::Engine& e) const {
        engine::GameObject* o = e.createObject("TestTutorial");
        auto* t = o->addComponent<TutorialManager>();
        t->setEnabled(false);
        t->activeTutorial = 0;
        t->currentlyAllowedBuildingType = building;
        t->currentlyAllowedResearchId = research;
        t->currentlyAllowedUnit = unit;
        return t;
    }
};

// A stage without panel, text, view or actions that ends when `done` holds (never without one).
inline TutorialManager::TutorialConfig::TutorialStage silentStage(std::function<bool()> done = [] { return false; }) {
    return {TutorialManager::NONE, std::nullopt, std::move(done), std::nullopt, nullptr, nullptr, true};
}

// Gives a tutorial these stages (and, when given, this show condition) while it lives; the
// tutorial's own come back afterwards.
class ScopedTutorialStages {
public:
    ScopedTutorialStages(int32_t id, std::vector<TutorialManager::TutorialConfig::TutorialStage> stages,
                         std::function<bool()> show = nullptr)
        : id(id), saved(std::exchange(config().stages, std::move(stages))) {
        if (show) savedShow = std::exchange(config().showTrigger, std::move(show));
    }
    ~ScopedTutorialStages() {
        config().stages = std::move(saved);
        if (savedShow) config().showTrigger = std::move(savedShow);
    }
    ScopedTutorialStages(const ScopedTutorialStages&) = delete;
    ScopedTutorialStages& operator=(const ScopedTutorialStages&) = delete;

private:
    TutorialManager::TutorialConfig& config() const {
        return TutorialManager::tutorialConfigs().at(static_cast<size_t>(id));
    }

    int32_t id;
    std::vector<TutorialManager::TutorialConfig::TutorialStage> saved;
    std::function<bool()> savedShow;
};
