#include "core/ui/SelectableElement.h"

#include <stdexcept>

#include "core/ui/SelectableElementFrame.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

void SelectableElement::awake() {
    frame = gameObject().getComponentInParent<SelectableElementFrame>();
    if (!frame) throw std::runtime_error("MISSING SelectableElementFrame");
}

void SelectableElement::onClick() {
    if (SelectableElementFrame* f = frame.get()) f->selectThis(this);
}

void SelectableElement::onSelect() {
    if (selectIndicator) selectIndicator->setActive(true);
}

void SelectableElement::onUnselect() {
    if (selectIndicator) selectIndicator->setActive(false);
}

void SelectableElement::onDestroy() {
    if (SelectableElementFrame* f = frame.get()) f->unselectThis(this);
}

engine::GameObject* SelectableElement::newElementObject(engine::GameObject& parent, std::string name) {
    return parent.engine().createObject(std::move(name), &parent);
}

void SelectableElement::addButton() {
    engine::GameObject& obj = gameObject();
    obj.addComponent<engine::RectTransform>();
    obj.addComponent<engine::Image>();
    buttonClick = obj.addComponent<engine::Button>()->onClick.subscribe([this] { onClick(); });
    engine::GameObject* indicator = obj.engine().createObject("SelectIndicator", &obj);
    indicator->addComponent<engine::RectTransform>();
    indicator->addComponent<engine::Image>();
    indicator->setActive(false);
    selectIndicator = indicator;
}
