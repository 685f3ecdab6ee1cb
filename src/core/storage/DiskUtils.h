#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/net/BinaryReader.h"
#include "core/net/BinaryWriter.h"

// The game's place on the device's storage: the home folder "GameFiles/", one folder per world and
// player, and the readers and writers of the files kept there. A damaged file is reported as
// "DISK FILE CORRUPTED " + its path and read as missing, so settings start from their defaults and
// cached world data is fetched again. Every file is written whole (a temporary file in the same
// folder, flushed to disk, then renamed over the old one), so a crash leaves the old or the new
// file, never half of one. Static; callable from any thread.
class DiskUtils {
public:
    // Size of the buffers binary files are read and written through.
    static constexpr std::size_t binaryBufferSize = 65'536;

    // Sets the home folder from the engine's app info ("GameFiles/" relative to the working folder
    // in the editor, else the persistent data path + "/GameFiles/"), creates it and loads the global
    // settings. Throws std::logic_error outside the editor when the persistent data path is empty; a
    // folder that cannot be created or written is kept as the storage problem, and every later write
    // reports its own failure.
    static void init();
    static std::string getHomeDir();
    // Why the home folder takes no files, naming it ("<folder>: <reason>"); none when init found it
    // writable. Set by init, which reports nothing of it itself: the app says it once
    // (GameInitializer). Every later write still fails on its own.
    static std::optional<std::string> storageProblem();

    // The 32-bit hash of a 64-bit player id in world folder names: low half XOR high half, signed.
    static int32_t playerHash(int64_t playerId);
    // homedir + "SavedWorlds/World_" + world id + "_" + player hash, without a trailing slash.
    static std::string getWorldFilesPath(int32_t worldId, int64_t playerId);
    // Creates the world folder when missing, then loads that world's settings.
    static void initWorld(int32_t worldId, int64_t playerId);
    // Deletes the world folder and everything in it (failures ignored), then initWorld.
    static void resetWorldFiles(int32_t worldId, int64_t playerId);
    // Deletes the home folder and everything in it (failures ignored), creates it again and reloads
    // the (now empty) global settings. The login token is kept by the credential store outside the
    // home folder and survives.
    static void resetAllFiles();
    // What init, resetAllFiles and initWorld load once their folders are there: the settings, which
    // read their files through this class and so fill these themselves. Empty: nothing is loaded.
    static inline void (*loadGlobalSettings)() = nullptr;
    static inline void (*loadWorldSettings)(int32_t worldId, int64_t playerId) = nullptr;

    // The file's JSON object; none when the file does not exist; none with a report when it cannot
    // be read or is not one JSON object.
    static std::optional<nlohmann::json> readFileAsJson(const std::string& path);
    // The file read as one record by `read` (JSON object -> T, throwing on a mismatch); none when
    // missing; none with the same report when the file or the record is damaged.
    template <class T, class Reader>
    static std::optional<T> readFileAsJson(const std::string& path, Reader&& read);
    // The same as readFileAsJson with a reader, run on a pool thread.
    template <class T, class Reader>
    static std::future<std::optional<T>> readFileAsJsonAsync(std::string path, Reader read);

    // A record that reads itself from a binary reader over the file (T::readFromBinary), through a
    // buffer of 65,536 bytes; none when missing; none with the report when the file is short, does
    // not fit the format or cannot be read.
    template <class T>
    static std::optional<T> readBinary(const std::string& path);
    // Writes the record (T::writeToBinary) through a buffer of 65,536 bytes into a whole new file
    // that replaces `path`. Errors are thrown to the caller; the old file is then left as it was.
    template <class T>
    static void writeBinary(const T& record, const std::string& path);

    // Replaces the file at `path` with `bytes`, whole. Throws std::runtime_error on failure, leaving
    // the old file as it was.
    static void writeFileWhole(const std::string& path, std::string_view bytes);

    // A new file that replaces `path` only when committed: written to a temporary file in the same
    // folder, flushed and synced, then renamed. Dropped uncommitted, it leaves no trace.
    class WholeFile {
    public:
        explicit WholeFile(std::string path);  // throws std::runtime_error when it cannot be created
        WholeFile(const WholeFile&) = delete;
        WholeFile& operator=(const WholeFile&) = delete;
        ~WholeFile();

        std::ostream& stream();
        void commit();  // throws std::runtime_error; the old file stays when it fails

    private:
        class Buffer;
        std::string target;
        std::string temp;
        int fd = -1;
        std::unique_ptr<Buffer> buffer;
        std::unique_ptr<std::ostream> out;
        bool done = false;
    };

    // Reports "DISK FILE CORRUPTED " + path (with the reason) as the game's error report.
    static void reportCorrupted(const std::string& path, std::string_view reason);

private:
    static std::string homeDirChecked();
};

template <class T, class Reader>
std::optional<T> DiskUtils::readFileAsJson(const std::string& path, Reader&& read) {
    auto doc = readFileAsJson(path);
    if (!doc) return std::nullopt;
    try {
        return std::optional<T>(read(*doc));
    } catch (const std::exception& e) {
        reportCorrupted(path, e.what());
        return std::nullopt;
    }
}

template <class T, class Reader>
std::future<std::optional<T>> DiskUtils::readFileAsJsonAsync(std::string path, Reader read) {
    return std::async(std::launch::async, [path = std::move(path), read = std::move(read)]() mutable {
        return readFileAsJson<T>(path, read);
    });
}

template <class T>
std::optional<T> DiskUtils::readBinary(const std::string& path) {
    // The reader keeps its own buffer of binaryBufferSize bytes over the file.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec) && !ec) return std::nullopt;
        reportCorrupted(path, "cannot be opened");
        return std::nullopt;
    }
    try {
        in.exceptions(std::ios::badbit);
        BinaryReader reader(in);
        T record;
        record.readFromBinary(reader);
        return record;
    } catch (const std::exception& e) {
        reportCorrupted(path, e.what());
        return std::nullopt;
    }
}

template <class T>
void DiskUtils::writeBinary(const T& record, const std::string& path) {
    WholeFile file(path);
    BinaryWriter writer(file.stream());
    record.writeToBinary(writer);
    if (!writer.flush()) throw std::runtime_error("cannot write " + path);
    file.commit();
}
