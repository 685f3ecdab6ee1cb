#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/geometry/MyHashMap.h"
#include "world/model/InventoryManager.h"
#include "world/model/Player.h"
#include "world/model/PlayerStatistic.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"

// My own player record: everything only I see (cities with their economy, items, chests, flags,
// research, explorers, season pass, statistics). The world server tags it "YOU".
class LocalMe : public Player {
public:
    using PlayerResources = ::PlayerResources;
    // (in use, owned) per flag type and level.
    using FlagCounts = std::vector<std::vector<std::pair<int32_t, int32_t>>>;
    // Reward multiplier base, last claimed level of the free track, pass points, last claimed level of
    // the paid track, round in which the season ends.
    using Pass = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;

    LocalMe() = default;

    // Besides the fields by name: "chestmatrix" (three-dimensional) becomes chests, chests[k] being the
    // sum of chestmatrix[i][j][k] over every i and every j below the length of chestmatrix[0]; the
    // length of chests is that of chestmatrix[0][0], and a shorter row or cell fails the read (a null
    // matrix leaves chests none). "cities" become realtimeCities by their id (empty when absent; an id
    // twice fails).
    void readFields(const nlohmann::json& obj, const jsonread::Path& p) override;

    int64_t chatBlockedUntil = 0;  // Unix ms
    FlagCounts flags;
    std::string invitationCode;
    std::vector<int64_t> notConquerablePlayers;
    int32_t rank_points = 0;  // my cities' points plus those of every research level I hold
    std::vector<int32_t> campaign;
    PlayerResources playerResources;
    float passBuildingSpeed = 0;
    Pass pass{};
    PlayerStatistic statistic;
    std::optional<std::vector<int32_t>> chests;                           // unopened chests per tier
    std::vector<InventoryManager::Tuppes> tuppi;                          // my explorers
    std::vector<std::vector<int32_t>> items;                              // [series id][level] = count owned
    std::vector<std::pair<int32_t, PlayerEntityType>> lootedPirateBases;  // not yet shown by the event bar
    int32_t pirateRelation = 0;                                           // 0 to 100
    Int2D capitalPosition;
    MyHashMap<int64_t, RealtimeCity> realtimeCities;  // by city id
    std::vector<int32_t> scienceLevel;                // per research id; -1 not researched
    int32_t usedArmysize = 0;
    int32_t usedWarlords = 0;
    int32_t usedSettlersize = 0;
    std::vector<int32_t> queststages;
    // (research id, finish Unix ms, level), queue order.
    std::vector<std::tuple<int32_t, int64_t, int32_t>> runningResearch;
};
