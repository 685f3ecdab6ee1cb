#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace engine::render {

// Writes 8-bit RGBA pixels, rows top to bottom, as a PNG file: to a temporary file beside it, then
// renamed. Empty on success, else what failed.
std::string writePng(const std::filesystem::path& file, int width, int height, std::span<const uint8_t> rgba);
// Whether writePng could write that file now: its folder exists, the temporary file can be made there
// (it is removed again) and the file is no folder. Empty when it can, else why not, in writePng's words.
std::string checkPngWritable(const std::filesystem::path& file);

}  // namespace engine::render
