/*
 * Answers lookups of single players and alliances from JSON text held in memory. The setters turn
 * a record into text once and the handlers send that text back unchanged, so the two sides meet
 * only in the shared Records, under its mutex.
 */
#include "testserver/PlayerRoutes.h"

#include <nlohmann/json.hpp>

namespace testserver {

namespace {

Reply badRequest(const char* what) {
    return Reply{400, what, "text/plain; charset=utf-8"};
}

// The "Item1" of a POST body, or a discarded value.
nlohmann::json item1(const RecordedRequest& r) {
    const auto body = nlohmann::json::parse(r.body, nullptr, false);
    // A discarded value is neither an integer nor a string, so the handlers' type checks turn a
    // wrong method, broken JSON and a missing key into the same 400.
    if (r.method != "POST" || !body.is_object() || !body.contains("Item1"))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return body["Item1"];
}

}  // namespace

PlayerRoutes::PlayerRoutes() : records(std::make_shared<Records>()) {}

void PlayerRoutes::install(TestServer& server) const {
    // The capture copies the shared pointer, not the records, so later setter calls show in the
    // answers.
    server.handle("getPlayer", [records = records](const RecordedRequest& r) {
        const auto id = item1(r);
        if (!id.is_number_integer()) return badRequest("expected {\"Item1\": player id}");
        std::lock_guard lock(records->mutex);
        auto it = records->players.find(id.get<int64_t>());
        if (it == records->players.end()) return Reply{404, "unknown player", "text/plain; charset=utf-8"};
        return Reply{200, it->second};
    });
    server.handle("getClan", [records = records](const RecordedRequest& r) {
        const auto tag = item1(r);
        if (!tag.is_string()) return badRequest("expected {\"Item1\": alliance tag}");
        std::lock_guard lock(records->mutex);
        auto it = records->clans.find(tag.get<std::string>());
        return Reply{200, it == records->clans.end() ? "null" : it->second};
    });
}

void PlayerRoutes::setPlayer(int64_t playerId, const nlohmann::json& record) {
    std::lock_guard lock(records->mutex);
    // Replaces any earlier text for this id. Later changes to the caller's json do not reach it
    // without another call.
    records->players[playerId] = record.dump();
}

void PlayerRoutes::removePlayer(int64_t playerId) {
    std::lock_guard lock(records->mutex);
    records->players.erase(playerId);
}

void PlayerRoutes::setClan(const std::string& tag, const nlohmann::json& record) {
    std::lock_guard lock(records->mutex);
    records->clans[tag] = record.dump();
}

void PlayerRoutes::removeClan(const std::string& tag) {
    std::lock_guard lock(records->mutex);
    records->clans.erase(tag);
}

}  // namespace testserver
