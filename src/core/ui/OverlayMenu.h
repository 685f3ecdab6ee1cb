#pragma once

#include <cstdint>
#include <vector>

#include "core/ui/BetterBehaviour.h"
#include "engine/Handle.h"
#include "engine/LifeToken.h"

class StackedActivate;

namespace engine {
class Animator;
}

// Base of the in-game menus and most in-game pop-ups, and owner of the one stack of open menus they
// share: a menu opens over the current one or replaces every open one, and closing the top menu brings
// back the one below. While a menu is shown it hides its HUD elements, tells the scene director when it
// covers the whole map, and the tutorials decide whether it may open at all. The stack is static, so
// it outlives scene changes; the scene director empties it before leaving the in-game scene.
class OverlayMenu : public BetterBehaviour {
public:
    // The parent object of every full-screen menu; the name is part of the scene's layout.
    static constexpr const char* FULLSCREEN_CANVAS_NAME = "FullscreenMenuCanvas_DONOTCHANGENAME";
    // Open requests this soon after the HUD's menu button row moved are the tap that moved it.
    static constexpr int64_t HUD_TOGGLE_GUARD_MS = 300;

    // ---- set when the scene is built
    bool preventsSceneLeave = false;  // the scheduled reload of the in-game scene waits while this is open
    std::vector<engine::Handle<StackedActivate>> toHide;  // HUD elements hidden while this menu is shown
    engine::Handle<engine::Animator> animator;            // the opening animation; may be unset

    // ---- the stack
    // Opens this menu over the current one (stackOnTop) or in place of every open menu. Only in the
    // in-game scene; ignored right after the HUD's button row moved, when the tutorial or the menu
    // itself refuses, and when this menu is already on top.
    void open(bool stackOnTop);
    // Not open: nothing. Covered: only removed. On top: hidden, removed, the menu below shown.
    void close();
    // Closes every open menu without showing a covered one in between.
    static void closeAll();
    // In the stack, shown or covered.
    bool isOpen() const;
    // Whether the stack is not empty, or (onlyCountPreventSceneLeave) holds a menu that prevents
    // leaving the scene.
    static bool anyOpen(bool onlyCountPreventSceneLeave);
    static bool anyOpenThatPreventSceneLeave() { return anyOpen(true); }
    // The open menus, bottom first, top last.
    static std::vector<OverlayMenu*> openMenus();

    // The visibility steps of open and close.
    void show();
    void hide();
    bool isInFullScreenCanvas() const;

    // ---- hooks for the menus
    // False refuses the open; the override tells the player why.
    virtual bool isAllowedToOpen() { return true; }
    // Runs when the menu is pushed onto the stack, not when it comes back to the top. The base fires
    // the opening animation's trigger.
    virtual void onFreshOpen();

    static constexpr const char* OPEN_TRIGGER = "OpenButtonPressed";

    // A menu that disappears while it is shown gives its HUD elements back and uncovers the one below.
    void onDestroy() override;

private:
    struct Entry {
        OverlayMenu* menu;
        engine::LifeToken alive;
        OverlayMenu* get() const { return alive.alive() ? menu : nullptr; }
    };
    static std::vector<Entry>& menuStack();  // bottom first
    static void dropDestroyed();
    static OverlayMenu* top();
    void releaseHidden();

    bool shown = false;  // between show and hide
};
