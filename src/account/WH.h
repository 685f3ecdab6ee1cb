#pragma once

#include "engine/Component.h"

class VictoryScene;
namespace engine {
class Engine;
}

// The registry of "WorldHistoryScene": S is the live instance while the scene is loaded.
class WH final : public engine::Component {
public:
    static inline WH* S = nullptr;

    VictoryScene* victoryScene = nullptr;

    // Builds the objects of "WorldHistoryScene": the registry, a canvas and the match result.
    static WH* buildScene(engine::Engine& engine);

    void awake() override;
    void onDestroy() override;
};
