/*
 * Keeps the open menus in one static stack shared by all instances, where the last entry is the
 * visible menu and those before it are hidden. open() hides the old top, puts this menu at the end
 * and shows it; close() takes it off and shows the one beneath. An entry reads as null once its
 * menu is gone, so dead entries are dropped before the stored pointers are used.
 */
#include "core/ui/OverlayMenu.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/StackedActivate.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"

std::vector<OverlayMenu::Entry>& OverlayMenu::menuStack() {
    static std::vector<Entry> stack;
    return stack;
}

void OverlayMenu::dropDestroyed() {
    std::erase_if(menuStack(), [](const Entry& e) { return !e.get(); });
}

OverlayMenu* OverlayMenu::top() {
    dropDestroyed();
    return menuStack().empty() ? nullptr : menuStack().back().menu;
}

void OverlayMenu::open(bool stackOnTop) {
    if (!OverlayMenuServices::scene()) {
        MyTaskManager::reportException(
            std::logic_error("OVERLAY MENU OPENED OUTSIDE THE IN-GAME SCENE: " + gameObject().name()));
        return;
    }
    // This and the other refusals come before any change, so a refused open leaves the stack and
    // the visible menu as they were.
    if (Utils::Now() - OverlayMenuServices::hudLastAnimated() < HUD_TOGGLE_GUARD_MS) return;
    if (!OverlayMenuServices::isOverlayMenuAllowed(*this)) {
        OverlayMenuServices::showTutorialBlockedFeatureWarning();
        return;
    }
    if (!isAllowedToOpen()) return;
    // Opening the top menu again does nothing, even without stackOnTop: the menus beneath it stay
    // stacked.
    if (top() == this) return;
    if (!stackOnTop) closeAll();
    if (OverlayMenu* covered = top()) covered->hide();

    auto& stack = menuStack();
    // A menu covered in the stack is moved, not added twice: with A, B, C open, opening A on top
    // gives B, C, A and skips onFreshOpen(). The search has to follow closeAll(), whose erasing
    // would invalidate the iterator.
    auto it = std::find_if(stack.begin(), stack.end(), [this](const Entry& e) { return e.menu == this; });
    const bool fresh = it == stack.end();
    if (!fresh) stack.erase(it);
    stack.push_back({this, lifeToken()});

    if (MenuStackScene* scene = OverlayMenuServices::scene()) scene->closeRuineIfOpen();
    show();
    if (fresh) onFreshOpen();
}

void OverlayMenu::close() {
    dropDestroyed();
    auto& stack = menuStack();
    auto it = std::find_if(stack.begin(), stack.end(), [this](const Entry& e) { return e.menu == this; });
    if (it == stack.end()) return;
    if (it + 1 != stack.end()) {
        stack.erase(it);  // covered, so already hidden
        return;
    }
    hide();
    // Searched anew, because an iterator would not survive a change to the stack made while hide()
    // runs. The entry must be gone before top() is asked, or this menu would be shown again.
    std::erase_if(menuStack(), [this](const Entry& e) { return e.menu == this; });
    if (OverlayMenu* below = top()) below->show();
}

void OverlayMenu::closeAll() {
    // Bottom first: covered menus are only removed, and the top one is hidden last, so no covered
    // menu shows up in between.
    while (true) {
        dropDestroyed();
        if (menuStack().empty()) return;
        // The loop ends only because close() removes the menu's entry.
        menuStack().front().menu->close();
    }
}

// A covered menu counts as open too. Dead entries are skipped here rather than erased.
bool OverlayMenu::isOpen() const {
    for (const Entry& e : menuStack())
        if (e.menu == this && e.get()) return true;
    return false;
}

bool OverlayMenu::anyOpen(bool onlyCountPreventSceneLeave) {
    dropDestroyed();
    if (!onlyCountPreventSceneLeave) return !menuStack().empty();
    return std::any_of(menuStack().begin(), menuStack().end(),
                       [](const Entry& e) { return e.menu->preventsSceneLeave; });
}

std::vector<OverlayMenu*> OverlayMenu::openMenus() {
    dropDestroyed();
    std::vector<OverlayMenu*> out;
    for (const Entry& e : menuStack()) out.push_back(e.menu);
    return out;
}

void OverlayMenu::show() {
    if (isInFullScreenCanvas())
        if (MenuStackScene* scene = OverlayMenuServices::scene()) scene->onFullscreenMenu(true);
    for (auto& element : toHide)
        if (element) element->deactivate();
    shown = true;
    gameObject().setActive(true);
}

void OverlayMenu::hide() {
    shown = false;
    releaseHidden();
    gameObject().setActive(false);
}

// Undoes what show() did to the scene and the toHide elements but leaves the menu's own active
// state alone, so onDestroy() can use it as well.
void OverlayMenu::releaseHidden() {
    if (isInFullScreenCanvas())
        if (MenuStackScene* scene = OverlayMenuServices::scene()) scene->onFullscreenMenu(false);
    for (auto& element : toHide)
        if (element) element->activate();
}

bool OverlayMenu::isInFullScreenCanvas() const {
    // Only the direct parent's name counts; a menu nested deeper is not treated as full screen.
    const engine::GameObject* parent = gameObject().parent();
    return parent && parent->name() == FULLSCREEN_CANVAS_NAME;
}

void OverlayMenu::onFreshOpen() {
    if (engine::Animator* a = animator.get()) a->setTrigger(OPEN_TRIGGER);
}

void OverlayMenu::onDestroy() {
    // This menu's own entry already reads as gone, so it is found by address.
    auto& stack = menuStack();
    auto it = std::find_if(stack.begin(), stack.end(), [this](const Entry& e) { return e.menu == this; });
    if (it == stack.end()) return;
    // Entries above that are dead too do not count, so the menu below is still shown when several
    // go together. Worked out before the erase, which invalidates the iterator.
    const bool wasTop = std::none_of(it + 1, stack.end(), [](const Entry& e) { return e.get() != nullptr; });
    stack.erase(it);
    // A covered menu already released its elements in hide(); going on would activate them a
    // second time.
    if (!shown) return;
    shown = false;
    releaseHidden();
    if (OverlayMenu* below = top(); wasTop && below) below->show();
}
