#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "testserver/WorldGenerator.h"

namespace testserver {

// What happens on the map of a generated world, round by round and tick by tick, as the world server's
// "getChunkActivity" tells it: the own cities with their claimed fields, the own units and those of the
// other players walking one hex each tick (every round ends with each of them on the hex the player
// records give), a pirate crossing a chunk border to and fro, a pirate base, a ruin, and in every round
// a pirate raider that the own archer shoots at and the own spearman kills. Ids stay the same over
// ticks and rounds. Deterministic from the world's recipe.
class ChunkActivity {
public:
    // Ids of the made-up entities.
    static constexpr int64_t BORDER_WALKER = 610'001;
    static constexpr int64_t PIRATE_BASE = 610'002;
    static constexpr int64_t RUIN = 610'003;
    static constexpr int64_t RAIDER_BASE = 620'000;  // + round: the raider killed in that round

    // standing: tagged records with "p" that stand still on their hex at every tick, beside the world's own.
    ChunkActivity(const WorldGenerator& world, int64_t myPlayerId,
                  const nlohmann::json& standing = nlohmann::json::array());

    // The round in the wire form, restricted to one chunk (entities and actions on its hexes, claims on
    // them and their ring around), or none when the chunk has nothing in that round. The round is made
    // for the whole map on its first ask and kept, so that asking chunk by chunk makes it once.
    std::optional<nlohmann::json> roundOfChunk(int32_t round, int32_t chunkX, int32_t chunkY) const;
    // The same for every chunk with something in the round, made in one pass: by (chunk x, chunk y).
    std::map<std::pair<int32_t, int32_t>, nlohmann::json> roundByChunk(int32_t round) const;

    // The answer text for rounds first..last: one line per round with something in the chunk,
    // {"Item1": "x-y", "Item2": {"Item1": round, "Item2": wedge}}, separated by "\n".
    std::string answer(int32_t chunkX, int32_t chunkY, int32_t firstRound, int32_t lastRound) const;
    static std::string line(int32_t chunkX, int32_t chunkY, int32_t round, const nlohmann::json& wedge);

    // The whole map's entities of a tick (tagged records), as a chunk would show them.
    nlohmann::json entitiesAt(int32_t round, int32_t tick) const;

private:
    struct Walker {
        nlohmann::json record;   // tagged, without "p"
        int32_t x = 0, y = 0;    // where every round ends
        int32_t nx = 0, ny = 0;  // the other hex it steps to
    };
    struct Hex {
        int32_t x = 0, y = 0;
    };

    int32_t tickCount(int32_t round) const;
    bool known(int32_t round) const;
    // A walker stands on its end hex at the last tick of each round and steps every tick before.
    Hex walkerAt(const Walker& w, int32_t round, int32_t tick) const;
    nlohmann::json actionsAt(int32_t round, int32_t tick) const;

    const WorldGenerator& world;
    int64_t me;
    // roundByChunk of the rounds asked for so far, by round.
    mutable std::mutex madeRoundsLock;
    mutable std::map<int32_t, std::map<std::pair<int32_t, int32_t>, nlohmann::json>> madeRounds;
    std::vector<Walker>
        walkers;  // own units first (spearman, archer by type), then others, then the border walker
    nlohmann::json staticEntities = nlohmann::json::array();  // cities, the pirate base, the ruin
    std::vector<std::pair<Hex, int64_t>> claims;
    Hex raiderHex;
    size_t spearman = 0, archer = 0;  // positions in walkers
};

}  // namespace testserver
