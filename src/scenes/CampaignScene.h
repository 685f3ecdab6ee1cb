#pragma once

namespace engine {
class Engine;
}
class CS;

// "CampaignScene": the campaign registry, the pool of entity objects and decorations, the campaign
// view (inactive until a level starts) with its map holders, parents and ground collider, its camera
// rig, the level's panels, the loading cover and the level menu.
namespace CampaignScene {

CS* build(engine::Engine& engine);

}  // namespace CampaignScene
