#pragma once

namespace engine {
class Engine;
}

// "InGameScene" until the map world comes: the in-game registry (so the clock follows the world
// server and in-game lookups work) and one label with the size of the loaded world.
namespace InGamePlaceholderScene {

void build(engine::Engine& engine);

}  // namespace InGamePlaceholderScene
