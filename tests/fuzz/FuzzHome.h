#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/storage/DiskUtils.h"
#include "engine/Engine.h"

// The game's home folder for the fuzz targets that read its files: an engine whose persistent data
// path is a fresh folder (in memory where the machine has one), with DiskUtils set up on it. The error
// log is silenced, since every damaged input is reported there. Made once per run, removed at its end.
class FuzzHome {
public:
    static FuzzHome& get() {
        static FuzzHome home;
        return home;
    }

    const std::filesystem::path& folder() const { return root; }
    std::string homeDir() const { return DiskUtils::getHomeDir(); }

    // Replaces the file with exactly these bytes (without the whole-file write's flush to disk, which
    // would make each run slow), owner-only as the game's files are.
    static void put(const std::filesystem::path& file, std::string_view bytes) {
        std::filesystem::remove(file);
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::filesystem::permissions(
            file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    ~FuzzHome() {
        eng.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

private:
    FuzzHome() {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "fuzz-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        std::cerr.rdbuf(nullptr);
        eng = std::make_unique<engine::Engine>();
        eng->app().persistentDataPath = root.string();
        DiskUtils::init();
    }

    std::filesystem::path root;
    std::unique_ptr<engine::Engine> eng;
};
