/*
 * Keeps a world's rules document and tile store on disk between loads. A load first asks whether
 * the cached rules still match the server's hash, and only on a no downloads the document and
 * hands it back for writing in the background. Tiles are read and written synchronously on the
 * calling thread.
 */
#include "world/loading/WorldStateCache.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/net/MyTaskManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "world/model/LoadedWorld.h"
#include "world/rules/ConfigManager.h"

namespace {

// An empty file gives an empty string, which then fails to parse in haveRules.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return text.str();
}

}  // namespace

WorldStateCache::WorldStateCache(std::string worldPath) : worldPath(std::move(worldPath)) {}

bool WorldStateCache::haveRules(int32_t configHash) const {
    const std::string path = worldPath + CACHED_CONFIG;
    std::error_code ec;
    // Both tests come before the look into memory: without the file, or with another hash stored,
    // the answer is no even when the rules are already initialized, and the load downloads and
    // writes the document again.
    if (!std::filesystem::exists(path, ec) || worldSettingInt("config_hash") != configHash) return false;
    if (ConfigManager::isInitialized(configHash)) return true;
    try {
        const nlohmann::json document = nlohmann::json::parse(readWholeFile(path));
        if (!document.is_object()) throw std::runtime_error("not a JSON object");
        std::string error;
        if (!ConfigManager::initWorldConfig(document, configHash, &error)) throw std::runtime_error(error);
        return true;
    } catch (const std::exception& e) {
        MyTaskManager::reportException(
            std::runtime_error(std::string("CORRUPTED CONFIG FILE: ") + path + ": " + e.what()));
        return false;
    }
}

void WorldStateCache::keepConfigDocument(std::string text) const {
    // The task owns copies of path and text, so it may outlive this object. The shared future has
    // to be kept, because destroying the last one from std::async blocks until the write ends.
    LoadedWorld::addBackgroundTask(
        std::async(std::launch::async, [path = worldPath + CACHED_CONFIG, text = std::move(text)] {
            try {
                DiskUtils::writeFileWhole(path, text);
            } catch (const std::exception& e) {
                // The error_code overload keeps a failed removal from throwing before the report.
                std::error_code ec;
                std::filesystem::remove(path, ec);
                MyTaskManager::reportException(
                    std::runtime_error(std::string("CACHED CONFIG NOT WRITTEN: ") + e.what()));
            }
        }).share());
}

TileStore WorldStateCache::readTileStore() const {
    if (auto cached = DiskUtils::readBinary<TileStore>(worldPath + CACHED_TILES)) return std::move(*cached);
    // A new store is known up to round -1, so the load asks for tiles from round 0.
    return TileStore::getNew();
}

void WorldStateCache::writeTileStore(const TileStore& store) const {
    DiskUtils::writeBinary(store, worldPath + CACHED_TILES);
}

int64_t worldSettingInt(const std::string& key) {
    const nlohmann::json v = SettingsManager::readWorldDiskSetting(key);
    if (v.is_number_integer()) return v.get<int64_t>();
    // With no stored respawnCounter, a server counter of 1 already exceeds this 0.
    return 0;
}
