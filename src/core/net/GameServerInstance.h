#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"

// The state of a world server, as the world list and the world load report it.
enum class GameServerStatus : int32_t {
    STARTING = 0,
    ROUND_CALCULATION = 1,
    ERROR_MODE = 2,
    NORMAL = 3,
    FINISHED = 4,
    STARTUPERROR = 5,
    AFTERROUNDCOMPUTATION = 6,
    PLANNED = 7,
};

// The player's standing in a world.
enum class RemotePlayerState : int32_t {
    NOTSPAWNED = 0,
    SPAWNEDANDALIVE = 1,
    DEFEAT = 2,
    SELECTINGSPAWNPOINT = 3
};

// The record of one world as the main server lists it, with the tests of its state, its round schedule
// and the world list's order. The request layer keeps the one being played to reach its server.
struct GameServerInstance {
    using Region = ServerRegion;
    enum class GameServerType : int32_t { HARDCORE = 0, CASUAL = 1, SPEED = 2 };

    int32_t id = 0;
    int64_t startedAt = 0;  // Unix ms; in the future for a planned world
    std::string ip;         // the world server's address
    std::string name;
    std::string roundTimer;  // "second minute hour,hour,...", hours in UTC
    int32_t round = 0;
    int32_t freeSpawnPlaces = 0;
    int32_t emergencyDataClearCounter = 0;
    int32_t port = 0;      // HTTPS port of the world server's API
    int32_t chatPort = 0;  // TCP port of the world's chat channel
    float serverSpeedMultiplikator = 1.f;
    GameServerStatus serverState = GameServerStatus::STARTING;
    Region region = Region::NONE;
    GameServerType gameServerType = GameServerType::HARDCORE;
    RemotePlayerState joinStatus = RemotePlayerState::NOTSPAWNED;

    // STARTING or STARTUPERROR.
    bool isInMaintenance() const;
    // Utils::Now() < startedAt.
    bool isPlanned() const;
    // The player has a standing here: anything but NOTSPAWNED.
    bool isJoined() const;
    // Not in maintenance, not planned, and a free place or a standing of the player.
    bool isJoinable() const;
    // (hour, minute) in UTC for each hour of roundTimer, in text order. A text that does not read
    // as three blank-separated parts with a minute 0..59 and hours 0..23 is reported once and
    // gives nothing.
    std::optional<std::vector<std::pair<int32_t, int32_t>>> roundTimes_utc0() const;
    // The world list's order: planned worlds first, then worlds the player joined, then the newest
    // start first. Negative when this one comes before other, 0 for equal standing.
    int CompareTo(const GameServerInstance& other) const;

    // The record from a JSON object; nothing, with the reason in *error, when it does not fit.
    static std::optional<GameServerInstance> fromJson(const nlohmann::json& j, std::string* error = nullptr);
};

namespace jsonread {
// The world record's fields by their names; a missing field keeps its default.
void read(const json& j, GameServerInstance& out, const Path& p);
}  // namespace jsonread
