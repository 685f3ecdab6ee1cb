/*
 * Turns one key press into at most one closing step, tried from the top layer down: the confirm
 * pop-up, then the last menu of the open stack. A button click is preferred, and a direct call is
 * used when there is no button or the click is refused.
 */
#include "core/ui/BackKey.h"

#include <string_view>
#include <vector>

#include "core/app/ConfirmPopUp.h"
#include "core/app/CoreServices.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/SmartButton.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/ui/Button.h"

namespace {

// The names the screens give their close buttons.
bool isCloseName(std::string_view name) {
    return name == "Close" || name == "CloseButton";
}

// Visits a parent before its children and overwrites last at each match, so a later sibling's
// button wins over an earlier one. An inactive object cuts off its whole subtree.
void collect(engine::GameObject& o, engine::GameObject*& last) {
    if (!o.activeSelf() || o.isDestroyed()) return;
    if (isCloseName(o.name()))
        if (auto* b = o.getComponent<engine::Button>(); b && b->isInteractable()) last = &o;
    for (engine::GameObject* child : o.children()) collect(*child, last);
}

bool click(engine::GameObject& buttonObject) {
    auto* b = buttonObject.getComponent<engine::Button>();
    return b && b->click();
}

}  // namespace

engine::GameObject* BackKey::closeButtonIn(engine::GameObject& root) {
    engine::GameObject* last = nullptr;
    collect(root, last);
    return last;
}

bool BackKey::press() {
    if (CoreServices::S && CoreServices::S->confirmPopUp && CoreServices::S->confirmPopUp->isOpen()) {
        if (engine::GameObject* decline = CoreServices::S->confirmPopUp->gameObject().find("Panel/Buttons/DeclineButton"))
            if (click(*decline)) return true;
        // Reached when the decline button is missing or did not take the click; the press still
        // counts as used, so menus beneath the pop-up stay open.
        CoreServices::S->confirmPopUp->onFinish(false);
        return true;
    }
    const std::vector<OverlayMenu*> open = OverlayMenu::openMenus();
    if (open.empty()) return false;
    OverlayMenu* top = open.back();
    if (engine::GameObject* close = closeButtonIn(top->gameObject()); close && click(*close)) return true;
    top->close();
    return true;
}

void BackKey::update(float) {
    if (engine().input().getKeyDown(KEY)) press();
}
