#include "core/ui/SelectableElement.h"

#include <stdexcept>

#include "core/ui/SelectableElementFrame.h"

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
