#pragma once

#include "engine/Component.h"

class AppStartLoader;
class EditorLogin;
class MobileLogin;
class OpenInvoices;
class BannedScreen;

namespace engine {
class Engine;
}

// The registry of the start scene "AppStartScene": S is the live instance while the scene is loaded.
// The start scene's components reach each other only through AS::S and these fields.
class AS final : public engine::Component {
public:
    static inline AS* S = nullptr;

    AppStartLoader* appStartLoader = nullptr;
    EditorLogin* editorLogin = nullptr;  // inactive until the loader shows it
    MobileLogin* mobileLogin = nullptr;  // inactive until the loader shows it
    OpenInvoices* openInvoices = nullptr;
    BannedScreen* bannedScreen = nullptr;

    // Builds the objects of the start scene: the registry, the start loader and both login screens.
    static AS* buildScene(engine::Engine& engine);

    void awake() override;
    void onDestroy() override;
};
