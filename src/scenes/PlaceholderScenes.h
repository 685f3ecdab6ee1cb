#pragma once

namespace engine {
class Engine;
}

// The scenes the login leads to whose content comes with the world selection and the world loader.
// Each is empty for now and is registered only while no builder of its own is.
namespace PlaceholderScenes {

void buildServerSelectScene(engine::Engine& engine);
void buildGameLoadingScene(engine::Engine& engine);

// Registers each of the two under its name unless that name is registered already.
void registerMissing(engine::Engine& engine);

}  // namespace PlaceholderScenes
