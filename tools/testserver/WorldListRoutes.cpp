/*
 * Serves the world list, finished-match and spawn routes of the local test servers from data that
 * is put in through the setters. Callers fill the shared State with addWorld, addFinishedWorld and
 * the like, while installMain and installWorld register handlers that read it at request time, so
 * worlds added after installation show up too. Join statuses and player records stay in
 * AccountRoutes, and State holds the rest under one mutex. The main-server handlers first identify
 * the caller, then check the body, then look up data.
 */
#include "testserver/WorldListRoutes.h"

#include <mutex>
#include <set>

namespace testserver {

namespace {

using json = nlohmann::json;
// Passed with the error replies; successful replies leave the type to Reply's default.
constexpr const char* TEXT = "text/plain; charset=utf-8";

Reply unauthorized() {
    return Reply{401, "token missing, invalid or expired", TEXT};
}
Reply badRequest(const std::string& what) {
    return Reply{400, what, TEXT};
}

// Gives the body as a JSON object, or a discarded value if the method is not POST, the text does
// not parse or the JSON is not an object. Parsing runs with exceptions off, so malformed input
// ends in a 400 from the handler instead of a throw.
json posted(const RecordedRequest& r) {
    auto body = json::parse(r.body, nullptr, false);
    if (r.method != "POST" || !body.is_object()) return json(json::value_t::discarded);
    return body;
}

// Tests for discarded first, so the result of posted() can be passed in unchecked. The contains()
// test must precede body[key], because a const json may not be indexed with a missing key.
bool intItem(const json& body, const char* key) {
    return !body.is_discarded() && body.contains(key) && body[key].is_number_integer();
}

}  // namespace

// Held by shared_ptr and copied into each handler, so it lives on after the WorldListRoutes object
// is gone. The AccountRoutes is only referenced and must outlive the handlers.
struct WorldListRoutes::State {
    explicit State(AccountRoutes& a) : accounts(a) {}
    AccountRoutes& accounts;
    std::string host;
    int port = 0;
    int chatPort = 0;
    std::mutex mutex;
    std::map<int32_t, json> worlds;
    json next = json::array();
    std::set<std::string> friendCodes;
    // One player's view of one ended world; statistics is keyed by the user id that
    // getMatchDetailsForUser takes as Item2.
    struct Finished {
        json entry;
        json details;
        std::map<int32_t, json> statistics;
    };
    std::map<int64_t, std::map<int32_t, Finished>> finished;  // by player, by world id
};

WorldListRoutes::WorldListRoutes(AccountRoutes& accounts, std::string worldHost, int worldPort, int chatPort)
    : state(std::make_shared<State>(accounts)) {
    state->host = std::move(worldHost);
    state->port = worldPort;
    state->chatPort = chatPort;
}

// Address fields already in the entry win over the constructor's defaults. They are filled in
// before the entry goes to the accounts, so both sides hold the same data. An entry with a known
// id replaces the old one, and one without an id is stored under 0.
void WorldListRoutes::addWorld(json world) {
    std::lock_guard lock(state->mutex);
    if (!world.contains("ip")) world["ip"] = state->host;
    if (!world.contains("port")) world["port"] = state->port;
    if (!world.contains("chatPort")) world["chatPort"] = state->chatPort;
    state->accounts.addWorld(world);
    const int32_t id = world.value("id", 0);
    state->worlds[id] = std::move(world);
}

void WorldListRoutes::setJoinStatus(int64_t playerId, int32_t worldId, int32_t status) {
    state->accounts.setJoinStatus(playerId, worldId, status);
}

void WorldListRoutes::setNextWorlds(json next) {
    std::lock_guard lock(state->mutex);
    state->next = std::move(next);
}

void WorldListRoutes::addFriendCode(std::string code) {
    std::lock_guard lock(state->mutex);
    state->friendCodes.insert(std::move(code));
}

void WorldListRoutes::addFinishedWorld(int64_t playerId, json historyEntry, json details,
                                       std::map<int32_t, json> statistics) {
    std::lock_guard lock(state->mutex);
    // Read before historyEntry is moved from below. Adding the same player and world again
    // replaces the earlier result.
    const int32_t id = historyEntry.value("serverID", 0);
    state->finished[playerId][id] = {std::move(historyEntry), std::move(details), std::move(statistics)};
}

// Takes no lock itself: addWorld and setNextWorlds each lock the mutex, which is not recursive, so
// holding it here would deadlock.
void WorldListRoutes::addSampleWorlds(int64_t now) {
    // Milliseconds, as are now and the start times.
    const int64_t day = 86'400'000;
    // The round follows from the age at three rounds a day: a world started 5 days ago is in round
    // 15, since 432,000,000 / 28,800,000 = 15. One that starts in the future gets round 0.
    auto world = [&](int32_t id, const char* name, int32_t region, int32_t type, int32_t serverState,
                     int64_t startedAt, int32_t free) {
        return json{{"id", id},
                    {"startedAt", startedAt},
                    {"name", name},
                    {"roundTimer", "0 30 8,14,20"},
                    {"round", startedAt < now ? static_cast<int32_t>((now - startedAt) / (day / 3)) : 0},
                    {"freeSpawnPlaces", free},
                    {"emergencyDataClearCounter", 0},
                    {"serverSpeedMultiplikator", 1.0},
                    {"serverState", serverState},
                    {"region", region},
                    {"gameServerType", type}};
    };
    addWorld(world(101, "Aurora", 1, 0, 3, now - 5 * day, 140));
    addWorld(world(102, "Borealis", 1, 0, 3, now - 20 * day, 0));
    addWorld(world(103, "Cinder", 1, 0, 7, now + 2 * day, 300));
    addWorld(world(104, "Drift", 1, 1, 3, now - 3 * day, 55));
    addWorld(world(105, "Ember", 1, 0, 5, now - 9 * day, 80));
    addWorld(world(106, "Frost", 1, 0, 0, now - 1 * day, 80));
    addWorld(world(201, "Gale", 0, 0, 3, now - 7 * day, 99));
    addWorld(world(301, "Harbor", 2, 0, 3, now - 2 * day, 250));
    setNextWorlds(json::array({{{"Item1", 0}, {"Item2", 0}, {"Item3", now + 3 * day + 5 * 3'600'000}},
                               {{"Item1", 1}, {"Item2", 1}, {"Item3", now + 6 * day}}}));
}

void WorldListRoutes::installMain(TestServer& mainServer) const {
    auto s = state;
    mainServer.handle("v1/getServerList", [s](const RecordedRequest& r) {
        auto id = s->accounts.callerOf(r);
        if (!id) return unauthorized();
        const auto standing = s->accounts.joinStatusesOf(*id);
        std::lock_guard lock(s->mutex);
        json worlds = json::array();
        for (const auto& [worldId, w] : s->worlds) {
            // The join status differs by caller, so it is written into a copy and the shared entry
            // stays free of it. A world the caller has no status for gets 0.
            json copy = w;
            auto st = standing.find(worldId);
            copy["joinStatus"] = st == standing.end() ? 0 : st->second;
            worlds.push_back(std::move(copy));
        }
        return Reply{200, json{{"Item1", worlds}, {"Item2", s->next}}.dump()};
    });
    mainServer.handle("swapNewServerSubscribe", [s](const RecordedRequest& r) {
        auto id = s->accounts.callerOf(r);
        if (!id) return unauthorized();
        const json body = posted(r);
        if (!intItem(body, "Item1")) return badRequest("expected {\"Item1\": region}");
        const int32_t region = body["Item1"].get<int32_t>();
        // Accepts -1 to 2, both included; the value is stored in the caller's own record.
        if (region < -1 || region > 2) return badRequest("unknown region");
        s->accounts.patchRecord(*id, {{"subscribedNewServer", region}});
        return Reply{200, ""};
    });
    mainServer.handle("getMatchHistory", [s](const RecordedRequest& r) {
        auto id = s->accounts.callerOf(r);
        if (!id) return unauthorized();
        std::lock_guard lock(s->mutex);
        json list = json::array();
        // A player without finished worlds gets an empty array and status 200, unlike the detail
        // routes, which answer 404. Entries come in order of world id, not of time.
        auto it = s->finished.find(*id);
        if (it != s->finished.end())
            for (const auto& [worldId, f] : it->second) list.push_back(f.entry);
        return Reply{200, list.dump()};
    });
    mainServer.handle("getMatchDetails", [s](const RecordedRequest& r) {
        auto id = s->accounts.callerOf(r);
        if (!id) return unauthorized();
        const json body = posted(r);
        if (!intItem(body, "Item1")) return badRequest("expected {\"Item1\": world id}");
        std::lock_guard lock(s->mutex);
        // Looks up with find, since operator[] would insert an empty entry for each unknown player
        // or world asked about.
        auto player = s->finished.find(*id);
        if (player == s->finished.end()) return Reply{404, "no such finished world", TEXT};
        auto world = player->second.find(body["Item1"].get<int32_t>());
        if (world == player->second.end()) return Reply{404, "no such finished world", TEXT};
        return Reply{200, world->second.details.dump()};
    });
    mainServer.handle("getMatchDetailsForUser", [s](const RecordedRequest& r) {
        auto id = s->accounts.callerOf(r);
        if (!id) return unauthorized();
        const json body = posted(r);
        if (!intItem(body, "Item1") || !intItem(body, "Item2"))
            return badRequest("expected {\"Item1\": world id, \"Item2\": user id}");
        std::lock_guard lock(s->mutex);
        auto player = s->finished.find(*id);
        if (player == s->finished.end()) return Reply{404, "no such finished world", TEXT};
        auto world = player->second.find(body["Item1"].get<int32_t>());
        if (world == player->second.end()) return Reply{404, "no such finished world", TEXT};
        // Item2 selects whose statistic is returned, but the world is searched among the caller's
        // own finished ones.
        auto stat = world->second.statistics.find(body["Item2"].get<int32_t>());
        if (stat == world->second.statistics.end()) return Reply{404, "no such player", TEXT};
        return Reply{200, json{{"statistic", stat->second}}.dump()};
    });
}

void WorldListRoutes::installWorld(TestServer& worldServer) const {
    auto s = state;
    // The player is taken from the body, not from callerOf as on the main server.
    worldServer.handle("open/getSpawnStatus", [s](const RecordedRequest& r) {
        const json body = posted(r);
        if (!intItem(body, "Item1")) return badRequest("expected {\"Item1\": player id}");
        const int64_t player = body["Item1"].get<int64_t>();
        // A world server knows only its own world; the local one serves several and answers with the
        // player's standing in the joined one of the highest id.
        int32_t result = 0;
        // Each pass overwrites the result, so the last one stays: statuses 1 for world 101 and 2
        // for world 104 give 2. Without a status the result remains 0.
        for (const auto& [worldId, status] : s->accounts.joinStatusesOf(player)) result = status;
        return Reply{200, json{{"result", result}, {"respawnCounter", 0}}.dump()};
    });
    worldServer.handle("checkFriendSpawnCode", [s](const RecordedRequest& r) {
        const json body = posted(r);
        if (body.is_discarded() || !body.contains("Item1") || !body["Item1"].is_string())
            return badRequest("expected {\"Item1\": code}");
        std::lock_guard lock(s->mutex);
        // Code 0 means the friend code is known, 1 that it is not. The match is exact, and a check
        // does not use the code up, so asking again gives the same answer.
        return Reply{
            200,
            json{{"result_code", s->friendCodes.count(body["Item1"].get<std::string>()) ? 0 : 1}}.dump()};
    });
}

}  // namespace testserver
