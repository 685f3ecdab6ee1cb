/*
 * Puts the question about a taken city on screen, with the city's name on a coloured second line.
 * The text is written before the dialog opens; the answer is handled by whoever adds the buttons,
 * as none are made here.
 */
#include "interaction/KeepOrDestroyElement.h"

#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/MapText.h"

void KeepOrDestroyElement::open(const std::string& cityName) {
    // The name is a player's text: escaped so that it cannot bring tags of its own.
    if (keepOrDestroyText && keepOrDestroyText->label())
        keepOrDestroyText->label()->text =
            MapText::get("keep_or_destroy") + "<color=#FFE228>\n" + RichTextEscape::escape(cityName);
    // Qualified because open(cityName) hides the base class's overload taking a bool.
    OverlayMenu::open(false);
}

KeepOrDestroyElement* KeepOrDestroyElement::build(engine::GameObject& menus) {
    engine::GameObject* root = menus.engine().createObject("KeepOrDestroyElement", &menus);
    root->setActive(false);
    root->addComponent<engine::RectTransform>();
    auto* dialog = root->addComponent<KeepOrDestroyElement>();
    dialog->keepOrDestroyText = SmartText::build(*root, "KeepOrDestroyText", "");
    return dialog;
}
