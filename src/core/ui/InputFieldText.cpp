#include "core/ui/InputFieldText.h"

#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/GameObject.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"

void InputFieldText::update(float) {
    if (!field || !label) return;
    const std::string shown = field->displayText();
    label->text = shown.empty() ? field->placeholder : shown;
    label->color = shown.empty() ? UiBuild::look::DIM_TEXT : UiBuild::look::TEXT;
}

InputFieldText* InputFieldText::build(engine::InputField& field) {
    engine::GameObject& o = field.gameObject();
    if (auto* existing = o.getComponent<InputFieldText>()) return existing;
    SmartText* text = SmartText::build(o, "Text", "");
    UiBuild::setPlainText(text, "");
    UiBuild::fill(text->gameObject(), UiBuild::look::GAP, 0.f, UiBuild::look::GAP, 0.f);
    UiBuild::styleText(text, UiBuild::look::FONT, engine::RichText::Alignment::LEFT);
    text->label()->wordWrapping = false;
    text->label()->overflowMode = engine::RichText::OverflowMode::ELLIPSIS;
    auto* self = o.addComponent<InputFieldText>();
    self->field = &field;
    self->label = text->label();
    self->update(0.f);
    return self;
}
