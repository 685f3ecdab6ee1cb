/*
 * Answers what state a world is in, when its rounds come and where it sorts in a list, all from
 * fields filled out of JSON. fromJson enters through jsonread::read and turns a read error into an
 * empty result with a message. The state questions build on each other: isJoinable combines
 * maintenance, planning and joining, and CompareTo ranks by planning and joining before start
 * time. roundTimes_utc0 parses its text on each call and reports text it cannot read.
 */
#include "core/net/GameServerInstance.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "core/net/MyTaskManager.h"

namespace {

using GSI = GameServerInstance;

// A whole decimal number in [lo, hi], nothing else.
std::optional<int32_t> readBounded(std::string_view text, int32_t lo, int32_t hi) {
    int32_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The ptr check refuses trailing text: "5a" stops at the a. "07" reads as 7, and 24 fails
    // against an upper bound of 23.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// Keeps empty parts, so two spaces in a row yield an extra part. The views point into `text`,
// which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (;;) {
        size_t end = text.find(separator, begin);
        parts.push_back(
            text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) return parts;
        begin = end + 1;
    }
}

}  // namespace

bool GSI::isInMaintenance() const {
    return serverState == GameServerStatus::STARTING || serverState == GameServerStatus::STARTUPERROR;
}

bool GSI::isPlanned() const {
    return Utils::Now() < startedAt;
}

bool GSI::isJoined() const {
    return joinStatus != RemotePlayerState::NOTSPAWNED;
}

bool GSI::isJoinable() const {
    // A player who has already joined needs no free place.
    return !isInMaintenance() && !isPlanned() && (freeSpawnPlaces > 0 || isJoined());
}

std::optional<std::vector<std::pair<int32_t, int32_t>>> GSI::roundTimes_utc0() const {
    // "<second> <minute> <hour>,<hour>,...": the seconds are not shown anywhere, so they are not read.
    const auto parts = split(roundTimer, ' ');
    std::optional<int32_t> minute;
    std::vector<std::pair<int32_t, int32_t>> times;
    // The size check comes first, so parts[1] is read only when it exists.
    bool ok = parts.size() == 3 && (minute = readBounded(parts[1], 0, 59));
    if (ok) {
        // "0 30 6,18" gives {6, 30} and {18, 30}, in the order written. One bad or empty hour
        // discards the whole list.
        for (std::string_view hourText : split(parts[2], ',')) {
            auto hour = readBounded(hourText, 0, 23);
            if (!hour) {
                ok = false;
                break;
            }
            times.emplace_back(*hour, *minute);
        }
    }
    if (!ok) {
        MyTaskManager::reportException(std::runtime_error(
            "world " + std::to_string(id) + ": round timer does not read: '" + roundTimer + "'"));
        return std::nullopt;
    }
    return times;
}

int GSI::CompareTo(const GameServerInstance& other) const {
    const bool planned = isPlanned(), otherPlanned = other.isPlanned();
    // Negative sorts this world first: planned before running, then joined before not joined, then
    // the later start.
    if (planned != otherPlanned) return planned ? -1 : 1;
    const bool joined = isJoined(), otherJoined = other.isJoined();
    if (joined != otherJoined) return joined ? -1 : 1;
    if (startedAt != other.startedAt) return startedAt > other.startedAt ? -1 : 1;
    return 0;
}

std::optional<GSI> GSI::fromJson(const nlohmann::json& j, std::string* error) {
    try {
        GameServerInstance out;
        jsonread::read(jsonread::requireObject(j, {}), out, {});
        return out;
    } catch (const jsonread::ReadError& e) {
        // On success `error` is left untouched; it may be null.
        if (error) *error = std::string("world record: ") + e.what();
        return std::nullopt;
    }
}

namespace jsonread {

void read(const json& j, GameServerInstance& out, const Path& p) {
    // Resetting first keeps values of an earlier read out of a reused object, also when the early
    // return below is taken.
    out = {};
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "id", out.id, p);
    field(*o, "startedAt", out.startedAt, p);
    field(*o, "ip", out.ip, p);
    field(*o, "name", out.name, p);
    field(*o, "roundTimer", out.roundTimer, p);
    field(*o, "round", out.round, p);
    field(*o, "freeSpawnPlaces", out.freeSpawnPlaces, p);
    field(*o, "emergencyDataClearCounter", out.emergencyDataClearCounter, p);
    field(*o, "port", out.port, p);
    field(*o, "chatPort", out.chatPort, p);
    field(*o, "serverSpeedMultiplikator", out.serverSpeedMultiplikator, p);
    field(*o, "serverState", out.serverState, p);
    field(*o, "region", out.region, p);
    field(*o, "gameServerType", out.gameServerType, p);
    field(*o, "joinStatus", out.joinStatus, p);
}

}  // namespace jsonread
