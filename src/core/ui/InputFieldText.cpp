/*
 * Copies the field's state to its label in each update, and does nothing until both pointers are
 * set.
 */
#include "core/ui/InputFieldText.h"

#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"

void InputFieldText::update(float) {
    if (!field || !label) return;
    const std::string shown = field->displayText();
    label->text = shown.empty() ? field->placeholder : shown;
    label->color = shown.empty() ? placeholderColor : textColor;
}
