#pragma once

#include "engine/Component.h"

namespace engine {
class InputField;
class RichText;
}  // namespace engine

// What an input field shows on its label, since the field draws nothing itself: its text (or the
// mask of it), or, while empty, its placeholder in the look's dim colour. On the field's object.
class InputFieldText final : public engine::Component {
public:
    engine::InputField* field = nullptr;
    engine::RichText* label = nullptr;

    void update(float dt) override;

    // The label on the field's object (a child filling it, inside the look's padding) and this.
    static InputFieldText* build(engine::InputField& field);
};
