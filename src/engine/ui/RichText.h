#pragma once

#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

// A text label. The text is kept verbatim, rich-text tags included; TextLayout reads them when the
// label is drawn or measured. The text stays inside the rectangle unless overflowMode says OVERFLOW:
// CLIP cuts what passes the edges (lines below the bottom are not drawn), ELLIPSIS ends the last line
// that fits with "…". With autoSize the font shrinks from fontSize down to fontSizeMin until the text
// fits.
class RichText final : public Graphic {
public:
    enum class Alignment { TOP_LEFT, TOP, TOP_RIGHT, LEFT, CENTER, RIGHT, BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT };
    enum class OverflowMode { CLIP, ELLIPSIS, OVERFLOW };

    std::string text;
    std::string fontName;
    float fontSize = 36.f;
    Alignment alignment = Alignment::TOP_LEFT;
    bool wordWrapping = true;  // break lines before the word that would pass the right edge
    OverflowMode overflowMode = OverflowMode::CLIP;
    bool autoSize = false;
    float fontSizeMin = 10.f;

    // The size the text takes at its font size in local units: on one line per paragraph (width), and
    // wrapped at the given width (height).
    float preferredWidth() const;
    float preferredHeight(float width) const;
};

}  // namespace engine
