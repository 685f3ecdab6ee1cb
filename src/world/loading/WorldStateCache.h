#pragma once

#include <cstdint>
#include <string>

#include "world/model/TileStore.h"

// The two files of a world's folder by which a later load fetches only what changed: the text of the
// world configuration document ("/cachedConfig"), valid for the hash in the world setting
// "config_hash", and the tile store ("/cachedMinimapTiles.bin"). Any thread; it holds only the
// folder's path.
class WorldStateCache {
public:
    static constexpr const char* CACHED_CONFIG = "/cachedConfig";
    static constexpr const char* CACHED_TILES = "/cachedMinimapTiles.bin";

    explicit WorldStateCache(std::string worldPath);

    // Whether the rules of this hash are in memory now: already, or read from the cached document when
    // the folder holds it and the stored hash matches. A cached document that does not read is reported
    // as "CORRUPTED CONFIG FILE" and counts as missing.
    bool haveRules(int32_t configHash) const;
    // Starts writing the downloaded document's text to "/cachedConfig" and adds the write to the
    // loader's background tasks; the caller does not wait. A failed write removes the file, since the
    // stored hash would vouch for an older document.
    void keepConfigDocument(std::string text) const;

    // The cached store; an empty one (cumulatedTillRound -1) when the file is missing or damaged.
    TileStore readTileStore() const;
    // Replaces the file whole. Throws when it cannot be written; the old file then stays.
    void writeTileStore(const TileStore& store) const;

private:
    std::string worldPath;
};

// A world setting of the entered world as a whole number; absent (or not a whole number) counts as 0.
int64_t worldSettingInt(const std::string& key);
