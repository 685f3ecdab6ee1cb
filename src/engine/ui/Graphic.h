#pragma once

#include "engine/Component.h"
#include "engine/math/Color.h"

namespace engine {

class Canvas;
class RectTransform;

// Base of the UI objects that would be drawn: a tint and whether pointer events can land on it.
class Graphic : public Component {
public:
    Color color = Color::white;
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    Canvas* canvas() const;
};

}  // namespace engine
