#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/net/GameServerInstance.h"

// The small answers of a world load, each a record beside its reader. A reader checks kinds and ranges
// and converts once; on a misfit it returns nothing and puts the reason, naming the route and the key,
// into `error`. Past a reader the load trusts the record. Pure functions, callable from any thread.
namespace worldstate {

// "open/ping": {"serverStatus": int, "nextroundat": Unix ms}. A status this client does not name is
// kept as it came: it only matters whether it is ROUND_CALCULATION.
struct PingAnswer {
    GameServerStatus serverStatus = GameServerStatus::STARTING;
    int64_t nextroundat = 0;
};
std::optional<PingAnswer> readPing(const nlohmann::json& answer, std::string* error);

// "getWorldDetails": {"worldid", "timestamp" (server Unix ms), "minPointFractionToBeAttackable",
// "endgameroundshold", "nextroundat", "currentround", "mapsize", "lastServerRound"}. The map's side
// is 1..32767, since tile positions travel as int16.
struct WorldDetails {
    int32_t worldid = 0;
    int64_t timestamp = 0;
    float minPointFractionToBeAttackable = 0;
    int32_t endgameroundshold = 0;
    int64_t nextroundat = 0;
    int32_t currentround = 0;
    int32_t mapsize = 0;
    int32_t lastServerRound = 0;
};
std::optional<WorldDetails> readWorldDetails(const nlohmann::json& answer, std::string* error);

// "open/getSpawnStatus": {"result": a RemotePlayerState value, "respawnCounter": int}.
struct SpawnStatus {
    RemotePlayerState result = RemotePlayerState::NOTSPAWNED;
    int32_t respawnCounter = 0;
};
std::optional<SpawnStatus> readSpawnStatus(const nlohmann::json& answer, std::string* error);

// "getConfigFileHash": {"Item1": int hash}.
std::optional<int32_t> readConfigHash(const nlohmann::json& answer, std::string* error);

// "getPlayerSpecificInformation": [{"Item1": round, "Item2": tick count}, ...]; a round twice or a
// negative tick count is a misfit.
std::optional<std::map<int32_t, int32_t>> readTicksPerRound(const nlohmann::json& answer, std::string* error);

// "getSettings": my per-world remote settings as the settings store takes them: no text or the empty
// text is the empty object, anything else must be one JSON object (valid UTF-8 throughout).
std::optional<nlohmann::json> readRemoteSettingsText(std::string_view text, std::string* error);

}  // namespace worldstate
