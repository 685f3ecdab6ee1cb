#pragma once

#include <functional>

#include "core/net/ResponsibleBehaviour.h"

class NetworkManager;
class PrefabStorage;
class SoundStorage;
class UiStorage;
class LanguageStorage;
class MyTaskManager;
class ToastManager;
class MainSoundSystem;
class ThirdPartyServices;
class ConfirmPopUp;
class IAPManager;
class ReportingSetup;
class TouchReader;
class GlobalMeManager;
class AppUpdateOverlay;
class RegisterAccountPopup;

namespace engine {
class GameObject;
}

// The registry of the app-wide components. Lives on the persistent object "KeepAlive_G", created once
// per launch and kept across every scene load; S is the live instance. Components reach the app-wide
// services only through G::S and these fields, which the template sets before anything wakes.
class G final : public ResponsibleBehaviour {
public:
    static inline G* S = nullptr;

    NetworkManager* networkManager = nullptr;
    PrefabStorage* prefabStorage = nullptr;
    SoundStorage* soundStorage = nullptr;
    UiStorage* uiStorage = nullptr;
    LanguageStorage* languageStorage = nullptr;
    MyTaskManager* myTaskManager = nullptr;
    ToastManager* toastManager = nullptr;
    MainSoundSystem* mainSoundSystem = nullptr;
    ThirdPartyServices* thirdPartyServices = nullptr;
    ConfirmPopUp* confirmPopUp = nullptr;
    IAPManager* iapManager = nullptr;
    ReportingSetup* reportingSetup = nullptr;
    TouchReader* touchReader = nullptr;
    GlobalMeManager* globalMeManager = nullptr;
    AppUpdateOverlay* appUpdateOverlay = nullptr;
    RegisterAccountPopup* registerAccountPopup = nullptr;

    // Called once the main server's login token is set: starts what needs a signed-in player (the
    // purchase manager, whose object starts inactive), through postAuthActivation.
    void activatePostAuth();
    // What activatePostAuth starts; the layer of the purchase manager installs it at start-up.
    static inline std::function<void(G& g)> postAuthActivation;

    void awake() override;
    void start() override;
    void onDestroy() override;
};
