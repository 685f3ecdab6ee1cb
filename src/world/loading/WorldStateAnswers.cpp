/*
 * Turns the raw JSON answers of a world load into checked records. The readers of server records
 * run their body inside readOrFail, and the small helpers below throw a Misfit at the first
 * missing key, wrong kind or value out of range; at that edge it becomes an empty optional and an
 * error text. A caller therefore gets a complete record or none, never a half-filled one. The
 * settings reader works on text instead and catches the parser's own exception.
 */
#include "world/loading/WorldStateAnswers.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace worldstate {

namespace {

using json = nlohmann::json;

constexpr int32_t MAX_MAP_SIZE = std::numeric_limits<int16_t>::max();  // tile positions travel as int16

// A misfit found deep in a reader; caught at the reader's edge and turned into its error text.
struct Misfit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Only Misfit is caught here; any other exception passes through to the caller. On success the
// error string is left untouched, so a caller that reuses one string must test the optional, not
// the text.
template <class Read>
auto readOrFail(std::string* error, Read&& read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const Misfit& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// The returned reference points into obj, which has to outlive it. Without the object check an
// array would be reported as a missing key, because find on a non-object just returns end().
const json& member(const json& obj, const char* key, const char* route) {
    if (!obj.is_object()) throw Misfit(std::string(route) + ": the answer is not a JSON object");
    auto it = obj.find(key);
    if (it == obj.end()) throw Misfit(std::string(route) + ": \"" + key + "\" is missing");
    return *it;
}

int64_t readInt64(const json& obj, const char* key, const char* route) {
    const json& v = member(obj, key, route);
    // The parser stores non-negative integers as unsigned and negative ones as signed, so both
    // kinds are handled. 9223372036854775808 is one above the int64 maximum and falls through to
    // the throw, as does 5.0, which is a floating-point value.
    if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
        return static_cast<int64_t>(v.get<uint64_t>());
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
    throw Misfit(std::string(route) + ": \"" + key + "\" is not a 64-bit integer");
}

int32_t readInt32(const json& obj, const char* key, const char* route) {
    const int64_t v = readInt64(obj, key, route);
    // Checked before the cast: 2147483648 passes readInt64 but would not survive the narrowing
    // unchanged.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw Misfit(std::string(route) + ": \"" + key + "\" is not a 32-bit integer");
    return static_cast<int32_t>(v);
}

float readFloat(const json& obj, const char* key, const char* route) {
    const json& v = member(obj, key, route);
    if (!v.is_number()) throw Misfit(std::string(route) + ": \"" + key + "\" is not a number");
    const double d = v.get<double>();
    // Written as a negated comparison so that NaN fails too. A value such as 1e39 fits a double
    // but not a float and is refused here.
    if (!(std::abs(d) <= std::numeric_limits<float>::max()))
        throw Misfit(std::string(route) + ": \"" + key + "\" is out of range");
    return static_cast<float>(d);
}

}  // namespace

std::optional<PingAnswer> readPing(const json& answer, std::string* error) {
    return readOrFail(error, [&] {
        constexpr const char* route = "open/ping";
        PingAnswer ping;
        ping.serverStatus = static_cast<GameServerStatus>(readInt32(answer, "serverStatus", route));
        ping.nextroundat = readInt64(answer, "nextroundat", route);
        return ping;
    });
}

std::optional<WorldDetails> readWorldDetails(const json& answer, std::string* error) {
    return readOrFail(error, [&] {
        constexpr const char* route = "getWorldDetails";
        WorldDetails d;
        d.worldid = readInt32(answer, "worldid", route);
        d.minPointFractionToBeAttackable = readFloat(answer, "minPointFractionToBeAttackable", route);
        d.endgameroundshold = readInt32(answer, "endgameroundshold", route);
        d.nextroundat = readInt64(answer, "nextroundat", route);
        d.currentround = readInt32(answer, "currentround", route);
        d.mapsize = readInt32(answer, "mapsize", route);
        if (d.mapsize <= 0 || d.mapsize > MAX_MAP_SIZE)
            throw Misfit(std::string(route) + ": \"mapsize\" " + std::to_string(d.mapsize) +
                         " is no map size");
        d.lastServerRound = readInt32(answer, "lastServerRound", route);
        d.timestamp = readInt64(answer, "timestamp", route);
        return d;
    });
}

std::optional<SpawnStatus> readSpawnStatus(const json& answer, std::string* error) {
    return readOrFail(error, [&] {
        constexpr const char* route = "open/getSpawnStatus";
        using RemotePlayerState = ::RemotePlayerState;
        SpawnStatus status;
        const int32_t result = readInt32(answer, "result", route);
        // The upper bound is the greatest value accepted, so a player state added above it is
        // refused until this bound moves.
        if (result < 0 || result > static_cast<int32_t>(RemotePlayerState::SELECTINGSPAWNPOINT))
            throw Misfit(std::string(route) + ": \"result\" " + std::to_string(result) +
                         " is no player state");
        status.result = static_cast<RemotePlayerState>(result);
        status.respawnCounter = readInt32(answer, "respawnCounter", route);
        return status;
    });
}

std::optional<int32_t> readConfigHash(const json& answer, std::string* error) {
    return readOrFail(error, [&] { return readInt32(answer, "Item1", "getConfigFileHash"); });
}

std::optional<std::map<int32_t, int32_t>> readTicksPerRound(const json& answer, std::string* error) {
    return readOrFail(error, [&] {
        const std::string route = "getPlayerSpecificInformation";
        if (!answer.is_array()) throw Misfit(route + ": the answer is not a JSON array");
        // The sorted order matters: mergeTileDelta uses a round's position in this map as its
        // index, so with rounds 3, 5 and 8 known, round 5 has index 1. An empty array gives an
        // empty map.
        std::map<int32_t, int32_t> ticksperRound;
        for (const json& entry : answer) {
            const int32_t round = readInt32(entry, "Item1", route.c_str());
            const int32_t ticks = readInt32(entry, "Item2", route.c_str());
            if (ticks < 0) throw Misfit(route + ": a negative tick count");
            // emplace keeps the first entry and returns false for a repeated round, which would
            // otherwise hide the second tick count.
            if (!ticksperRound.emplace(round, ticks).second)
                throw Misfit(route + ": the round " + std::to_string(round) + " twice");
        }
        return ticksperRound;
    });
}

std::optional<json> readRemoteSettingsText(std::string_view text, std::string* error) {
    // Answered before parsing, since the parser throws on empty input.
    if (text.empty()) return json::object();
    json parsed;
    try {
        parsed = json::parse(text);
    } catch (const json::exception& e) {
        // The parser's message can quote part of the text, so the load scrubs this error before
        // reporting it.
        if (error) *error = std::string("getSettings: the settings text does not read: ") + e.what();
        return std::nullopt;
    }
    // Valid JSON is not enough: null or an array parses but is refused here.
    if (!parsed.is_object()) {
        if (error)
            *error =
                std::string("getSettings: the settings text is ") + parsed.type_name() + ", not an object";
        return std::nullopt;
    }
    return parsed;
}

}  // namespace worldstate
