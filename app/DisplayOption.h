#pragma once

#include <optional>
#include <string>

// The program's "--size WxH": width and height in pixels, each 16 .. 8192.
namespace DisplayOption {

struct Size {
    int width = 0;
    int height = 0;
};

// None for anything but two such decimal numbers joined by an "x".
std::optional<Size> parseSize(const std::string& text);

}  // namespace DisplayOption
