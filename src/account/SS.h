#pragma once

#include "engine/Component.h"

class ServerSelectScene;
namespace engine {
class Engine;
}

// The registry of "ServerSelectScene": S is the live instance while the scene is loaded.
class SS final : public engine::Component {
public:
    static inline SS* S = nullptr;

    ServerSelectScene* serverSelectScene = nullptr;

    // Builds the objects of "ServerSelectScene": the registry, a canvas and the world selection.
    static SS* buildScene(engine::Engine& engine);

    void awake() override;
    void onDestroy() override;
};
