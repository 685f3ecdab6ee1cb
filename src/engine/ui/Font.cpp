/*
 * Measures glyphs and lines through FreeType, or by fixed proportions when no face could be
 * opened. Results are cached by clamped pixel size, so the face is resized only for a figure not
 * yet known.
 */
#include "engine/ui/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr int MIN_PIXEL_SIZE = 6, MAX_PIXEL_SIZE = 160;
}  // namespace

struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first, because closing the library frees its faces as well.
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

Font& Font::standard() {
    static Font font(UI_FONT_FILE);
    return font;
}

int Font::pixelSize(float fontSize) {
    return std::clamp(static_cast<int>(std::lround(fontSize)), MIN_PIXEL_SIZE, MAX_PIXEL_SIZE);
}

Font::Font(const std::string& fontFile) {
    auto f = std::make_unique<Face>();
    // On either failure the local Face frees what was opened and the member stays null, which
    // selects the fixed proportions.
    if (FT_Init_FreeType(&f->library) != 0) return;
    if (FT_New_Face(f->library, fontFile.c_str(), 0, &f->face) != 0) return;
    face = std::move(f);
    advances.reserve(512);
}

Font::~Font() = default;

float Font::advance(uint32_t codePoint, int px) {
    // Clamped before the key is built, so sizes 200 and 160 share one entry.
    px = std::clamp(px, MIN_PIXEL_SIZE, MAX_PIXEL_SIZE);
    const uint64_t key = (static_cast<uint64_t>(px) << 32) | codePoint;
    if (auto it = advances.find(key); it != advances.end()) return it->second;
    float a = static_cast<float>(px) * (codePoint == ' ' ? 0.32f : 0.6f);  // DejaVu Sans' proportions
    if (face) {
        FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(px));
        // The renderer loads with rendering on; hinting, and so the advance, is the same.
        a = FT_Load_Char(face->face, codePoint, FT_LOAD_DEFAULT) == 0
                ? static_cast<float>(face->face->glyph->advance.x) / 64.f
                : 0.f;
    }
    advances.emplace(key, a);
    return a;
}

Font::LineMetrics Font::metrics(int px) {
    px = std::clamp(px, MIN_PIXEL_SIZE, MAX_PIXEL_SIZE);
    if (auto it = lineMetrics.find(px); it != lineMetrics.end()) return it->second;
    const auto s = static_cast<float>(px);
    // Rounded outwards: size 20 gives 19, -5 and 24.
    LineMetrics out{std::ceil(0.93f * s), std::floor(-0.24f * s), std::ceil(1.17f * s)};
    if (face) {
        FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(px));
        const FT_Size_Metrics& m = face->face->size->metrics;
        out = {static_cast<float>(m.ascender) / 64.f, static_cast<float>(m.descender) / 64.f,
               static_cast<float>(m.height) / 64.f};
    }
    lineMetrics.emplace(px, out);
    return out;
}

}  // namespace engine
