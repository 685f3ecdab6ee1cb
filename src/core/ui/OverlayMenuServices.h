#pragma once

#include <cstdint>

#include "engine/LifeToken.h"

class OverlayMenu;

// What the menu stack needs from the in-game scene, which the scene's own parts provide once they
// exist: the scene director and the map input (the in-game registry's presence, the full-screen
// notice, the ruins pop-up), the HUD (when its menu button row last moved) and the tutorials (which
// menus may open). Each provider registers itself with its life token, so a destroyed provider is
// never called; a slot without a live provider answers as a scene without that part would.

// Present while the in-game registry lives.
class MenuStackScene {
public:
    virtual ~MenuStackScene() = default;
    // The scene director's notice that a full-screen menu now covers (true) or uncovers the map.
    virtual void onFullscreenMenu(bool covered) = 0;
    // Hides the map's ruins pop-up, whether or not it is shown.
    virtual void closeRuineIfOpen() = 0;
};

class MenuStackHud {
public:
    virtual ~MenuStackHud() = default;
    // Utils::Now of the last opening or closing of the HUD's menu button row; 0 before the first.
    virtual int64_t lastAnimated() const = 0;
};

class MenuStackTutorial {
public:
    virtual ~MenuStackTutorial() = default;
    // True when no tutorial is active, else only for the menus the active stage allows.
    virtual bool isOverlayMenuAllowed(const OverlayMenu& menu) const = 0;
    // The warning toast that tells the player to finish the tutorial first.
    virtual void showTutorialBlockedFeatureWarning() = 0;
};

// The slots, static like the stack they serve. Main thread only.
class OverlayMenuServices {
public:
    OverlayMenuServices() = delete;

    // A null provider or a dead token empties the slot.
    static void setScene(MenuStackScene* scene, engine::LifeToken alive);
    static void setHud(MenuStackHud* hud, engine::LifeToken alive);
    static void setTutorial(MenuStackTutorial* tutorial, engine::LifeToken alive);

    // The in-game scene, or null outside it.
    static MenuStackScene* scene();
    // 0 without a HUD: the guard after a toggle of the button row never applies.
    static int64_t hudLastAnimated();
    // True without tutorials.
    static bool isOverlayMenuAllowed(const OverlayMenu& menu);
    // Nothing without tutorials.
    static void showTutorialBlockedFeatureWarning();
};
