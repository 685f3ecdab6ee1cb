/*
 * Builds the HUD's chat button and lends its dot to the chat menu, which from then on switches it
 * as unread messages come and go.
 */
#include "menus/social/ChatHudButton.h"

#include "core/ui/SmartButton.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "menus/social/ChatMenu.h"

ChatHudButton* ChatHudButton::build(engine::GameObject& hudCanvas, ChatMenu& menu) {
    SmartButton* button = SmartButton::build(hudCanvas, "ChatButton");
    auto* self = button->gameObject().addComponent<ChatHudButton>();
    self->button = button;
    self->indicator = hudCanvas.engine().createObject("UnreadIndicator", &button->gameObject());
    self->indicator->addComponent<engine::RectTransform>();
    // The dot is a child of the button and must not catch the pointer meant for it.
    self->indicator->addComponent<engine::Image>()->raycastTarget = false;
    self->indicator->setActive(false);
    menu.globalUnreadMessagesIndicator = self->indicator;
    ChatMenu* m = &menu;
    button->addOnClickListener([m] { m->open(false); });
    return self;
}
