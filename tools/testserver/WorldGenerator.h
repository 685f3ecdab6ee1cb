#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace testserver {

// What a generated world is made of. The same recipe gives the same world, byte for byte, on every run
// and every machine: every choice comes from a hash of the seed and what is being chosen.
struct WorldRecipe {
    uint64_t seed = 20'260'101;
    int32_t worldId = 101;      // the id the local main server lists the world under
    int32_t mapSize = 80;       // side of the square map in hexes; a multiple of 40
    int32_t otherPlayers = 24;  // besides the signed-in player's own record
    int32_t alliances = 4;      // the own player is a member of the first
    int32_t rounds = 6;         // computed rounds, numbered 1..rounds; the last one is the current round
    int32_t myCities = 3;
    double seenShare = 0.5;  // share of the map the own player has seen once `rounds` rounds are computed
    int64_t defaultPlayerId = 1'000;  // the own record's id when a request does not tell who asks
};

// One hex as the tile answer carries it: its position and its 32-bit tile code.
struct TileSighting {
    int16_t x = 0;
    int16_t y = 0;
    uint32_t code = 0;
};

// One computed round: its number and, by tick index, the hexes the own player saw at that tick.
struct GeneratedRound {
    int32_t round = 0;
    std::vector<std::vector<TileSighting>> ticks;
};

// A small but complete world for the local world server: a square map with terrain and resources, the
// own player's cities and units, other players and alliances, and the rounds computed so far with
// their tick counts and what the own player saw in each tick. More rounds can be computed later; each
// reveals the next hexes outward from the own capital.
//
// Tile codes (the layout the client decodes):
//   bits 0-1 terrain (WATER 0, LAND 1, MOUNTAIN 2)   bits 17-22 how the hex was seen at that tick:
//   bits 2-4 humidity (DESERT 0 .. JUNGLE 4)                    0 with full vision, 1 only partly
//   bit  5   forest                                  bit  23    height blended with the neighbours
//   bits 6-16 left 0 in answers                      bits 24-27 global resource, 15 none
//                                                    bits 28-31 local resource, 15 none
class WorldGenerator {
public:
    static constexpr uint32_t FULL_VISION = 0;
    static constexpr uint32_t PARTIAL_VISION = 1;

    // Throws std::invalid_argument for a recipe that makes no world (map size not a positive multiple of
    // 40 or above 2,000, no round, negative counts, a share outside 0..1).
    explicit WorldGenerator(WorldRecipe recipe);

    const WorldRecipe& recipe() const { return worldRecipe; }

    // ---- records
    // Every player but the own one, as "getAllPlayers" lists them.
    const nlohmann::json& otherPlayers() const { return others; }
    // The own record for the player with this id, tagged "YOU", its economy stamped at nowMs. A player
    // who spawned on the world server has only the capital there.
    nlohmann::json ownRecord(int64_t playerId, int64_t nowMs,
                             std::optional<std::pair<int32_t, int32_t>> spawnedAt = std::nullopt) const;
    // The own record of the tutorial player, on the same world: what the first tutorial leads through
    // is still to do. FARM and BARRACKS of the capital at level 0 (their cards unlocked by the quests),
    // spearman 70002 without an order, research 2 not researched, an explorer at home and resources
    // for both buildings and a settler.
    nlohmann::json tutorialRecord(int64_t playerId, int64_t nowMs) const;
    // What the tutorial player meets on the map, as standing entities: a pirate beside spearman 70002
    // and a ruin within a level-0 city's vision range (2) of the capital.
    std::vector<nlohmann::json> tutorialEntities() const;
    static constexpr int64_t TUTORIAL_PIRATE = 611'001;
    static constexpr int64_t TUTORIAL_RUIN = 611'002;
    static constexpr int32_t TUTORIAL_EXPLORER = 1;
    // Every alliance, the own player (with this id) a member of the first.
    nlohmann::json allianceRecords(int64_t myPlayerId) const;
    // The alliances as generated, without the own player.
    const nlohmann::json& generatedAlliances() const { return alliances; }
    // The own record's points, which its alliance's rank includes.
    static constexpr int32_t OWN_POINTS = 350;
    // {"Item1": round, "Item2": tick count} for every computed round, oldest first.
    nlohmann::json ticksPerRound() const;

    // ---- rounds and tiles
    const std::vector<GeneratedRound>& rounds() const { return computed; }
    int32_t currentRound() const { return computed.empty() ? 0 : computed.back().round; }
    // Computes the next round.
    void addRound();
    // The binary answer of the tile route for every round from firstRound on, big-endian:
    //   int32 R; R times: int32 round, int32 T; T times: int32 n; n times: int16 x, int16 y, uint32 code.
    std::string tileDelta(int32_t firstRound) const;
    // The code of a hex as the map is (vision bits 0); hexes off the map give 0.
    uint32_t baseCode(int32_t x, int32_t y) const;
    static uint32_t withVision(uint32_t code, uint32_t vision) {
        return (code & ~(0x3Fu << 17)) | (vision << 17);
    }

    const std::vector<std::pair<int32_t, int32_t>>& myCityPositions() const { return cities; }

    // Hex distance of two odd-r positions.
    static int32_t distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

private:
    uint64_t hash(uint64_t a, uint64_t b = 0, uint64_t c = 0) const;
    void makeTerrain();
    void placeOwnCities();
    void makePlayers();
    void makeRevealOrder();
    std::string encodeRound(const GeneratedRound& round) const;

    WorldRecipe worldRecipe;
    std::vector<uint32_t> codes;                      // base code by y * mapSize + x
    std::vector<std::pair<int32_t, int32_t>> cities;  // own cities, the capital first
    std::vector<int32_t> revealOrder;                 // hex indices, nearest the capital first
    size_t revealed = 0;                              // hexes of revealOrder seen so far
    size_t revealPerRound = 0;
    nlohmann::json others = nlohmann::json::array();
    nlohmann::json alliances = nlohmann::json::array();
    std::vector<GeneratedRound> computed;
    std::vector<std::string> encoded;  // each round's bytes in the answer form, by position in computed
};

}  // namespace testserver
