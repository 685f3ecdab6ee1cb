/*
 * Answers three world server routes: one turns a looted pirate base into chests on the player's
 * record, one notes unit placements and one advances the generated world by a round. The handlers
 * share one State, which holds the configuration, the developer ids and the placements. Loot is
 * booked inside a single changeRecord call of the action routes, while the other two routes pass
 * refuseNonDeveloper first. The State mutex guards the developer ids and the placements.
 */
#include "testserver/DevRoutes.h"

#include <charconv>
#include <mutex>
#include <string_view>
#include <utility>

#include "testserver/ActionRoutes.h"
#include "testserver/WorldStateRoutes.h"

namespace testserver {

namespace {

using json = nlohmann::json;

constexpr const char* TEXT = "text/plain; charset=utf-8";
// The highest type setUnit accepts: 18 passes, 19 is answered with 400.
constexpr int32_t LAST_UNIT_TYPE = 18;  // PIRATEBASELAND

Reply text(int status, std::string why) {
    return Reply{status, std::move(why), TEXT};
}

// The whole text must be the number: "12a" stops at the a and gives none, as do an empty text, a
// leading plus and a value beyond 32 bits such as "2147483648".
std::optional<int32_t> number(std::string_view s) {
    int32_t v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// "x-y", each part a whole number with an optional minus.
std::optional<std::pair<int32_t, int32_t>> parseHex(const std::string& s) {
    // Starts at 1 so that a leading minus belongs to x. "-3-4" splits at the second dash into -3
    // and 4, and "3--4" splits at the first into 3 and -4.
    for (size_t dash = 1; dash < s.size(); ++dash) {
        if (s[dash] != '-') continue;
        const auto x = number(std::string_view(s).substr(0, dash));
        const auto y = number(std::string_view(s).substr(dash + 1));
        if (x && y) return std::pair{*x, *y};
    }
    return std::nullopt;
}

}  // namespace

// Held by shared pointer in the handlers as well, so it lives on when the DevRoutes object is
// gone. The two route objects are plain references and must outlive the handlers.
struct DevRoutes::State {
    ActionRoutes& actions;
    WorldStateRoutes& world;
    json config;
    std::function<std::optional<int64_t>(const RecordedRequest&)> caller;
    mutable std::mutex mutex;
    std::set<int64_t> developers;
    std::vector<PlacedUnit> placed;

    State(ActionRoutes& a, WorldStateRoutes& w, json c,
          std::function<std::optional<int64_t>(const RecordedRequest&)> who)
        : actions(a), world(w), config(std::move(c)), caller(std::move(who)) {}

    // 401 without a caller, 403 for one without development rights; none when allowed.
    std::optional<Reply> refuseNonDeveloper(const RecordedRequest& r) const {
        // Without a caller function nobody can be identified, and each request gets 401. The
        // lookup runs before the lock, so the mutex is not held during that call.
        const auto who = caller ? caller(r) : std::nullopt;
        if (!who) return text(401, "no valid token");
        std::lock_guard lock(mutex);
        if (!developers.count(*who)) return text(FORBIDDEN, "development routes are for developers only");
        return std::nullopt;
    }

    // Read and written in one step of the action routes, so an action in between is not lost.
    Reply collectPirateLoot(const RecordedRequest& r) {
        const auto who = caller ? caller(r) : std::nullopt;
        if (!who) return text(401, "no valid token");
        std::string refusal;
        const bool collected = actions.changeRecord([&](json& me) {
            // A record without "playerId" reads as -1 and is refused unless the caller has that
            // id.
            if (me.value("playerId", int64_t{-1}) != *who) {
                refusal = "not this world's player";
                return false;
            }
            // operator[] adds a null when the key is missing, which the array test then refuses
            // like an empty list.
            json& looted = me["lootedPirateBases"];
            if (!looted.is_array() || looted.empty()) {
                refusal = "no looted pirate base";
                return false;
            }
            const json& first = looted.front();
            const json* index = first.is_object() && first.contains("Item1") ? &first["Item1"] : nullptr;
            // Missing configuration counts as an empty list, so any index is refused below. The
            // conditional yields a temporary, which the const reference keeps alive to the end of
            // the lambda.
            const json& bases =
                config.contains("piratebaseconfigs") ? config["piratebaseconfigs"] : json::array();
            // The sign is tested before the cast, since a negative index would turn into a huge
            // size_t. With 3 configured bases, 0 to 2 are accepted.
            if (!index || !index->is_number_integer() || index->get<int64_t>() < 0 ||
                static_cast<size_t>(index->get<int64_t>()) >= bases.size()) {
                refusal = "pirate base not configured";
                return false;
            }
            const json amounts = bases[static_cast<size_t>(index->get<int64_t>())].value(
                "chestLootAmountsPerChestTier", json::array());
            // Adding this key leaves the looted reference valid, because the JSON object is a
            // std::map and its elements do not move. A missing or malformed matrix is replaced by
            // one cell of three zeros.
            json& chests = me["chestmatrix"];
            if (!chests.is_array() || chests.empty() || !chests[0].is_array() || chests[0].empty())
                chests = json::array({json::array({json::array({0, 0, 0})})});
            json& cell = chests[0][0];
            // The k-th amount is added to the k-th number of the first cell, which is padded with
            // zeros where it is too short: cell [1, 2] with amounts [0, 1, 3] becomes [1, 3, 3].
            for (size_t k = 0; k < amounts.size(); ++k) {
                while (cell.is_array() && cell.size() <= k) cell.push_back(0);
                if (!cell.is_array() || !cell[k].is_number_integer() || !amounts[k].is_number_integer()) {
                    refusal = "chests or their loot unreadable";
                    return false;
                }
                cell[k] = cell[k].get<int32_t>() + amounts[k].get<int32_t>();
            }
            // Comes last, because index points into the element that is erased here. The next
            // request then finds the following base at the front.
            looted.erase(looted.begin());
            return true;
        });
        return collected ? Reply{200, ""} : text(ActionRoutes::REFUSED, refusal);
    }

    Reply setUnit(const RecordedRequest& r) {
        // Rights come before the body, so a caller without them gets 401 or 403 even for a
        // malformed request.
        if (auto refused = refuseNonDeveloper(r)) return *refused;
        // With exceptions switched off, broken JSON gives a discarded value, which is not an
        // object and so ends in the 400 below.
        const json b = json::parse(r.body, nullptr, false);
        if (!b.is_object() || !b.contains("Item1") || !b["Item1"].is_string() || !b.contains("Item2") ||
            !b["Item2"].is_number_integer() || !b.contains("Item3") || !b["Item3"].is_number_integer() ||
            !b.contains("Item4") || !b["Item4"].is_boolean())
            return text(400,
                        "expected {\"Item1\": \"x-y\", \"Item2\": type, \"Item3\": level, \"Item4\": enemy}");
        const auto hex = parseHex(b["Item1"].get<std::string>());
        const auto type = b["Item2"].get<int64_t>();
        const auto level = b["Item3"].get<int64_t>();
        // The ranges are tested on the 64-bit values, so the casts to int32_t below cannot cut
        // anything off. Levels run from 0 to 1000 inclusive.
        if (!hex || type < 0 || type > LAST_UNIT_TYPE || level < 0 || level > 1000)
            return text(400, "bad hex, type or level");
        std::lock_guard lock(mutex);
        // Placements are appended in order of arrival; a second one on the same hex stands beside
        // the first instead of replacing it.
        placed.push_back({hex->first, hex->second, static_cast<int32_t>(type), static_cast<int32_t>(level),
                          b["Item4"].get<bool>()});
        return Reply{200, ""};
    }

    Reply runde(const RecordedRequest& r) {
        if (auto refused = refuseNonDeveloper(r)) return *refused;
        // refuseNonDeveloper has released the State mutex by now, so computing the round does not
        // hold up the other routes on it.
        world.advanceRound();
        return Reply{200, ""};
    }
};

DevRoutes::DevRoutes(ActionRoutes& actions, WorldStateRoutes& world, json configDocument,
                     std::function<std::optional<int64_t>(const RecordedRequest&)> caller)
    : state(std::make_shared<State>(actions, world, std::move(configDocument), std::move(caller))) {}

void DevRoutes::install(TestServer& server) const {
    // Each handler captures this copy of the shared pointer, not the DevRoutes object.
    auto s = state;
    server.handle("collectPirateLoot", [s](const RecordedRequest& r) { return s->collectPirateLoot(r); });
    server.handle("setUnit", [s](const RecordedRequest& r) { return s->setUnit(r); });
    server.handle("runde", [s](const RecordedRequest& r) { return s->runde(r); });
}

// Takes effect with the next rights check, also after install, because the handlers read the same
// set.
void DevRoutes::addDeveloper(int64_t playerId) {
    std::lock_guard lock(state->mutex);
    state->developers.insert(playerId);
}

// Returns a copy made under the lock, so the caller can walk it while requests add further
// placements.
std::vector<DevRoutes::PlacedUnit> DevRoutes::placedUnits() const {
    std::lock_guard lock(state->mutex);
    return state->placed;
}

}  // namespace testserver
