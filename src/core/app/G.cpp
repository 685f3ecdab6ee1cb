#include "core/app/G.h"

#include "core/app/AppUpdateOverlay.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ReportingSetup.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "engine/GameObject.h"

void G::awake() {
    S = this;
}

void G::onDestroy() {
    if (S == this) S = nullptr;
}

void G::activatePostAuth() {
    // The purchase manager joins the app-wide object with the purchase flow; until it is there, a
    // signed-in player starts nothing more here.
}

void G::buildKeepAlive(engine::GameObject& root, const std::filesystem::path& dataFolder) {
    auto* g = root.addComponent<G>();
    g->myTaskManager = root.addComponent<MyTaskManager>();
    g->networkManager = root.addComponent<NetworkManager>();
    g->networkManager->longOperationLoadingScreen = NetworkManager::buildLongOperationLoadingScreen(root);
    g->prefabStorage = PrefabStorage::build(root);
    g->languageStorage = root.addComponent<LanguageStorage>();
    g->languageStorage->languages = LanguageStorage::shippedLanguages(dataFolder / "lang");
    g->reportingSetup = root.addComponent<ReportingSetup>();
    g->appUpdateOverlay = AppUpdateOverlay::build(root);
}
