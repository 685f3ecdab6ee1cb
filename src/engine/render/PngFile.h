#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace engine::render {

// Writes 8-bit RGBA pixels, rows top to bottom, as a PNG file: to a temporary file beside it, then
// renamed. Empty on success, else what failed.
std::string writePng(const std::filesystem::path& file, int width, int height, std::span<const uint8_t> rgba);

}  // namespace engine::render
