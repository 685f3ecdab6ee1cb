#pragma once

#include "engine/Component.h"

class AppStartLoader;
class EditorLogin;
class MobileLogin;
class OpenInvoices;
class BannedScreen;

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

    void awake() override;
    void onDestroy() override;
};
