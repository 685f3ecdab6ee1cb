/*
 * Rasterises glyphs with FreeType on demand and packs them into one single-channel GL texture,
 * left to right in rows. load opens the font and creates the texture with a small white block in
 * its corner; glyph and metrics then fill their caches as sizes and code points are asked for.
 * Both work on the one shared FreeType face, so each sets the pixel size again before reading from
 * it.
 */
#include "engine/render/FontAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace engine::render {

// The face must go first, because closing the library frees the faces that belong to it.
struct FontAtlas::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

std::unique_ptr<FontAtlas> FontAtlas::load(const std::string& fontFile, std::string& error) {
    std::unique_ptr<FontAtlas> atlas(new FontAtlas());
    atlas->face = std::make_unique<Face>();
    if (FT_Init_FreeType(&atlas->face->library) != 0) {
        error = "font " + fontFile + " cannot be read: FreeType does not start";
        return nullptr;
    }
    if (FT_New_Face(atlas->face->library, fontFile.c_str(), 0, &atlas->face->face) != 0) {
        error = "font " + fontFile + " cannot be read";
        return nullptr;
    }
    glGenTextures(1, &atlas->tex);
    glBindTexture(GL_TEXTURE_2D, atlas->tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> clear(static_cast<size_t>(SIZE) * SIZE, 0);
    // Three by three texels, so that linear filtering at the white coordinate, on the border of
    // texels 0 and 1, mixes only white.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) clear[static_cast<size_t>(y * SIZE + x)] = 255;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, SIZE, SIZE, 0, GL_RED, GL_UNSIGNED_BYTE, clear.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    atlas->glyphs.reserve(512);
    return atlas;
}

// Needs the context still current. After a failed load tex is 0 and no GL call is made.
FontAtlas::~FontAtlas() {
    if (tex) glDeleteTextures(1, &tex);
}

FontAtlas::LineMetrics FontAtlas::metrics(int pixelSize) {
    pixelSize = std::clamp(pixelSize, 6, 160);
    if (auto it = lineMetrics.find(pixelSize); it != lineMetrics.end()) return it->second;
    FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixelSize));
    const FT_Size_Metrics& m = face->face->size->metrics;
    // FreeType gives these in 64ths of a pixel: an ascender of 960 is 15 pixels.
    LineMetrics out{static_cast<float>(m.ascender) / 64.f, static_cast<float>(m.descender) / 64.f,
                    static_cast<float>(m.height) / 64.f};
    lineMetrics.emplace(pixelSize, out);
    return out;
}

// Returned pointers stay valid while the atlas lives: entries are never erased, and growing an
// unordered_map does not move its elements. A new glyph also leaves the atlas texture bound to
// GL_TEXTURE_2D.
const FontAtlas::Glyph* FontAtlas::glyph(uint32_t codePoint, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 6, 160);
    // Size 16 and code point 65 give 0x1000000041, so no two pairs share a key.
    const uint64_t key = (static_cast<uint64_t>(pixelSize) << 32) | codePoint;
    if (auto it = glyphs.find(key); it != glyphs.end()) return &it->second;
    FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixelSize));
    if (FT_Load_Char(face->face, codePoint, FT_LOAD_RENDER) != 0) return nullptr;
    const FT_GlyphSlot slot = face->face->glyph;
    const int w = static_cast<int>(slot->bitmap.width), h = static_cast<int>(slot->bitmap.rows);
    // One texel stays free after each glyph and between rows, so filtering does not bleed in a
    // neighbour.
    if (penX + w + 1 > SIZE) {
        penX = 0;
        penY += rowHeight + 1;
        rowHeight = 0;
    }
    if (penY == 0 && rowHeight < 4) rowHeight = 4;  // the white corner's row
    if (penY + h + 1 > SIZE) return nullptr;
    Glyph g;
    g.width = static_cast<float>(w);
    g.height = static_cast<float>(h);
    g.left = static_cast<float>(slot->bitmap_left);
    g.top = static_cast<float>(slot->bitmap_top);
    g.advance = static_cast<float>(slot->advance.x) / 64.f;
    g.u0 = static_cast<float>(penX) / SIZE;
    g.v0 = static_cast<float>(penY) / SIZE;
    g.u1 = static_cast<float>(penX + w) / SIZE;
    g.v1 = static_cast<float>(penY + h) / SIZE;
    // A space has no bitmap: nothing is uploaded or counted, but its advance is still cached.
    if (w > 0 && h > 0) {
        scratch.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        // Rows are copied one by one because pitch, the distance between rows in FreeType's
        // buffer, may exceed the width.
        for (int row = 0; row < h; ++row)
            std::copy_n(slot->bitmap.buffer + row * slot->bitmap.pitch, w, scratch.data() + row * w);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, penX, penY, w, h, GL_RED, GL_UNSIGNED_BYTE, scratch.data());
        ++uploads;
    }
    penX += w + 1;
    rowHeight = std::max(rowHeight, h);
    return &glyphs.emplace(key, g).first->second;
}

}  // namespace engine::render
