#pragma once

namespace engine {
class Engine;
}
class IG;

// "InGameScene": the in-game registry with the player-action controllers and the event bar, the
// director, the map view with its camera rig, input controller and canvas, the loading cover and
// the menus built so far.
namespace InGameScene {

// The scene's registry; it wakes, with everything else, once the load has built the scene.
IG* build(engine::Engine& engine);

}  // namespace InGameScene
