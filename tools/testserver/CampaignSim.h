#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/Int2D.h"
#include "core/types/WorldEnums.h"
#include "world/model/UnitCommand.h"
#include "world/rules/ConfigManager.h"

namespace testserver {

// One campaign level as the level server plays it for one player: the level's map and entities, the
// placement of the player's army and the fight rounds. It checks each request body, changes the level
// only once every check passed, and answers with the round record the client replays. Fights are
// computed with the same rules as the client's fight preview, over the tables it is given (never the
// published ones). Not thread-safe: the route that owns it serialises the requests.
//
// The two request bodies:
//   "v1/spawnCampaignUnits": [{"Item1": "x-y", "Item2": unit type}, ...], in placing order
//   "roundCampaignLevel":    [UnitCommand, ...] (the orders' JSON form, one per ordered unit)
// Every answer is {status, body}: 200 with one round record, 400 for a malformed body, 429 for a body
// that breaks the level's rules; a refusal's body is the reason as text and the level stays as it was.
//
// A round record: {"round": n, "activity": {"entityticks", "actionticks", "claimedbyticks"} (the
// world's round activity form, entities with their type tags), "unitCommands": [...], "fightStatus":
// 0 running, 1 won, 2 lost, "earnedStars": 0-3, "ownUnitsDied": n}. Loot is the route's to add.
// Round 0 (the start, and the placement's answer) has one tick. A fight round's ranged attacks make its
// first tick, when there are any; then each tick moves every walking unit one hex (a step onto an
// enemy is a melee exchange, each half's "a" the damage that side dealt; both halves of a shot carry
// its damage); a round with neither has one tick of the unchanged level.
class CampaignSim {
public:
    enum class FightStatus : int32_t { RUNNING = 0, WON = 1, LOST = 2 };
    enum class Phase { PLACEMENT, FIGHT, OVER };

    struct Tile {
        HexTerrain terrain = HexTerrain::LAND;
        HexHumidity humidity = HexHumidity::PLAIN;
        bool forest = false;
    };

    // A unit or a city of the level. A city (type CITY) claims its fields; its hit points are a city's.
    struct Entity {
        int64_t id = 0;
        int64_t owner = -1;  // player id; -1 = pirates
        PlayerEntityType type = PlayerEntityType::SPEARMAN;
        int32_t level = 0;
        int32_t hp = 0;  // current hit points; 0 at the start: full
        Int2D hex;
        float facing = 0;           // degrees
        int32_t wallLevel = 0;      // cities only
        std::string name;           // cities only
        std::vector<Int2D> claims;  // cities only: the fields it claims, its own hex included
    };

    struct Row {
        PlayerEntityType type = PlayerEntityType::SPEARMAN;
        int32_t count = 0;
        int32_t level = 0;
    };

    struct SpawnPlace {
        Int2D hex;
        float facing = 0;  // degrees
    };

    // What the level document sets. A level without spawn places has no placement phase.
    struct Level {
        std::map<Int2D, Tile> tiles;  // the playable hexes
        std::vector<Entity> entities;
        std::vector<SpawnPlace> spawnPlaces;
        std::vector<Row> rows;  // maxUnitCounts
        int32_t maxUnitCount = 0;
        int32_t maxTurnsForStar = 0;
        std::vector<std::vector<int64_t>> killTargets;
        int64_t firstPlacedId = 900'000;  // ids of the placed units count up from here
    };

    // A level from the forms the client reads: the level details ({"tiles": {"x-y": HexTile, ...},
    // "allowedSpawnPlaces": [{"Item1": "x-y", "Item2": facing}, ...] or null, "killTargets": [[id, ...],
    // ...]}), the entities of its start as tagged entity records (as in a round's ticks: "$type", "i",
    // "p", "t", "o", "l", "h", "pR", and a city's "cF", "wL", "name"; "h" absent or 0: full health) and
    // the configuration's entry of the level (rows, unit total, maxTurnsForStar). Tiles with "fR" below
    // 0 shape the terrain only: units neither stand nor fight on them. None, with the reason in *error,
    // for anything malformed.
    static std::optional<Level> readLevel(const nlohmann::json& details, const nlohmann::json& entities,
                                          const ConfigManager::CampaignLevel& config, std::string* error);

    struct Answer {
        int status = 200;
        std::string body;  // the round record, or the reason of a refusal
    };

    // ConfigManager::LookupError for an entity whose type or level the rules do not hold.
    CampaignSim(std::shared_ptr<const ConfigManager::Tables> rules, Level level, int64_t playerId);

    // Round 0: the level as it starts, one tick.
    nlohmann::json startRound() const;
    // "v1/spawnCampaignUnits": places the army; the answer is round 0 again, with the army.
    Answer spawnUnits(const std::string& body);
    // "roundCampaignLevel": plays one round with the given orders.
    Answer playRound(const std::string& body);

    // ---- the state, for the route and the tests
    Phase phase() const { return currentPhase; }
    FightStatus status() const { return fightStatus; }
    int32_t round() const { return roundNumber; }
    int32_t ownUnitsDied() const { return diedOwn; }
    const std::vector<Entity>& entities() const { return now; }
    const Entity* entity(int64_t id) const;
    // The orders that go on into the next round (the rest of a MOVE the unit could not walk).
    const std::vector<UnitCommand>& standingOrders() const { return standing; }
    const Level& level() const { return lvl; }

    // The damage of a fight as the preview forecasts it, on the current state: (dealt, taken). A ranged
    // attack takes nothing back.
    std::pair<int32_t, int32_t> fightTotals(const Entity& attacker, Int2D attackedHex, bool ranged) const;

private:
    struct Refusal {
        int status;
        std::string why;
    };
    class LevelMap;
    class LevelWorld;

    const ConfigManager::PlayerEntitySeriesConfig& series(const Entity& e) const;
    int32_t maxHp(const Entity& e) const;
    bool isMilitary(const Entity& e) const;
    bool isCity(const Entity& e) const { return e.type == PlayerEntityType::CITY; }
    // The first military entity on the hex in the entities' hierarchy (a city before units).
    const Entity* firstMilitaryAt(Int2D hex, bool unitsOnly = false) const;
    std::vector<const Entity*> entitiesAt(Int2D hex) const;
    Entity* find(int64_t id);
    bool canStandOn(const Entity& e, Int2D hex) const;

    std::vector<UnitCommand> readOrders(const std::string& body) const;  // throws Refusal
    void checkOrders(const std::vector<UnitCommand>& orders) const;      // throws Refusal

    nlohmann::json entityJson(const Entity& e) const;
    nlohmann::json tickEntities() const;
    nlohmann::json tickClaims() const;
    nlohmann::json roundRecord(const nlohmann::json& activity) const;
    void judge();

    std::shared_ptr<const ConfigManager::Tables> rules;
    Level lvl;
    int64_t me;
    std::vector<Entity> now;
    std::vector<UnitCommand> standing;
    Phase currentPhase;
    FightStatus fightStatus = FightStatus::RUNNING;
    int32_t roundNumber = 0;
    int32_t diedOwn = 0;
    int32_t earnedStars = 0;
};

}  // namespace testserver
