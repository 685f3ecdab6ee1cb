#pragma once

#include "core/net/ResponsibleBehaviour.h"

class AppUpdateOverlay;
class ConfirmPopUp;
class LanguageStorage;
class MainSoundSystem;
class MyTaskManager;
class NetworkManager;
class PrefabStorage;
class ReportingSetup;
class SoundStorage;
class ToastManager;
class TouchReader;
class UiStorage;

// The core's part of the app-wide registry: the services of the core layer on the persistent object
// "KeepAlive_G". The registry `G` derives from it in the account layer; S is the live one, so core code
// reaches the app-wide services without naming a class of a higher layer. Its header and source include
// no service, so a service that asks the registry forms no cycle with it.
class CoreServices : public ResponsibleBehaviour {
public:
    static inline CoreServices* S = nullptr;

    NetworkManager* networkManager = nullptr;
    PrefabStorage* prefabStorage = nullptr;
    SoundStorage* soundStorage = nullptr;
    UiStorage* uiStorage = nullptr;
    LanguageStorage* languageStorage = nullptr;
    MyTaskManager* myTaskManager = nullptr;
    ToastManager* toastManager = nullptr;
    MainSoundSystem* mainSoundSystem = nullptr;
    ConfirmPopUp* confirmPopUp = nullptr;
    ReportingSetup* reportingSetup = nullptr;
    TouchReader* touchReader = nullptr;
    AppUpdateOverlay* appUpdateOverlay = nullptr;

    // Called once the main server's login token is set: starts what needs a signed-in player, which the
    // layers above hold.
    virtual void activatePostAuth() {}

    void awake() override;
    void onDestroy() override;
};
