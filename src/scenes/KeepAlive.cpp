/*
 * Populates one root object with the app-wide components and stores a pointer to each in G, which
 * is how other code finds them. Plain components are added to root directly, while those that
 * bring objects of their own come from static build functions that receive root. The work is plain
 * wiring in a fixed order, with no lookups and no failure path of its own.
 */
#include "scenes/KeepAlive.h"

#include "account/GlobalMeManager.h"
#include "account/IAPManager.h"
#include "account/RegisterAccountPopup.h"
#include "account/ThirdPartyServices.h"
#include "core/app/AppUpdateOverlay.h"
#include "core/app/ConfirmPopUp.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ReportingSetup.h"
#include "core/app/ToastManager.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/ui/TouchReader.h"
#include "engine/GameObject.h"

void KeepAlive::build(engine::GameObject& root, const std::filesystem::path& dataFolder) {
    auto* g = root.addComponent<G>();
    g->myTaskManager = root.addComponent<MyTaskManager>();
    g->networkManager = root.addComponent<NetworkManager>();
    // The screen is stored on the manager created one line above, so networkManager has to be set
    // before this line runs.
    g->networkManager->longOperationLoadingScreen = NetworkManager::buildLongOperationLoadingScreen(root);
    g->prefabStorage = PrefabStorage::build(root);
    g->soundStorage = SoundStorage::build(root);
    g->uiStorage = UiStorage::build(root);
    g->languageStorage = root.addComponent<LanguageStorage>();
    g->languageStorage->languages = LanguageStorage::shippedLanguages(dataFolder / "lang");
    g->toastManager = ToastManager::build(root);
    g->mainSoundSystem = MainSoundSystem::build(root);
    g->confirmPopUp = ConfirmPopUp::build(root);
    g->iapManager = IAPManager::build(root);  // inactive until the main server's token is set
    g->reportingSetup = root.addComponent<ReportingSetup>();
    g->touchReader = TouchReader::build(root);
    g->globalMeManager = root.addComponent<GlobalMeManager>();
    g->thirdPartyServices = ThirdPartyServices::build(root);
    g->registerAccountPopup = RegisterAccountPopup::build(root);
    g->appUpdateOverlay = AppUpdateOverlay::build(root);
}
