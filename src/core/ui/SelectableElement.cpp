/*
 * Ties a clickable element to the selection list found on its object or above it. A click only
 * asks the list to select the element; the list answers through onSelect and onUnselect, which
 * switch the indicator. The list is reached through getFrame, which gives null once the list is
 * gone.
 */
#include "core/ui/SelectableElement.h"

#include <stdexcept>

#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

void SelectableElement::awake() {
    frame = gameObject().getComponentInParent<SelectionList>();
    if (!frame) throw std::runtime_error("MISSING SelectableElementFrame");
    // SelectionList has no life token, so the cast crosses over to the component side of the same
    // object; a list that is no component throws std::bad_cast.
    frameAlive = dynamic_cast<engine::Component&>(*frame).lifeToken();
}

void SelectableElement::onClick() {
    if (SelectionList* f = getFrame()) f->selectThis(this);
}

void SelectableElement::onSelect() {
    if (selectIndicator) selectIndicator->setActive(true);
}

void SelectableElement::onUnselect() {
    if (selectIndicator) selectIndicator->setActive(false);
}

void SelectableElement::onDestroy() {
    if (SelectionList* f = getFrame()) f->unselectThis(this);
}

engine::GameObject* SelectableElement::newElementObject(engine::GameObject& parent, std::string name) {
    return parent.engine().createObject(std::move(name), &parent);
}

void SelectableElement::addButton() {
    engine::GameObject& obj = gameObject();
    obj.addComponent<engine::RectTransform>();
    obj.addComponent<engine::Image>();
    // onClick is virtual, so a derived element's override runs here too.
    buttonClick = obj.addComponent<engine::Button>()->onClick.subscribe([this] { onClick(); });
    engine::GameObject* indicator = obj.engine().createObject("SelectIndicator", &obj);
    indicator->addComponent<engine::RectTransform>();
    indicator->addComponent<engine::Image>();
    indicator->setActive(false);
    selectIndicator = indicator;
}
