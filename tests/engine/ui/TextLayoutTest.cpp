/*
 * Checks the text layout through what it exposes: glyphs with their colours, lines, bounds, pixel
 * size and the flags for fitting and truncation. Each test fills a settings object, lays text out
 * in a box and compares the results, with a helper turning the glyphs back into a string so that
 * tags, line breaks and ellipses can be compared as text. The last test holds the static measuring
 * functions against a real layout of the same text.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/TextLayout.h"

using namespace engine;

namespace {

// The drawn characters of the laid-out lines, lines joined by "|", as UTF-8.
std::string shown(const TextLayout& t) {
    std::string out;
    for (const TextLayout::Line& line : t.lines()) {
        // The address comparison covers an empty first line: out is still empty at the second
        // line, yet the separator is due, so "" and "a" give "|a".
        if (!out.empty() || &line != &t.lines().front()) out += '|';
        for (size_t k = line.begin; k < line.end; ++k) {
            const uint32_t cp = t.glyphs()[k].codePoint;
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp == 0x2026) {
                out += "\xE2\x80\xA6";
            } else {
                // Any other character beyond ASCII becomes one question mark, so expected strings
                // can hold ASCII and the ellipsis but nothing else.
                out += '?';
            }
        }
    }
    return out;
}

TEST(UiTextLayout, InterpretsOnlyTheTagsTheGameWrites) {
    struct Case {
        const char* text;
        const char* want;
        size_t probe;  // index of a drawn character
        Color probeColor;
    };
    const Color base{0.5f, 0.5f, 0.5f, 1.f};
    // The probe counts drawn characters, not bytes of the source: in "+5 gold" index 3 is the "g",
    // past the closed tag and back at the base colour. An unclosed colour runs to the end of the
    // text. An unknown colour name leaves its opening tag visible, 14 characters long, so its "x"
    // is at index 14, while the closing tag is still swallowed.
    const Case cases[] = {
        {"<color=green>+5</color> gold", "+5 gold", 0, {0, 1, 0, 1}},
        {"<color=green>+5</color> gold", "+5 gold", 3, base},
        {"<color=red>-2", "-2", 1, {1, 0, 0, 1}},
        {"+<color=white>0", "+0", 1, {1, 1, 1, 1}},
        {"<color=#00FFFF>sea</color>", "sea", 0, {0, 1, 1, 1}},
        {"<color=\"#FF000080\">x", "x", 0, {1, 0, 0, 128.f / 255.f}},
        {"<noparse><</noparse>Name>", "<Name>", 0, base},
        {"<noparse><</noparse>/noparse>", "</noparse>", 0, base},
        {"<MISSING>", "<MISSING>", 1, base},
        {"a<b>c</b>", "a<b>c</b>", 1, base},
        {"<color=nosuch>x</color>", "<color=nosuch>x", 14, base},
        {"1 < 2 > 0", "1 < 2 > 0", 2, base},
        {"<noparse><color=red>", "<color=red>", 1, base},
    };
    // One layout object serves all the cases, so glyphs left over from an earlier text would show
    // up as a mismatch.
    TextLayout t;
    TextLayout::Settings s;
    s.fontSize = 20;
    s.color = base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        t.layout(c.text, s, {0, 0, 1000, 100});
        EXPECT_EQ(shown(t), c.want);
        // Must stop the test here, because the next line indexes the glyphs with the probe.
        ASSERT_LT(c.probe, t.glyphs().size());
        EXPECT_TRUE(Color::approxEqual(t.glyphs()[c.probe].color, c.probeColor, 1e-3f));
    }
}

TEST(UiTextLayout, OverflowModesKeepTheTextInItsBox) {
    const std::string text = "Research the harbour to build ships and sail to the islands";
    const Rect box{10, 10, 120, 30};  // one line of 20-pixel text
    struct Case {
        const char* name;
        RichText::OverflowMode mode;
        bool wrap, autoSize;
        bool wantFits, wantEllipsis;
    };
    // Clip and overflow both keep the whole text and report that it does not fit. An ellipsis
    // makes it fit by dropping characters, with or without wrapping; automatic sizing makes it fit
    // with every character kept.
    const Case cases[] = {
        {"clip", RichText::OverflowMode::CLIP, true, false, false, false},
        {"overflow", RichText::OverflowMode::OVERFLOW, true, false, false, false},
        {"ellipsis", RichText::OverflowMode::ELLIPSIS, true, false, true, true},
        {"ellipsis on one line", RichText::OverflowMode::ELLIPSIS, false, false, true, true},
        {"shrink", RichText::OverflowMode::CLIP, true, true, true, false},
    };
    TextLayout t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayout::Settings s;
        s.fontSize = 20;
        s.overflowMode = c.mode;
        s.wordWrapping = c.wrap;
        s.autoSize = c.autoSize;
        s.fontSizeMin = 6;
        t.layout(text, s, box);
        EXPECT_EQ(t.fitsBox(), c.wantFits);
        EXPECT_EQ(t.truncated(), c.wantEllipsis);
        const std::string drawn = shown(t);
        EXPECT_EQ(drawn.ends_with("\xE2\x80\xA6"), c.wantEllipsis) << drawn;
        // Bounds are compared with the box just where the layout claims to fit, with half a pixel
        // of tolerance on each side.
        if (c.wantFits) {
            const Rect b = t.bounds();
            EXPECT_GE(b.xMin(), box.xMin() - 0.5f);
            EXPECT_LE(b.xMax(), box.xMax() + 0.5f);
            EXPECT_GE(b.yMin(), box.yMin() - 0.5f);
            EXPECT_LE(b.yMax(), box.yMax() + 0.5f);
        }
        if (c.autoSize) {
            // Strictly below 20, since the text does not fit at the size asked for; fontSizeMin is
            // the floor.
            EXPECT_LT(t.pixelSize(), 20);
            EXPECT_GE(t.pixelSize(), 6);
        } else {
            EXPECT_EQ(t.pixelSize(), 20);
        }
    }
    // Text that cannot fit starts at the top, so its cut is at the bottom.
    TextLayout::Settings centred;
    centred.fontSize = 20;
    centred.alignment = RichText::Alignment::CENTER;
    t.layout(text, centred, box);
    // Baseline plus ascender is the top of the first line. Plain centring of a block taller than
    // the box would put that top above yMax.
    EXPECT_NEAR(t.lines().front().baseline + t.metrics().ascender, box.yMax(), 0.01f);
}

TEST(UiTextLayout, MeasuresWhatItLaysOut) {
    const std::string text = "<color=green>12</color> gold\nper hour";
    TextLayout t;
    TextLayout::Settings s;
    s.fontSize = 24;
    // The box is roomy enough that only the newline breaks the text, which makes its bounds
    // comparable with the unwrapped measurements.
    t.layout(text, s, {0, 0, 1000, 1000});
    const float width = TextLayout::measureWidth(text, 24);
    EXPECT_NEAR(t.bounds().width, width, 0.01f);
    EXPECT_NEAR(t.bounds().height, TextLayout::measureHeight(text, 24, 0), 0.01f);
    // Narrower than its widest line, it wraps into more lines.
    EXPECT_GT(TextLayout::measureHeight(text, 24, width / 2), TextLayout::measureHeight(text, 24, 0));
    EXPECT_EQ(TextLayout::measureWidth("", 24), 0.f);
}

}  // namespace
