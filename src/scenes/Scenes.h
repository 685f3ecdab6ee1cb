#pragma once

namespace engine {
class Engine;
}

// Registers every scene of the game with the engine, each built from the functions next to the
// components that make up its objects.
void registerAllScenes(engine::Engine& engine);
