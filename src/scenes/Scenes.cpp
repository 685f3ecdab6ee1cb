/*
 * Installs the hooks between the layers, then gives the engine one builder per scene name; nothing
 * is built until the engine runs a builder.
 */
#include "scenes/Scenes.h"

#include "account/SS.h"
#include "account/WH.h"
#include "engine/Engine.h"
#include "scenes/AppStartScene.h"
#include "scenes/CampaignScene.h"
#include "scenes/InGameScene.h"
#include "scenes/LayerHooks.h"
#include "scenes/PlaceholderScenes.h"
#include "world/loading/GameStateLoader.h"

void registerAllScenes(engine::Engine& engine) {
    installLayerHooks();
    engine.registerScene("AppStartScene", [](engine::Engine& e) { AppStartScene::build(e); });
    engine.registerScene("ServerSelectScene", [](engine::Engine& e) { SS::buildScene(e); });
    engine.registerScene("WorldHistoryScene", [](engine::Engine& e) { WH::buildScene(e); });
    engine.registerScene("GameLoadingScene", [](engine::Engine& e) { GameStateLoader::buildScene(e); });
    // The lambda drops the IG pointer that build returns, as a scene builder returns nothing.
    engine.registerScene("InGameScene", [](engine::Engine& e) { InGameScene::build(e); });
    engine.registerScene("CampaignScene", [](engine::Engine& e) { CampaignScene::build(e); });
    // Both names it covers are registered above, so it currently adds nothing.
    PlaceholderScenes::registerMissing(engine);  // last: real builders registered above win
}
