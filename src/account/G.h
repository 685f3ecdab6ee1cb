#pragma once

#include <functional>

#include "core/app/CoreServices.h"

class GlobalMeManager;
class IAPManager;
class RegisterAccountPopup;
class ThirdPartyServices;

// The registry of the app-wide components. Lives on the persistent object "KeepAlive_G", created once
// per launch and kept across every scene load; S is the live instance. Components reach the app-wide
// services only through G::S and these fields, which the template sets before anything wakes. The core's
// services are the core's part, in the base (CoreServices, which core code asks); the account's are here.
class G final : public CoreServices {
public:
    static inline G* S = nullptr;

    ThirdPartyServices* thirdPartyServices = nullptr;
    IAPManager* iapManager = nullptr;
    GlobalMeManager* globalMeManager = nullptr;
    RegisterAccountPopup* registerAccountPopup = nullptr;

    // Starts the purchase manager (whose object starts inactive), through postAuthActivation.
    void activatePostAuth() override;
    // What activatePostAuth starts; the layer of the purchase manager installs it at start-up.
    static inline std::function<void(G& g)> postAuthActivation;

    void awake() override;
    void start() override;
    void onDestroy() override;
};
