/*
 * Turns marked-up text into positioned glyphs in three passes: parse decodes it into coloured
 * characters with advances, breakLines groups those into index ranges, and layout gives each range
 * its place in the box. Advances depend on the pixel size, so px and lineMetrics must be set
 * before parsing, and auto sizing repeats the first two passes for each size it tries. The
 * measuring functions run the same two passes on a shared scratch instance and skip placement.
 * Vertical positions grow upwards, so later lines have lower baselines.
 */
#include "engine/ui/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

constexpr float TOLERANCE = 0.5f;  // pixels a line may pass the box by before it counts as outside
constexpr uint32_t ELLIPSIS = 0x2026;
constexpr std::string_view NOPARSE_OPEN = "<noparse>", NOPARSE_CLOSE = "</noparse>";

// UTF-8 to code points; a broken sequence reads as one replacement character per byte.
uint32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto c = static_cast<uint8_t>(s[i++]);
    if (c < 0x80) return c;
    // Continuation bytes that the lead byte announces; a stray continuation byte (0x80 to 0xbf)
    // gives -1.
    const int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) > s.size()) return 0xfffd;
    // The mask keeps the lead byte's payload bits. For e2 80 a6, extra is 2 and the mask 0x0f, so
    // cp goes 0x2, 0x80, 0x2026.
    uint32_t cp = c & (0x3f >> extra);
    for (int k = 0; k < extra; ++k) {
        const auto n = static_cast<uint8_t>(s[i]);
        // The offending byte is not consumed, so the next call decodes it afresh.
        if ((n & 0xc0) != 0x80) return 0xfffd;
        cp = (cp << 6) | (n & 0x3f);
        ++i;
    }
    return cp;
}

// The colour names a label knows, with the colours it draws them in.
std::optional<Color> namedColor(std::string_view name) {
    struct Named {
        std::string_view name;
        Color color;
    };
    static constexpr Named names[] = {
        {"black", {0.f, 0.f, 0.f}},           {"blue", {0.f, 0.f, 1.f}},
        {"green", {0.f, 1.f, 0.f}},           {"orange", {1.f, 0.5f, 0.f}},
        {"purple", {0.627f, 0.125f, 0.941f}}, {"red", {1.f, 0.f, 0.f}},
        {"white", {1.f, 1.f, 1.f}},           {"yellow", {1.f, 1.f, 0.f}},
    };
    for (const Named& n : names)
        if (n.name == name) return n.color;
    return std::nullopt;
}

std::optional<Color> tagColor(std::string_view value) {
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (auto c = Color::parseHex(value)) return c;
    return namedColor(value);
}

}  // namespace

TextLayout::Settings TextLayout::Settings::of(const RichText& label, float scale, Color color) {
    Settings s;
    s.fontSize = label.fontSize * scale;
    s.alignment = label.alignment;
    s.wordWrapping = label.wordWrapping;
    s.overflowMode = label.overflowMode;
    s.autoSize = label.autoSize;
    s.fontSizeMin = label.fontSizeMin * scale;
    s.color = color;
    return s;
}

// Recognised tags change the colour stack and leave no character behind, so indexes into chars do
// not match byte offsets in text. The innermost open colour applies, or base when none is open.
void TextLayout::parse(std::string_view text, Color base, Font& font) {
    chars.clear();
    colorStack.clear();
    const auto literal = [&](std::string_view part) {
        for (size_t i = 0; i < part.size();) {
            const uint32_t cp = nextCodePoint(part, i);
            // Dropped so that "\r\n" makes a single line break.
            if (cp == '\r') continue;
            chars.push_back(
                {cp, colorStack.empty() ? base : colorStack.back(), cp == '\n' ? 0.f : font.advance(cp, px)});
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('<', i);
        literal(text.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i));
        if (open == std::string_view::npos) break;
        i = open;
        const std::string_view rest = text.substr(i);
        if (rest.starts_with(NOPARSE_OPEN)) {
            // Unclosed, it runs to the end of the text.
            const size_t end = text.find(NOPARSE_CLOSE, i + NOPARSE_OPEN.size());
            const size_t from = i + NOPARSE_OPEN.size();
            // Colours opened before the tag still apply inside it.
            literal(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
            i = end == std::string_view::npos ? text.size() : end + NOPARSE_CLOSE.size();
            continue;
        }
        const size_t close = rest.find('>');
        if (close != std::string_view::npos) {
            const std::string_view tag = rest.substr(1, close - 1);
            if (tag.starts_with("color=")) {
                if (const auto c = tagColor(tag.substr(6))) {
                    // Multiplying the alphas lets coloured parts fade with the label: a tag alpha
                    // of 0.5 under a base alpha of 0.5 gives 0.25.
                    colorStack.push_back({c->r, c->g, c->b, c->a * base.a});
                    i += close + 1;
                    continue;
                }
            } else if (tag == "/color") {
                // A closing tag with nothing open is swallowed without effect.
                if (!colorStack.empty()) colorStack.pop_back();
                i += close + 1;
                continue;
            }
        }
        literal(text.substr(i, 1));  // not a tag of ours: the bracket is text
        // Stepping past the bracket alone lets a real tag further on be found: in "<x <color=red>"
        // the second bracket still opens a colour.
        ++i;
    }
}

// Takes characters greedily and breaks at the last space once one passes the edge. With maxWidth
// 50 and advances of 10, "ab cdef" overflows at "e": the first line is "ab" with width 20, and
// "cd" carries over with width 50 - (20 + 10) = 20. A maxWidth of 0 breaks at "\n" alone.
void TextLayout::breakLines(float maxWidth) {
    shown.clear();
    size_t start = 0, lastSpace = SIZE_MAX;
    float width = 0, widthAtSpace = 0;
    for (size_t k = 0; k < chars.size(); ++k) {
        const Char& ch = chars[k];
        if (ch.codePoint == '\n') {
            shown.push_back({start, k, 0, width, 0});
            start = k + 1, width = 0, lastSpace = SIZE_MAX;
            continue;
        }
        // Requiring k > start leaves at least one character on a line, even in a box narrower than
        // a glyph. A space may hang past the edge; the next word then breaks there.
        if (maxWidth > 0 && width + ch.advance > maxWidth + TOLERANCE && k > start && ch.codePoint != ' ') {
            if (lastSpace != SIZE_MAX) {
                shown.push_back({start, lastSpace, 0, widthAtSpace, 0});
                width -= widthAtSpace + chars[lastSpace].advance;
                start = lastSpace + 1;
            } else {
                shown.push_back({start, k, 0, width, 0});
                start = k, width = 0;
            }
            // The remembered space belongs to the line just closed and must not be used for the
            // new one.
            lastSpace = SIZE_MAX;
        }
        if (ch.codePoint == ' ') lastSpace = k, widthAtSpace = width;
        width += ch.advance;
    }
    // Pushed even when empty, so shown has at least one line, which ellipsize relies on when it
    // takes the last.
    shown.push_back({start, chars.size(), 0, width, 0});
}

float TextLayout::blockHeight(size_t lineCount) const {
    if (lineCount == 0) return 0.f;
    // The last line counts from ascender to descender without the gap below it: three lines with
    // height 40, ascender 30 and descender -8 take 2 * 40 + 38 = 118.
    return lineMetrics.height * static_cast<float>(lineCount - 1) +
           (lineMetrics.ascender - lineMetrics.descender);
}

bool TextLayout::fitsAt(const Rect& box) const {
    if (blockHeight(shown.size()) > box.height + TOLERANCE) return false;
    return std::all_of(shown.begin(), shown.end(),
                       [&](const Line& l) { return l.width <= box.width + TOLERANCE; });
}

void TextLayout::ellipsize(const Rect& box, Font& font) {
    if (fitsAt(box)) return;
    // The first line is kept even if the box is too low for it, so there is a line to carry the
    // ellipsis.
    size_t keep = 1;
    while (keep < shown.size() && blockHeight(keep + 1) <= box.height + TOLERANCE) ++keep;
    shown.resize(std::min(keep, shown.size()));
    Line& last = shown.back();
    const float dots = font.advance(ELLIPSIS, px);
    // Chosen before trimming, from the last character of the kept line; an empty line borrows from
    // the character before it.
    const Color color = last.end > last.begin ? chars[last.end - 1].color
                        : last.begin > 0      ? chars[last.begin - 1].color
                                              : (chars.empty() ? Color::white : chars.front().color);
    // With a box 100 wide, dots of 15 and ten characters of 10, two are dropped: 80 + 15 fits, 90
    // + 15 does not. Spaces before the dots go too, and the line may end up holding the dots
    // alone.
    while (last.end > last.begin &&
           (last.width + dots > box.width + TOLERANCE || chars[last.end - 1].codePoint == ' ')) {
        --last.end;
        last.width -= chars[last.end].advance;
    }
    // Later characters shift by one, which leaves the kept lines' ranges valid because the
    // insertion is at the end of the last one.
    chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(last.end), Char{ELLIPSIS, color, dots});
    ++last.end;
    last.width += dots;
    cut = true;
}

void TextLayout::layout(std::string_view text, const Settings& s, Rect box, Font& font) {
    const auto run = [&](int size) {
        px = size;
        lineMetrics = font.metrics(px);
        parse(text, s.color, font);
        breakLines(s.wordWrapping ? box.width : 0.f);
    };
    run(Font::pixelSize(s.fontSize));
    if (s.autoSize) {
        // A minimum above the font size is lowered to it, so the loop then does not run. Otherwise
        // it shrinks one pixel at a time, and the ellipsis is tried only afterwards.
        const int smallest = Font::pixelSize(std::min(s.fontSizeMin, s.fontSize));
        while (px > smallest && !fitsAt(box)) run(px - 1);
    }
    cut = false;
    if (s.overflowMode == RichText::OverflowMode::ELLIPSIS) ellipsize(box, font);

    // Text that cannot fit starts at the top left, so that its beginning is what shows.
    const bool contain = s.overflowMode != RichText::OverflowMode::OVERFLOW;
    // Relies on the enum being ordered row by row, three to a row: value 5 is column 2 (right) of
    // row 1 (middle).
    const int column = static_cast<int>(s.alignment) % 3, row = static_cast<int>(s.alignment) / 3;
    const float height = blockHeight(shown.size());
    // Centring in a box from 0 to 100 with a height of 40 puts the top at (0 + 100 + 40) / 2 = 70,
    // so the text spans 70 to 30.
    const float top = row == 0 || (contain && height > box.height) ? box.yMax()
                      : row == 1                                   ? (box.yMin() + box.yMax() + height) * 0.5f
                                                                   : box.yMin() + height;
    float baseline = top - lineMetrics.ascender;
    // Indexes match chars, so line ranges work on both. Entries outside the ranges, such as line
    // breaks, are not written below and may hold old glyphs: read glyphs through the lines.
    placed.resize(chars.size());
    for (Line& line : shown) {
        line.x = column == 0 || (contain && line.width > box.width) ? box.xMin()
                 : column == 1 ? (box.xMin() + box.xMax() - line.width) * 0.5f
                               : box.xMax() - line.width;
        line.baseline = baseline;
        float pen = line.x;
        for (size_t k = line.begin; k < line.end; ++k) {
            placed[k] = {chars[k].codePoint, chars[k].color, pen, chars[k].advance};
            pen += chars[k].advance;
        }
        baseline -= lineMetrics.height;
    }
    fits = fitsAt(box);
}

void TextLayout::layoutOnScreen(const RichText& label, const Rect& screenBox, Color color,
                                float canvasScale) {
    float scale = canvasScale;
    if (const RectTransform* rt = label.rectTransform()) {
        const float localHeight = rt->rect().height;
        // A rectangle 100 units high drawn 150 pixels high gives 1.5, turning a font size of 36
        // into 54.
        if (localHeight > 0.f) scale = screenBox.height / localHeight;
    }
    layout(label.text, Settings::of(label, scale, color), screenBox);
}

Rect TextLayout::lineBox(const Line& line) const {
    return Rect::minMax(line.x, line.baseline + lineMetrics.descender, line.x + line.width,
                        line.baseline + lineMetrics.ascender);
}

Rect TextLayout::bounds() const {
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Line& l : shown) {
        // An empty line has no glyphs and would stretch the bounds.
        if (l.end == l.begin) continue;
        const Rect r = lineBox(l);
        // The first box seeds the bounds; starting from the zeros would pull in the origin.
        x0 = any ? std::min(x0, r.xMin()) : r.xMin();
        y0 = any ? std::min(y0, r.yMin()) : r.yMin();
        x1 = any ? std::max(x1, r.xMax()) : r.xMax();
        y1 = any ? std::max(y1, r.yMax()) : r.yMax();
        any = true;
    }
    return any ? Rect::minMax(x0, y0, x1, y1) : Rect{};
}

namespace {
TextLayout& scratch() {
    // Reused to keep its buffers warm. Measuring calls overwrite its state, so they must not run
    // at the same time on several threads.
    static TextLayout layout;
    return layout;
}
}  // namespace

float TextLayout::measureWidth(std::string_view text, float fontSize, Font& font) {
    if (text.empty()) return 0.f;
    TextLayout& t = scratch();
    t.px = Font::pixelSize(fontSize);
    t.lineMetrics = font.metrics(t.px);
    t.parse(text, Color::white, font);
    t.breakLines(0.f);
    float w = 0;
    for (const Line& l : t.shown) w = std::max(w, l.width);
    return w;
}

float TextLayout::measureHeight(std::string_view text, float fontSize, float width, Font& font) {
    // Without this an empty text would measure one line high, since breakLines yields one empty
    // line.
    if (text.empty()) return 0.f;
    TextLayout& t = scratch();
    t.px = Font::pixelSize(fontSize);
    t.lineMetrics = font.metrics(t.px);
    t.parse(text, Color::white, font);
    t.breakLines(width);
    return t.blockHeight(t.shown.size());
}

}  // namespace engine
