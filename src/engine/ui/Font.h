#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

// Measures the UI's font: the advance of a glyph and the line metrics at a pixel size, the same figures
// the renderer draws with, so that layout, the layout check and the picture agree. Main thread only.
class Font {
public:
    struct LineMetrics {
        float ascender = 0, descender = 0, height = 0;  // pixels; descender below the baseline, negative
    };

    // The UI's font (DejaVu Sans). When its file cannot be read it measures with fixed proportions of
    // the pixel size, close to the real font, so a headless run without fonts still lays text out.
    static Font& standard();
    // The pixel size a font size is drawn at: rounded, within the sizes the renderer rasterises.
    static int pixelSize(float fontSize);

    explicit Font(const std::string& fontFile);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    float advance(uint32_t codePoint, int pixelSize);
    LineMetrics metrics(int pixelSize);
    bool loaded() const { return face != nullptr; }

private:
    struct Face;
    std::unique_ptr<Face> face;
    std::unordered_map<uint64_t, float> advances;  // by pixel size << 32 | code point
    std::unordered_map<int, LineMetrics> lineMetrics;
};

}  // namespace engine
