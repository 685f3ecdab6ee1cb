#pragma once

#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

// A text label. The text is kept verbatim, rich-text tags included; nothing parses it here.
class RichText final : public Graphic {
public:
    enum class Alignment { TOP_LEFT, TOP, TOP_RIGHT, LEFT, CENTER, RIGHT, BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT };

    std::string text;
    std::string fontName;
    float fontSize = 36.f;
    Alignment alignment = Alignment::TOP_LEFT;
};

}  // namespace engine
