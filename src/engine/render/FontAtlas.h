#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/Gl.h"

namespace engine::render {

// The UI's glyphs, rasterised by FreeType from one font file into one texture on first use, with a
// white corner for plain quads. Needs a current GL context.
class FontAtlas {
public:
    static constexpr int SIZE = 1024;  // texels per side of the atlas

    struct Glyph {
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // in the atlas, 0..1
        float width = 0, height = 0;           // pixels
        float left = 0, top = 0;               // from the pen position on the baseline to the top left
        float advance = 0;
    };
    struct LineMetrics {
        float ascender = 0, descender = 0, height = 0;  // pixels; descender below the baseline, negative
    };

    // Null and the cause in error when the font file cannot be read.
    static std::unique_ptr<FontAtlas> load(const std::string& fontFile, std::string& error);
    ~FontAtlas();

    // The glyph of a code point at a pixel size (6 .. 160), rasterised when first asked for; null when
    // the atlas is full.
    const Glyph* glyph(uint32_t codePoint, int pixelSize);
    LineMetrics metrics(int pixelSize);
    // Texture coordinates of a white texel.
    float whiteU() const { return 1.f / SIZE; }
    float whiteV() const { return 1.f / SIZE; }
    GLuint texture() const { return tex; }
    // Glyphs rasterised since load, each one upload into the texture.
    int64_t glyphUploads() const { return uploads; }

private:
    FontAtlas() = default;
    struct Face;

    std::unique_ptr<Face> face;
    GLuint tex = 0;
    std::unordered_map<uint64_t, Glyph> glyphs;  // by pixel size << 32 | code point
    std::unordered_map<int, LineMetrics> lineMetrics;
    int penX = 4, penY = 0, rowHeight = 4;  // shelf packing; the first row starts under the white corner
    int64_t uploads = 0;
    std::vector<uint8_t> scratch;
};

}  // namespace engine::render
