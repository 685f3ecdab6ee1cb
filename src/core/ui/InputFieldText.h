#pragma once

#include "engine/Component.h"
#include "engine/math/Color.h"

namespace engine {
class InputField;
class RichText;
}  // namespace engine

// What an input field shows on its label, since the field draws nothing itself: its text (or the
// mask of it), or, while empty, its placeholder in the placeholder colour. On the field's object;
// UiBuild makes it with the look's colours.
class InputFieldText final : public engine::Component {
public:
    engine::InputField* field = nullptr;
    engine::RichText* label = nullptr;
    engine::Color textColor, placeholderColor;

    void update(float dt) override;
};
