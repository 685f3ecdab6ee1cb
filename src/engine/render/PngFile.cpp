/*
 * Encodes RGBA pixels with libpng into a temporary file, which takes the target's name only once
 * it is complete. checkPngWritable tries the same path checks and temporary file ahead of time,
 * without touching the target. libpng's errors leave encode by longjmp and come back to writePng
 * as a false result with the message in a string.
 */
#include "engine/render/PngFile.h"

#include <png.h>

#include <cstdio>
#include <system_error>

namespace engine::render {

namespace {

// libpng reports errors by longjmp; the handler keeps the message for the caller.
void onPngError(png_structp png, png_const_charp message) {
    // The string encode was given, passed through libpng as its error pointer.
    auto* out = static_cast<std::string*>(png_get_error_ptr(png));
    *out = message;
    // libpng requires that an error handler never returns; this lands at the setjmp in encode.
    png_longjmp(png, 1);
}

// Replaces libpng's default, which prints warnings to stderr.
void onPngWarning(png_structp, png_const_charp) {}

// Everything that is not a C++ object, so the longjmp skips no destructor.
bool encode(FILE* f, int width, int height, const uint8_t* rgba, std::string* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Set before the first call that writes, so later errors come back here with a nonzero result.
    // png and info do not change after it, so both are still valid for the cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// writePng's temporary file beside the file.
std::filesystem::path temporaryOf(const std::filesystem::path& file) {
    // "shot.png" becomes "shot.png.tmp" in the same folder, so the rename never has to cross file
    // systems.
    std::filesystem::path temp = file;
    temp += ".tmp";
    return temp;
}

}  // namespace

std::string checkPngWritable(const std::filesystem::path& file) {
    std::error_code ec;
    // A path ending in a slash, such as "shots/", has no file name.
    if (file.empty() || !file.has_filename()) return "cannot write " + file.string() + ": no file name";
    if (std::filesystem::is_directory(file, ec)) return "cannot write " + file.string() + ": it is a folder";
    const std::filesystem::path temp = temporaryOf(file);
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return "cannot write " + file.string() + ": the file cannot be created";
    std::fclose(f);
    std::filesystem::remove(temp, ec);
    return {};
}

std::string writePng(const std::filesystem::path& file, int width, int height,
                     std::span<const uint8_t> rgba) {
    // A 1280 by 720 picture needs 3,686,400 bytes; more is accepted and the rest ignored.
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return "cannot write " + file.string() + ": no image";
    const std::filesystem::path temp = temporaryOf(file);
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return "cannot write " + file.string() + ": the file cannot be created";
    std::string error;
    const bool ok = encode(f, width, height, rgba.data(), &error);
    // Closing flushes the last buffered bytes, so a full disk may show only here. It runs even
    // when encoding failed, to release the file.
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (!ok || !closed) {
        std::filesystem::remove(temp, ec);
        return "cannot write " + file.string() + ": " + (error.empty() ? "write failed" : error);
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return "cannot write " + file.string() + ": " + ec.message();
    }
    return {};
}

}  // namespace engine::render
