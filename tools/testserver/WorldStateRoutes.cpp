/*
 * Answers the world server's HTTP routes from one generated world and lets a test change that
 * world between requests. The handlers registered by install and the public setters work on one
 * shared State under its mutex, so a change shows in the next answer. A typical handler checks the
 * body's shape (400), takes the lock, resolves the caller (401), applies the game rules (429) and
 * then reads or writes State. Spawning runs through three routes in order: getSpawnArea sets the
 * selecting standing, chooseSpawnTile demands it and records the capital, and clearDeath takes a
 * defeated player back to not spawned.
 */
#include "testserver/WorldStateRoutes.h"

#include "testserver/Base64Url.h"
#include "testserver/ChunkActivity.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef TESTSERVER_DATA_DIR
// Fallback for a build that does not define the folder; being relative, it resolves against the
// working directory of the process.
#define TESTSERVER_DATA_DIR "tests/data"
#endif

namespace testserver {

namespace {

using json = nlohmann::json;

constexpr const char* TEXT = "text/plain; charset=utf-8";
constexpr float MIN_POINT_FRACTION = 0.25f;
// With round 12 as the current one, getWorldDetails reports 52 as the last; since it is added to
// the current round, the end moves on with every advanceRound.
constexpr int32_t ROUNDS_UNTIL_THE_END = 40;  // the world's last round lies this far after the current one

Reply badRequest(const std::string& what) {
    return Reply{400, what, TEXT};
}

Reply ok(const json& body) {
    return Reply{200, body.dump()};
}

// The "Item1" of a POST body, or a discarded value.
json item1(const RecordedRequest& r) {
    // Parsing without exceptions turns malformed text into a discarded value, which fails
    // is_object below. The discarded result in turn fails the callers' is_string and
    // is_number_integer tests, so one type check covers a wrong method, bad JSON, a missing key
    // and a wrong type.
    const auto body = json::parse(r.body, nullptr, false);
    if (r.method != "POST" || !body.is_object() || !body.contains("Item1"))
        return json(json::value_t::discarded);
    return body["Item1"];
}

// The "sub" claim of a compact token, unchecked; none when the token does not read.
std::optional<int64_t> unverifiedSubject(std::string_view token) {
    const size_t a = token.find('.');
    // A missing first dot is carried over as npos, so the single test below covers tokens with no
    // dot and with one. For "aa.bbb.c" the dots are at 2 and 6, and the payload is the three
    // characters from 3.
    const size_t b = a == std::string_view::npos ? a : token.find('.', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    const auto decoded = base64UrlDecode(token.substr(a + 1, b - a - 1));
    if (!decoded) return std::nullopt;
    const std::string& payload = *decoded;
    const json claims = json::parse(payload, nullptr, false);
    if (!claims.is_object() || !claims.contains("sub")) return std::nullopt;
    const json& sub = claims["sub"];
    // The claim may be a JSON number or a decimal string; both give the same id.
    if (sub.is_number_integer()) return sub.get<int64_t>();
    if (!sub.is_string()) return std::nullopt;
    const auto& text = sub.get_ref<const std::string&>();
    int64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The number must use up the whole string: "12" is an id, "12a" is none.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

// The gem prices of the document's civilisations by id; empty when it has none that read.
std::vector<int32_t> civPricesOf(const std::string& document) {
    const json doc = json::parse(document, nullptr, false);
    std::vector<int32_t> prices;
    if (!doc.is_object() || !doc.contains("civs") || !doc["civs"].is_array()) return prices;
    // An entry without an integer gemPrice still gets a 0, because the position in the vector is
    // the civilisation's id and skipping one would shift those after it. Prices 0, missing and 500
    // give {0, 0, 500}; chooseSpawnTile treats a 0 as free.
    for (const auto& civ : doc["civs"])
        prices.push_back(civ.is_object() && civ.contains("gemPrice") && civ["gemPrice"].is_number_integer()
                             ? civ["gemPrice"].get<int32_t>()
                             : 0);
    return prices;
}

// Reads "x-y" into two numbers, both of which must fill their side of the dash completely. It
// checks the form and not the map's bounds, which are left to chooseSpawnTile.
std::optional<std::pair<int32_t, int32_t>> hexOf(const json& text) {
    if (!text.is_string()) return std::nullopt;
    const auto& t = text.get_ref<const std::string&>();
    // The search starts at index 1 so that a leading minus belongs to x: "-1-5" splits at index 2
    // into -1 and 5. An empty text finds no dash and gives none.
    const size_t dash = t.find('-', 1);
    if (dash == std::string::npos) return std::nullopt;
    int32_t x = 0, y = 0;
    auto a = std::from_chars(t.data(), t.data() + dash, x);
    auto b = std::from_chars(t.data() + dash + 1, t.data() + t.size(), y);
    if (a.ec != std::errc() || a.ptr != t.data() + dash || b.ec != std::errc() ||
        b.ptr != t.data() + t.size())
        return std::nullopt;
    return std::pair{x, y};
}

// Entity type that makes getMinimapEntities count the entity's owner as the owner of its hex too.
constexpr int32_t CITY_TYPE = 17;

}  // namespace

int64_t WorldStateRoutes::State::now() const {
    // The clock runs while the caller holds the world's mutex, which is not recursive, so a clock
    // that calls back into a locking method of WorldStateRoutes would deadlock. The same holds for
    // verifyToken and ownsCiv.
    if (settings.clock) return settings.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t WorldStateRoutes::State::nextRound() const {
    // A fixed time stays in force until setNextRoundAt changes it; advanceRound does not move it.
    if (nextRoundAt) return *nextRoundAt;
    // Integer division drops the part of the hour already gone, and the added 1 goes to the next
    // full hour. At 5,000,000 ms the result is 7,200,000; exactly on an hour, at 7,200,000, it is
    // the following one, 10,800,000.
    return (now() / ROUND_LENGTH_MS + 1) * ROUND_LENGTH_MS;
}

const ChunkActivity& WorldStateRoutes::State::activityOf(int64_t playerId) {
    // The lookup inserts an empty pointer for a new player, which the next line fills. The entry
    // lives until addStandingEntity or advanceRound clears the map, so the returned reference may
    // be used only while the mutex stays held.
    auto& activity = activities[playerId];
    if (!activity) activity = std::make_unique<ChunkActivity>(world, playerId, standingEntities);
    return *activity;
}

std::optional<int64_t> WorldStateRoutes::State::caller(const RecordedRequest& r) const {
    const auto token = r.bearerToken();
    // With a verifier set its answer is final: a missing or refused token gives none and never
    // falls through to the default player.
    if (settings.verifyToken) {
        if (!token) return std::nullopt;
        return settings.verifyToken(*token);
    }
    // Without a verifier there is always a caller: a token whose subject cannot be read is treated
    // like no token and means the recipe's default player, so the routes do not answer 401 in this
    // mode.
    if (token)
        if (auto id = unverifiedSubject(*token)) return id;
    return world.recipe().defaultPlayerId;
}

WorldStateRoutes::WorldStateRoutes(WorldRecipe recipe, std::string configDocument, Settings settings)
    : state(std::make_shared<State>(recipe)) {
    // The hash and the prices are taken from the document before it is moved into the state; after
    // the move its text could no longer be relied on.
    state->configHash = hashOf(configDocument);
    state->civPrices = civPricesOf(configDocument);
    state->config = std::move(configDocument);
    state->settings = std::move(settings);
    state->clans = std::make_shared<ClanTable>(state->world.generatedAlliances(), WorldGenerator::OWN_POINTS);
}

std::string WorldStateRoutes::fixtureConfigDocument() {
    const std::string path = std::string(TESTSERVER_DATA_DIR) + "/worldconfig/worldconfig.json";
    // Binary mode keeps the line ends as they are in the file, so the served text and its hash do
    // not depend on the platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("test server: cannot read the configuration document " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int32_t WorldStateRoutes::hashOf(std::string_view text) {
    // Unsigned arithmetic wraps modulo 2^32, as the hash needs, and reading each char as unsigned
    // keeps bytes from 0x80 up from being sign-extended. An empty text gives the start value,
    // -2128831035 once signed.
    uint32_t h = 2'166'136'261u;
    for (unsigned char c : text) h = (h ^ c) * 16'777'619u;
    return static_cast<int32_t>(h);
}

json WorldStateRoutes::instanceRecord(const std::string& ip, int port, int chatPort) const {
    std::lock_guard lock(state->mutex);
    const WorldRecipe& s = state->world.recipe();
    // The start time is derived by counting back one round length per round, so it agrees with the
    // current round: at round 5 the world started 18,000,000 ms before the clock's now. The round
    // and the state are those at the time of the call; a later advanceRound or setServerStatus
    // needs a new record.
    return {
        {"id", s.worldId},
        {"startedAt", state->now() - int64_t{state->world.currentRound()} * ROUND_LENGTH_MS},
        {"ip", ip},
        {"name", "Local world " + std::to_string(s.worldId)},
        {"roundTimer", "0 0 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23"},
        {"round", state->world.currentRound()},
        {"freeSpawnPlaces", 50},
        {"emergencyDataClearCounter", 0},
        {"port", port},
        {"chatPort", chatPort},
        {"serverSpeedMultiplikator", 1},
        {"serverState", state->serverStatus},
        {"region", 1},
        {"gameServerType", 0},
    };
}

void WorldStateRoutes::install(TestServer& server) const {
    // Each handler keeps its own copy of this shared pointer, so the state outlives the
    // WorldStateRoutes object while the server still holds the handlers.
    auto s = state;
    auto unauthorized = [] { return Reply{401, "token missing, invalid or expired", TEXT}; };

    server.handle("open/ping", [s](const RecordedRequest&) {
        std::lock_guard lock(s->mutex);
        return ok({{"serverStatus", s->serverStatus}, {"nextroundat", s->nextRound()}});
    });

    server.handle("getWorldDetails", [s, unauthorized](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        if (!s->caller(r)) return unauthorized();
        const int32_t round = s->world.currentRound();
        return ok({{"worldid", s->world.recipe().worldId},
                   {"timestamp", s->now()},
                   {"minPointFractionToBeAttackable", MIN_POINT_FRACTION},
                   {"endgameroundshold", 0},
                   {"nextroundat", s->nextRound()},
                   {"currentround", round},
                   {"mapsize", s->world.recipe().mapSize},
                   {"lastServerRound", round + ROUNDS_UNTIL_THE_END}});
    });

    // Open route: the player comes from the body and caller is not asked. A player without entries
    // is reported as spawned and alive with 0 respawns, and the lookups use find so that asking
    // adds nothing to the maps.
    server.handle("open/getSpawnStatus", [s](const RecordedRequest& r) {
        const json id = item1(r);
        if (!id.is_number_integer()) return badRequest("expected {\"Item1\": player id}");
        const auto player = id.get<int64_t>();
        std::lock_guard lock(s->mutex);
        const auto standing = s->standings.find(player);
        const auto respawns = s->respawnCounters.find(player);
        return ok({{"result", standing == s->standings.end() ? SPAWNEDANDALIVE : standing->second},
                   {"respawnCounter", respawns == s->respawnCounters.end() ? 0 : respawns->second}});
    });

    server.handle("getSpawnArea", [s, unauthorized](const RecordedRequest& r) {
        const json code = item1(r);
        if (!code.is_string()) return badRequest("expected {\"Item1\": friend code or \"\"}");
        std::lock_guard lock(s->mutex);
        const auto id = s->caller(r);
        if (!id) return unauthorized();
        // Set whatever the standing was before; chooseSpawnTile refuses callers that did not get
        // this standing here or through setStanding. The friend code is checked for being a string
        // and is otherwise not used.
        s->standings[*id] = SELECTINGSPAWNPOINT;
        return Reply{200, ""};
    });

    server.handle("getConfigFileHash", [s, unauthorized](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        if (!s->caller(r)) return unauthorized();
        // Hash and document are replaced together under the lock by setConfigDocument, so a hash
        // fetched here matches what getConfigFile serves until the next replacement.
        return ok({{"Item1", s->configHash}});
    });

    server.handle("getConfigFile", [s, unauthorized](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        if (!s->caller(r)) return unauthorized();
        return Reply{200, s->config};
    });

    server.handle("getChunkActivity", [s, unauthorized](const RecordedRequest& r) {
        const auto body = json::parse(r.body, nullptr, false);
        const bool shaped = r.method == "POST" && body.is_object() && body.contains("Item1") &&
                            body["Item1"].is_string() && body.contains("Item2") &&
                            body["Item2"].is_number_integer() && body.contains("Item3") &&
                            body["Item3"].is_number_integer();
        int32_t cx = 0, cy = 0;
        if (shaped) {
            const auto& text = body["Item1"].get_ref<const std::string&>();
            // As in hexOf, the search skips index 0 so that a negative x keeps its sign.
            const size_t dash = text.find('-', 1);
            auto a = std::from_chars(text.data(), text.data() + std::min(dash, text.size()), cx);
            // Without a dash there is no second number, so a failed result is made by hand and the
            // shared check below answers 400. The std::min above keeps the first parse inside the
            // text in that case.
            auto b = dash == std::string::npos
                         ? std::from_chars_result{text.data(), std::errc::invalid_argument}
                         : std::from_chars(text.data() + dash + 1, text.data() + text.size(), cy);
            if (a.ec != std::errc() || b.ec != std::errc() || b.ptr != text.data() + text.size())
                return badRequest("expected a chunk as \"x-y\"");
        } else {
            return badRequest("expected {\"Item1\": \"x-y\", \"Item2\": first round, \"Item3\": last round}");
        }
        const int32_t first = body["Item2"], last = body["Item3"];
        std::lock_guard lock(s->mutex);
        const auto id = s->caller(r);
        if (!id) return unauthorized();
        const ChunkActivity& activity = s->activityOf(*id);
        std::string text = activity.answer(cx, cy, first, last);
        switch (s->activityFault) {
            case ActivityFault::NONE:
                break;
            case ActivityFault::UNKNOWN_ROUND_LINE:
            case ActivityFault::OUTSIDE_SPAN_LINE: {
                // The unknown round lies 50 past the current one. The outside round is the one
                // before the span, or the one after it when the span starts at 1 or lower: asking
                // 5 to 7 gives 4, asking 1 to 3 also gives 4.
                const int32_t round = s->activityFault == ActivityFault::UNKNOWN_ROUND_LINE
                                          ? s->world.currentRound() + 50
                                          : (first > 1 ? first - 1 : last + 1);
                // A round beyond the current one has no activity to look up, so the current
                // round's content is borrowed and labelled with the other number. If the chunk has
                // none there, the line carries an empty object.
                auto wedge = activity.roundOfChunk(std::min(round, s->world.currentRound()), cx, cy);
                const std::string extra = ChunkActivity::line(cx, cy, round, wedge.value_or(json::object()));
                text = text.empty() ? extra : extra + "\n" + text;
                break;
            }
            case ActivityFault::SHORT_RECORD: {
                // Rounds without activity in this chunk are passed over; the first one found loses
                // the last element of each of its three tick arrays, and the search ends there.
                for (int32_t round = first; round <= last; ++round) {
                    auto wedge = activity.roundOfChunk(round, cx, cy);
                    if (!wedge) continue;
                    for (const char* key : {"entityticks", "actionticks", "claimedbyticks"})
                        (*wedge)[key].erase((*wedge)[key].size() - 1);
                    text = ChunkActivity::line(cx, cy, round, *wedge) + (text.empty() ? "" : "\n" + text);
                    break;
                }
                break;
            }
        }
        return Reply{200, text, TEXT};
    });

    server.handle("getAllPlayers", [s, unauthorized](const RecordedRequest& r) {
        // A unique_lock, because the lock must be released before the handler is done.
        std::unique_lock lock(s->mutex);
        const auto id = s->caller(r);
        if (!id) return unauthorized();
        const auto spawned = s->capitals.find(*id);
        json own = s->world.ownRecord(
            *id, s->now(), spawned == s->capitals.end() ? std::nullopt : std::optional(spawned->second));
        // A civilisation chosen at chooseSpawnTile replaces the one in the generated record.
        if (auto civ = s->civs.find(*id); civ != s->civs.end()) own["civ"] = civ->second;
        json players = json::array();
        // A generated player with the caller's id is left out, as the caller's own record is added
        // separately and the id would otherwise appear twice.
        for (const auto& p : s->world.otherPlayers())
            if (p["playerId"].get<int64_t>() != *id) players.push_back(p);
        // Both are copied while the lock is held, since setOwnRecordSource may replace the
        // function as soon as it is released.
        const auto source = s->ownRecordSource;
        const auto clans = s->clans;
        // The source may take locks of its own: it runs without the world's.
        lock.unlock();
        // Adoption comes before applyTo so that this first answer already shows the caller's
        // membership. The own record goes to the front and gets its clan data after the source has
        // run, like the other players.
        clans->adoptOwnPlayer(*id);
        players.insert(players.begin(), source ? source(std::move(own)) : std::move(own));
        for (auto& p : players) clans->applyTo(p);
        return ok(players);
    });

    server.handle("getAllClans", [s, unauthorized](const RecordedRequest& r) {
        std::unique_lock lock(s->mutex);
        const auto id = s->caller(r);
        if (!id) return unauthorized();
        // The table has its own lock (and tells the chat server): it is used without the world's.
        const auto clans = s->clans;
        lock.unlock();
        clans->adoptOwnPlayer(*id);
        return ok(clans->all());
    });

    server.handle("getPlayerSpecificInformation", [s, unauthorized](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        if (!s->caller(r)) return unauthorized();
        return ok(s->world.ticksPerRound());
    });

    server.handle("v1/getMiniMapTiles", [s, unauthorized](const RecordedRequest& r) {
        const json first = item1(r);
        if (!first.is_number_integer()) return badRequest("expected {\"Item1\": first round}");
        std::lock_guard lock(s->mutex);
        if (!s->caller(r)) return unauthorized();
        const auto from = first.get<int64_t>();
        // Clamps instead of narrowing, so an out-of-range round keeps its meaning of very early or
        // very late: 3,000,000,000 becomes INT32_MAX rather than a negative round.
        const int32_t round = from < INT32_MIN   ? INT32_MIN
                              : from > INT32_MAX ? INT32_MAX
                                                 : static_cast<int32_t>(from);
        return Reply{200, s->world.tileDelta(round), "application/octet-stream"};
    });

    server.handle("chooseSpawnTile", [s, unauthorized](const RecordedRequest& r) {
        const auto body = json::parse(r.body, nullptr, false);
        const auto hex = r.method == "POST" && body.is_object() && body.contains("Item1")
                             ? hexOf(body["Item1"])
                             : std::nullopt;
        if (!hex || !body.contains("Item2") || !body["Item2"].is_number_integer())
            return badRequest("expected {\"Item1\": \"x-y\", \"Item2\": civilisation}");
        const auto civ = body["Item2"].get<int64_t>();
        std::lock_guard lock(s->mutex);
        const auto id = s->caller(r);
        if (!id) return unauthorized();
        // A well-formed request that breaks a game rule gets 429 with the reason. All the rules
        // are checked before the first write, so a refusal leaves standing, capital and
        // civilisation as they were.
        auto refuse = [](const char* why) { return Reply{429, why, TEXT}; };
        const auto standing = s->standings.find(*id);
        if (standing == s->standings.end() || standing->second != SELECTINGSPAWNPOINT)
            return refuse("not choosing a spawn point");
        const auto [x, y] = *hex;
        const int32_t n = s->world.recipe().mapSize;
        // The bounds are tested first, so baseCode is asked only for hexes on the map. The low two
        // bits of its code must be 1 for LAND.
        if (x < 0 || y < 0 || x >= n || y >= n || (s->world.baseCode(x, y) & 3u) != 1u)
            return refuse("not a LAND hex of the map");
        const std::string text = body["Item1"].get<std::string>();
        const int32_t round = s->world.currentRound();
        const auto& ticks = s->world.rounds().back().ticks;
        // Ticks count from 0, so a round of 24 ticks ends at tick 23; a round without ticks uses
        // 0. The hex is thus judged by where entities stand at the end of the current round.
        const int32_t lastTick = ticks.empty() ? 0 : static_cast<int32_t>(ticks.size()) - 1;
        for (const auto& e : ChunkActivity(s->world, *id, s->standingEntities).entitiesAt(round, lastTick))
            if (e.value("p", "") == text) return refuse("the hex is taken");
        // Capitals chosen by others through this route are kept in the state, apart from the
        // entities, and need their own check. The caller's own earlier capital does not block the
        // choice.
        for (const auto& [player, capital] : s->capitals)
            if (player != *id && capital == *hex) return refuse("the hex is taken");
        // The range is checked on the 64-bit value before it is cast to an index. With prices {0,
        // 500}, civilisation 0 is free, 1 needs ownsCiv to agree, and 2 or -1 is unknown. Without
        // an ownsCiv function a priced one is refused.
        const bool known = civ >= 0 && static_cast<size_t>(civ) < s->civPrices.size();
        if (!known) return refuse("unknown civilisation");
        const bool free = s->civPrices[static_cast<size_t>(civ)] == 0;
        if (!free && !(s->settings.ownsCiv && s->settings.ownsCiv(*id, static_cast<int32_t>(civ))))
            return refuse("civilisation not owned");
        s->standings[*id] = SPAWNEDANDALIVE;
        s->capitals[*id] = *hex;
        s->civs[*id] = static_cast<int32_t>(civ);
        return Reply{200, ""};
    });

    server.handle("clearDeath", [s, unauthorized](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        const auto id = s->caller(r);
        if (!id) return unauthorized();
        const auto standing = s->standings.find(*id);
        if (standing == s->standings.end() || standing->second != DEFEAT)
            return Reply{429, "not defeated", TEXT};
        // The capital is dropped along with the standing, so the hex no longer counts as taken for
        // others. To spawn again the player has to go through getSpawnArea first.
        standing->second = NOTSPAWNED;
        s->capitals.erase(*id);
        return Reply{200, ""};
    });

    server.handle("getMinimapEntities", [s, unauthorized](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        const auto id = s->caller(r);
        if (!id) return unauthorized();
        // Collects one record per hex, so that an entity and a city or field on the same hex end
        // up in one entry. The map sorts by text, which puts "10-2" before "2-5" in the answer.
        std::map<std::string, json> byHex;
        auto at = [&byHex](const std::string& hex) -> json& {
            // try_emplace leaves an existing record alone; only a new hex gets the -1 defaults, so
            // later writes add to what earlier ones found.
            auto [it, fresh] = byHex.try_emplace(hex);
            if (fresh) it->second = {{"p", hex}, {"c", -1}, {"e", -1}, {"o", -1}};
            return it->second;
        };
        const int32_t round = s->world.currentRound();
        const auto& ticks = s->world.rounds().back().ticks;
        const int32_t lastTick = ticks.empty() ? 0 : static_cast<int32_t>(ticks.size()) - 1;
        for (const auto& e : ChunkActivity(s->world, *id, s->standingEntities).entitiesAt(round, lastTick)) {
            if (e.value("$type", "") == "R" || !e.contains("p")) continue;  // ruins belong to no one
            json& m = at(e["p"].get<std::string>());
            m["e"] = e.value("t", -1);
            m["o"] = e.value("o", int64_t{-1});
            if (m["e"] == CITY_TYPE) m["c"] = m["o"];
        }
        const auto spawned = s->capitals.find(*id);
        const json own = s->world.ownRecord(
            *id, s->now(), spawned == s->capitals.end() ? std::nullopt : std::optional(spawned->second));
        // Runs after the entities so that the caller's cities and their fields settle "c", while
        // "e" and "o" of an entity standing there are kept. The generated record has to carry
        // "cities", each with "p" and "cF".
        for (const auto& city : own["cities"]) {
            at(city["p"].get<std::string>())["c"] = *id;
            for (const auto& field : city["cF"]) at(field.get<std::string>())["c"] = *id;
        }
        json out = json::array();
        for (auto& [hex, m] : byHex) out.push_back(std::move(m));
        return ok(out);
    });

    server.handle("setFCMToken", [s, unauthorized](const RecordedRequest& r) {
        // The token is checked for its type and then dropped; no state changes.
        if (!item1(r).is_string()) return badRequest("expected {\"Item1\": token}");
        std::lock_guard lock(s->mutex);
        if (!s->caller(r)) return unauthorized();
        return Reply{200, ""};
    });
}

void WorldStateRoutes::setOwnRecordSource(std::function<json(json)> source) {
    std::lock_guard lock(state->mutex);
    state->ownRecordSource = std::move(source);
}

int64_t WorldStateRoutes::now() const {
    std::lock_guard lock(state->mutex);
    return state->now();
}

std::string WorldStateRoutes::configDocument() const {
    std::lock_guard lock(state->mutex);
    return state->config;
}

void WorldStateRoutes::setClock(std::function<int64_t()> clock) {
    std::lock_guard lock(state->mutex);
    state->settings.clock = std::move(clock);
}

void WorldStateRoutes::setVerifier(std::function<std::optional<int64_t>(std::string_view)> verifyToken) {
    std::lock_guard lock(state->mutex);
    state->settings.verifyToken = std::move(verifyToken);
}

void WorldStateRoutes::setCivOwnership(std::function<bool(int64_t, int32_t)> ownsCiv) {
    std::lock_guard lock(state->mutex);
    state->settings.ownsCiv = std::move(ownsCiv);
}

int32_t WorldStateRoutes::standing(int64_t playerId) const {
    std::lock_guard lock(state->mutex);
    const auto it = state->standings.find(playerId);
    return it == state->standings.end() ? SPAWNEDANDALIVE : it->second;
}

std::optional<std::pair<int32_t, int32_t>> WorldStateRoutes::spawnedAt(int64_t playerId) const {
    std::lock_guard lock(state->mutex);
    const auto it = state->capitals.find(playerId);
    return it == state->capitals.end() ? std::nullopt : std::optional(it->second);
}

std::vector<int32_t> WorldStateRoutes::civPrices() const {
    std::lock_guard lock(state->mutex);
    return state->civPrices;
}

void WorldStateRoutes::setActivityFault(ActivityFault fault) {
    std::lock_guard lock(state->mutex);
    state->activityFault = fault;
}

void WorldStateRoutes::addStandingEntity(nlohmann::json entity) {
    std::lock_guard lock(state->mutex);
    state->standingEntities.push_back(std::move(entity));
    // The kept activities were made without the new entity; clearing them makes activityOf build
    // them afresh on the next request.
    state->activities.clear();
}

void WorldStateRoutes::advanceRound() {
    std::lock_guard lock(state->mutex);
    state->world.addRound();
    // Kept activities belong to the world before the new round and are dropped under the same
    // lock, so no request can pair them with the advanced world.
    state->activities.clear();
}

void WorldStateRoutes::setServerStatus(int32_t status) {
    std::lock_guard lock(state->mutex);
    state->serverStatus = status;
}

void WorldStateRoutes::setNextRoundAt(std::optional<int64_t> unixMs) {
    std::lock_guard lock(state->mutex);
    state->nextRoundAt = unixMs;
}

void WorldStateRoutes::setStanding(int64_t playerId, int32_t standing) {
    std::lock_guard lock(state->mutex);
    state->standings[playerId] = standing;
}

void WorldStateRoutes::setRespawnCounter(int64_t playerId, int32_t counter) {
    std::lock_guard lock(state->mutex);
    state->respawnCounters[playerId] = counter;
}

void WorldStateRoutes::setConfigDocument(std::string text) {
    std::lock_guard lock(state->mutex);
    // Same order as in the constructor: hash and prices are derived first, then the text is moved.
    // One lock covers all three, so no request sees the new hash with the old document.
    state->configHash = hashOf(text);
    state->civPrices = civPricesOf(text);
    state->config = std::move(text);
}

int32_t WorldStateRoutes::currentRound() const {
    std::lock_guard lock(state->mutex);
    return state->world.currentRound();
}

int32_t WorldStateRoutes::configHash() const {
    std::lock_guard lock(state->mutex);
    return state->configHash;
}

const WorldRecipe& WorldStateRoutes::recipe() const {
    // The recipe never changes after construction.
    return state->world.recipe();
}

WorldGenerator WorldStateRoutes::world() const {
    std::lock_guard lock(state->mutex);
    // Copied under the lock, so the caller can read it at leisure; later rounds do not reach the
    // copy.
    return state->world;
}

}  // namespace testserver
