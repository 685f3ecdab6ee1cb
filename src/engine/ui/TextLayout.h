#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Rect.h"
#include "engine/math/Color.h"
#include "engine/ui/Font.h"
#include "engine/ui/RichText.h"

namespace engine {

// Where each glyph of a label's rich text goes in a box: what the renderer draws, what layout measures
// and what the layout check reads, from one computation.
//
// Only the tags the game writes are interpreted: "<color=NAME>" (black, blue, green, orange, purple,
// red, white, yellow), "<color=#RRGGBB>" or "#RRGGBBAA" (quoted or not) ... "</color>", and
// "<noparse>" ... "</noparse>", whose content is drawn as written. Any other text in angle brackets,
// a colour that does not parse included, is drawn as written. Lines break at "\n" and, with word
// wrapping, before the word that would pass the right edge (a word longer than the line breaks
// between characters). Keeps its buffers, so laying out allocates nothing once warm.
class TextLayout {
public:
    struct Settings {
        float fontSize = 36.f;  // pixels in the box's units
        RichText::Alignment alignment = RichText::Alignment::TOP_LEFT;
        bool wordWrapping = true;
        RichText::OverflowMode overflowMode = RichText::OverflowMode::CLIP;
        bool autoSize = false;
        float fontSizeMin = 10.f;
        Color color = Color::white;  // outside colour tags; tags keep this alpha

        // The label's settings, its font sizes times scale (box units per label unit).
        static Settings of(const RichText& label, float scale, Color color);
    };
    struct Glyph {
        uint32_t codePoint = 0;
        Color color;
        float x = 0;  // pen position on the baseline
        float advance = 0;
    };
    struct Line {
        size_t begin = 0, end = 0;  // range of glyphs
        float x = 0, width = 0, baseline = 0;
    };

    void layout(std::string_view text, const Settings& settings, Rect box, Font& font = Font::standard());
    // A label as it is drawn: in its rectangle on the screen (screenBox), its font sizes scaled from its
    // local units to pixels (by the canvas's scale factor when the rectangle has no height).
    void layoutOnScreen(const RichText& label, const Rect& screenBox, Color color, float canvasScale);

    // The results of the last layout.
    const std::vector<Glyph>& glyphs() const { return placed; }
    const std::vector<Line>& lines() const { return shown; }
    int pixelSize() const { return px; }
    const Font::LineMetrics& metrics() const { return lineMetrics; }
    // The box a line takes: its width, from the descender to the ascender.
    Rect lineBox(const Line& line) const;
    // Bounds of every line's box; empty for a text without glyphs.
    Rect bounds() const;
    // Every shown line lies inside the box (half a pixel of tolerance); false when text was cut off or
    // overflows.
    bool fitsBox() const { return fits; }
    // Lines or characters were dropped for an ellipsis.
    bool truncated() const { return cut; }

    // Unwrapped width of the widest line, and the height of the text wrapped at width (0: unwrapped).
    static float measureWidth(std::string_view text, float fontSize, Font& font = Font::standard());
    static float measureHeight(std::string_view text, float fontSize, float width,
                               Font& font = Font::standard());

private:
    void parse(std::string_view text, Color base, Font& font);
    void breakLines(float maxWidth);
    float blockHeight(size_t lineCount) const;
    bool fitsAt(const Rect& box) const;
    void ellipsize(const Rect& box, Font& font);

    struct Char {
        uint32_t codePoint;
        Color color;
        float advance;  // 0 for a line break
    };
    std::vector<Char> chars;
    std::vector<Color> colorStack;
    std::vector<Line> shown;
    std::vector<Glyph> placed;
    Font::LineMetrics lineMetrics;
    int px = 0;
    bool fits = true, cut = false;
};

}  // namespace engine
