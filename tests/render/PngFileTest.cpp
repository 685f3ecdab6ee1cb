/*
 * Writes small images with the engine's PNG code and reads them back with libpng directly, so the
 * writer is judged by an independent decoder. The first test compares pixels and size, then
 * provokes failures. The second runs the advance check over good and bad paths. Both work in
 * folders of their own under the system's temporary directory and remove them at the end.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/render/PngFile.h"

namespace fs = std::filesystem;

namespace {

// The file's pixels as 8-bit RGBA, rows top first; empty when it is no PNG of that kind.
std::vector<uint8_t> readPng(const fs::path& file, int& width, int& height) {
    // The version has to be set before the read begins, and the format before the size is
    // computed, since PNG_IMAGE_SIZE depends on it. On failure width and height keep the caller's
    // values.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

TEST(PngFile, RoundTripsAndFailsWithoutAFolder) {
    const fs::path dir = fs::temp_directory_path() / "png_file_test";
    fs::create_directories(dir);
    std::vector<uint8_t> rgba;
    // Twelve different pixels, the last being 220, 244, 11, so swapped rows, columns or channels
    // would show.
    for (int i = 0; i < 4 * 3; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 20), uint8_t(255 - i), uint8_t(i), 255});
    EXPECT_EQ(engine::render::writePng(dir / "a.png", 4, 3, rgba), "");
    int w = 0, h = 0;
    EXPECT_EQ(readPng(dir / "a.png", w, h), rgba);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_FALSE(fs::exists(dir / "a.png.tmp"));

    const std::string error = engine::render::writePng(dir / "missing" / "b.png", 4, 3, rgba);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // A 4 by 3 image needs 48 bytes; this one has 8.
    EXPECT_NE(engine::render::writePng(dir / "c.png", 4, 3, std::vector<uint8_t>(8)), "");  // too few pixels
    EXPECT_FALSE(fs::exists(dir / "c.png"));
    fs::remove_all(dir);
}

// The program checks the screenshot's file before its run, so a run of minutes does not end in a
// file that cannot be written.
TEST(PngFile, ChecksUpFrontWhetherTheFileCanBeWritten) {
    const fs::path dir = fs::temp_directory_path() / "png_file_check_test";
    // Clears what an interrupted earlier run may have left.
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.png");
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write despite the mode bits, so the locked folder then counts as writable.
    const bool rootIgnoresModes = ::geteuid() == 0;
    struct Case {
        fs::path file;
        bool writable;
    };
    const Case cases[] = {
        {dir / "shot.png", true},    {dir / "missing" / "shot.png", false},
        {dir / "folder.png", false}, {dir / "locked" / "shot.png", rootIgnoresModes},
        {dir / "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        const std::string error = engine::render::checkPngWritable(c.file);
        EXPECT_EQ(error.empty(), c.writable) << error;
        // Searching backwards from position 0 matches only at the start, so this tests the prefix.
        if (!c.writable) EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
        EXPECT_FALSE(fs::exists(fs::path(c.file.string() + ".tmp"))) << "the check leaves nothing behind";
    }
    EXPECT_FALSE(fs::exists(dir / "shot.png"));
    fs::permissions(dir / "locked", fs::perms::owner_all);
    fs::remove_all(dir);
}

}  // namespace
