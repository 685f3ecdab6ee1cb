/*
 * Measures a label's text through TextLayout at fontSize, passing width 0 when lines are not
 * wrapped.
 */
#include "engine/ui/RichText.h"

#include "engine/ui/TextLayout.h"

namespace engine {

float RichText::preferredWidth() const {
    return TextLayout::measureWidth(text, fontSize);
}

float RichText::preferredHeight(float width) const {
    return TextLayout::measureHeight(text, fontSize, wordWrapping ? width : 0.f);
}

}  // namespace engine
