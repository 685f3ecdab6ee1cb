/*
 * Answers the test server's player-action requests against one player record held in memory.
 * install() registers a handler for each action; the handler locks State, copies the record into a
 * World, runs one World method on it and moves the copy back if nothing was thrown. Routes
 * registered through serve also parse the tuple body and call finishByClock first, so their
 * actions meet queues without expired entries. A World method checks the request against record
 * and configuration, changes the record, then builds its answer from the changed state. Answers
 * that give out the whole record go through State::presented after the lock is released.
 */
#include "testserver/ActionRoutes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "testserver/ClanTable.h"

namespace testserver {

namespace {

using json = nlohmann::json;

constexpr const char* TEXT = "text/plain; charset=utf-8";
// Building types double as positions in a city's "buildings" list and in the configuration's
// "citybuildinglist"; storageCapacity instead looks for this number in the "buildingType" field.
constexpr int32_t STORAGE = 3;
constexpr int32_t BARRACKS = 8;
// Positions in a city's local storage list. Quest rewards of these two resources are capped by the
// storage building's capacity; other local rewards are not.
constexpr int32_t WOOD = 0;
constexpr int32_t STONE = 1;
// Upper bound for the quest ids a dependency may name; claimQuest skips dependencies outside it.
constexpr int32_t QUEST_COUNT = 56;
constexpr int32_t HARBOR = 9;
// Position of the gems in the global storage list. openChests also uses it as the modulus for its
// global loot, which keeps that loot on positions 0 to 3, so moving the gems changes what chests
// can give.
constexpr int32_t DIAMOND = 4;
constexpr int32_t CROWN = 5;
// Both name limits count UTF-16 units, as utf16Length does, not bytes.
constexpr size_t MIN_NAME = 3;
constexpr size_t MAX_NAME = 20;
// Unit types with a counter of their own in the record; other types share "usedArmysize" (see
// count).
constexpr int32_t SETTLER = 0;
constexpr int32_t WARLORD = 2;
// Values of an order's "commandType" that need extra checks or payment. Other values from 0 to 5
// are stored after the general checks alone.
constexpr int32_t RANGEATTACK = 0;
constexpr int32_t MOVE = 2;
constexpr int32_t UPGRADE = 4;
constexpr int FLAGS_PER_PACK = 3;
// A fixed seed makes the sequence of flag pack draws repeat from one ActionRoutes object to the
// next.
constexpr uint32_t FLAG_PACK_SEED = 31;

// A failed check: the status and the reason, which becomes the answer.
struct Refusal {
    // Becomes the HTTP status of the reply: 400 from badBody for a malformed request,
    // ActionRoutes::REFUSED from refuse for a request the record or configuration does not allow.
    int status;
    std::string why;
};

// Throws, so it may be called from code that runs inside a serveOnCopy handler, where the catch
// turns it into a reply. Being noreturn, it can also stand as the last statement of functions that
// return a reference, such as cityAt.
[[noreturn]] void refuse(const std::string& why) {
    throw Refusal{ActionRoutes::REFUSED, why};
}
[[noreturn]] void badBody(const std::string& why) {
    throw Refusal{400, why};
}

// A map position. Positions in the record are strings, so lookups compare them with text();
// parsing a request's position first brings forms such as "+3-04" to the plain "3-4".
struct Hex {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Hex&) const = default;
    std::string text() const { return std::to_string(x) + "-" + std::to_string(y); }
};

// "x-y" with optional signs; nothing for any other text.
std::optional<Hex> parseHex(const std::string& s) {
    // Reads one signed number at the given offset and moves the offset past it on success.
    // from_chars accepts a minus but no plus, so the plus is skipped by hand; a value beyond 32
    // bits counts as a failure.
    auto number = [&](size_t& at, int32_t& out) {
        const char* begin = s.data() + at;
        const char* end = s.data() + s.size();
        if (begin != end && *begin == '+') ++begin;
        auto [ptr, ec] = std::from_chars(begin, end, out);
        if (ec != std::errc() || ptr == begin) return false;
        at = static_cast<size_t>(ptr - s.data());
        return true;
    };
    Hex h;
    size_t at = 0;
    // The first number ends at the first character that is not a digit, so the next minus must be
    // the separator and a further one belongs to y: "3--4" gives x = 3, y = -4.
    if (!number(at, h.x) || at >= s.size() || s[at] != '-') return std::nullopt;
    ++at;
    // The second number has to reach the end of the text, which turns away trailing characters as
    // in "3-4a".
    if (!number(at, h.y) || at != s.size()) return std::nullopt;
    return h;
}

// Odd-r neighbours: rows with an odd number are shifted half a hex to the right.
bool adjacent(Hex a, Hex b) {
    // The row of the first hex decides which columns touch it. From 2-1, an odd row, the
    // neighbours in rows 0 and 2 have x 2 and 3; from 2-2 the neighbours in rows 1 and 3 have x 1
    // and 2.
    const int32_t dy = b.y - a.y;
    const int32_t dx = b.x - a.x;
    if (dy == 0) return dx == 1 || dx == -1;
    if (dy != 1 && dy != -1) return false;
    // Testing the lowest bit also works for negative rows, where a remainder by 2 would be -1 for
    // odd numbers.
    const bool odd = (a.y & 1) != 0;
    return odd ? (dx == 0 || dx == 1) : (dx == 0 || dx == -1);
}

// Odd-r distance: through cube coordinates.
int32_t distance(Hex a, Hex b) {
    auto cube = [](Hex h) {
        // Taking off the odd bit first makes the halving exact for negative rows too. For 1-3 this
        // gives q = 1 - (3 - 1) / 2 = 0 and the cube 0, 3, -3, so its distance from 0-0 is 3.
        const int32_t q = h.x - (h.y - (h.y & 1)) / 2;
        return std::array<int32_t, 3>{q, h.y, -q - h.y};
    };
    const auto ca = cube(a), cb = cube(b);
    return std::max({std::abs(ca[0] - cb[0]), std::abs(ca[1] - cb[1]), std::abs(ca[2] - cb[2])});
}

// The items of a tuple body {"Item1": ..., "ItemN": ...}, each required.
class Body {
public:
    explicit Body(const RecordedRequest& r) {
        // With exceptions switched off, unreadable text gives a discarded value, which is no
        // object, so syntax errors and bodies of the wrong shape end in the same 400.
        doc = json::parse(r.body, nullptr, false);
        if (r.method != "POST" || !doc.is_object()) badBody("expected a JSON object body");
    }
    // The reference points into this Body's document and is valid as long as the Body is.
    const json& item(int n) const {
        auto it = doc.find("Item" + std::to_string(n));
        if (it == doc.end()) badBody("Item" + std::to_string(n) + " missing");
        return *it;
    }
    int64_t integer(int n) const {
        const json& v = item(n);
        // Numbers written with a fraction, even 3.0, are parsed as floating point and refused
        // here.
        if (!v.is_number_integer()) badBody("Item" + std::to_string(n) + ": expected an integer");
        return v.get<int64_t>();
    }
    int32_t int32(int n) const {
        const int64_t v = integer(n);
        // Checked on the 64-bit value before narrowing; otherwise 4294967296 would silently turn
        // into 0 and address the first entry of a list.
        if (v < INT32_MIN || v > INT32_MAX) badBody("Item" + std::to_string(n) + ": out of range");
        return static_cast<int32_t>(v);
    }
    bool boolean(int n) const {
        const json& v = item(n);
        if (!v.is_boolean()) badBody("Item" + std::to_string(n) + ": expected true or false");
        return v.get<bool>();
    }
    Hex hex(int n) const {
        const json& v = item(n);
        // A value that is not a string and a string that does not parse both end as an empty
        // optional, and so in one message.
        auto h = v.is_string() ? parseHex(v.get<std::string>()) : std::nullopt;
        if (!h) badBody("Item" + std::to_string(n) + ": expected \"x-y\"");
        return *h;
    }

private:
    json doc;
};

// A member of a configuration entry, or a refusal naming what is not configured.
const json& configured(const json& j, const char* key, const std::string& what) {
    // find gives end() on a value that is not an object too, so a wrongly shaped entry is refused
    // with the same reason as a missing one. The result refers into the configuration and needs no
    // copy.
    auto it = j.find(key);
    if (it == j.end()) refuse(what + " is not configured");
    return *it;
}
const json& configuredAt(const json& list, int64_t index, const std::string& what) {
    // The sign is tested before the cast, since a negative index would become a huge size_t.
    // Callers can therefore pass numbers from the request unchecked and rely on the refusal.
    if (!list.is_array() || index < 0 || static_cast<size_t>(index) >= list.size())
        refuse(what + " is not configured");
    return list[static_cast<size_t>(index)];
}

// The gem price of the remaining time: 20 s cost 1 gem, an hour 60, a day 780, a week 3,000, linear in
// between and with the last slope beyond a week.
int32_t gemPrice(int64_t remainingMs) {
    // The integer division drops the started second, so 20,999 ms still count as 20 s and cost 1
    // gem. Zero or negative time costs 1 gem as well.
    const float s = static_cast<float>(remainingMs / 1000);
    static constexpr std::array<float, 4> T = {20.f, 3600.f, 86400.f, 604800.f};
    static constexpr std::array<float, 4> G = {1.f, 60.f, 780.f, 3000.f};
    if (s <= T[0]) return 1;
    // Picks the segment whose slope applies; the last one also serves times beyond the table.
    const size_t i = s <= T[1] ? 0 : (s <= T[2] ? 1 : 2);
    // Seconds past the segment's start, divided by the seconds one gem buys there, plus the price
    // at the start. For 7,200 s: 3,600 / (82,800 / 720) + 60 = 3,600 / 115 + 60 = 91.3, rounded up
    // to 92.
    const float c = (s - T[i]) / ((T[i + 1] - T[i]) / (G[i + 1] - G[i])) + G[i];
    return static_cast<int32_t>(std::ceil(c));
}

// Numbers the values from 1, so tuple({3, 7}) becomes {"Item1": 3, "Item2": 7}. The order of the
// arguments is thus part of the format that queues, flags and units are stored in.
json tuple(std::initializer_list<json> items) {
    json t = json::object();
    int n = 0;
    for (const auto& v : items) t["Item" + std::to_string(++n)] = v;
    return t;
}

// One request's view of the world: the player's record (a copy, kept only when the action succeeds),
// the configuration and the settings. The actions check first and change the record after.
struct World {
    // Methods keep references into this document while they look up further keys with []. That
    // holds because adding a key to a JSON object leaves its other members in place; growing an
    // array does not, so a reference to an element must not be kept across a push_back to its own
    // array.
    json me;
    // Refers to the configuration in State, which is why a World must not live longer than the
    // lock it was made under.
    const json& config;
    ActionRoutes::Settings settings;
    // Points at State's engine rather than a copy, so draws made by an action stay consumed even
    // if the action is refused afterwards.
    std::mt19937* random = nullptr;  // the server's draws (flag packs), from a fixed seed

    // Milliseconds since the Unix epoch, or whatever the clock in the settings returns. A handler
    // reads it once and passes the value on, so the checks, queue ends and timestamps of one
    // request agree.
    int64_t now() const {
        if (settings.clock) return settings.clock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // ---- unit orders: a unit record is {"Item1": id, "Item2": "x-y", "Item3": order or null,
    // "Item4": type}, with the server's own "Item5": its level (0 when absent).
    json& unitOf(int64_t id, Hex at) {
        // The reference returned below points into this list and stays usable while the list is
        // not resized. A record without a list gets an empty one and then the refusal that the
        // unit is not yours.
        json& units = me["units"];
        if (!units.is_array()) units = json::array();
        for (json& unit : units) {
            if (unit.value("Item1", int64_t{-1}) != id) continue;
            // The id is matched first and the place second, so a request with an outdated position
            // is told so instead of hearing that the unit does not exist.
            if (unit.value("Item2", "") != at.text())
                refuse("unit " + std::to_string(id) + " is not on " + at.text());
            return unit;
        }
        refuse("unit " + std::to_string(id) + " is not yours");
    }
    static int32_t unitType(const json& unit) { return unit.value("Item4", 0); }
    static int32_t unitTier(const json& unit) { return unit.value("Item5", 0); }
    // The next level's costs times the upgrade factor.
    json upgradeCosts(const json& unit) const {
        const json& series = configuredAt(config.at("unitlist"), unitType(unit), "unit series");
        const json& levels = configured(series, "levels", "unit levels");
        // Levels count from 0 and index the list directly: a unit without "Item5" is at level 0
        // and pays the costs of levels[1].
        const int32_t next = unitTier(unit) + 1;
        if (!levels.is_array() || static_cast<size_t>(next) >= levels.size())
            refuse("already at the last level");
        const double factor = config.at("general").value("unitUpgradeFactor", 1.0);
        // A copy of the costs, because the factor is multiplied into it and the configuration has
        // to stay as it is. With a factor of 0.5 an amount of 100 becomes 50.
        json costs = levels[static_cast<size_t>(next)].value("costs", json::array());
        for (json& cost : costs) cost["amount"] = cost.value("amount", 0.0) * factor;
        return costs;
    }
    // Gives back what a pending upgrade order cost; other orders and null cost nothing. The amount
    // is computed anew from the unit's level, so it equals the payment as long as level, costs and
    // factor are unchanged since the order was given.
    void refundOrder(const json& unit) {
        // This is a const lookup, which requires the key to exist. Both callers have read "Item3"
        // through a non-const reference just before, and that adds a null entry where there was
        // none.
        const json& order = unit["Item3"];
        if (order.is_object() && order.value("commandType", -1) == UPGRADE)
            refund(globalStorage(), upgradeCosts(unit), "resourceID");
    }
    // The timestamp and the global storages, wrapped in a second tuple: {"Item1": {"Item1": t,
    // "Item2": [...]}}.
    json storagesAnswer(int64_t t) { return tuple({tuple({t, globalStorage()})}); }

    // The order's JSON form: commandType, uniqueid, startpoint, destination, moveTo (MOVE only),
    // speedOverride, destroy.
    json setUnitCommand(const RecordedRequest& r, int64_t t) {
        // The order is the whole body, so Body with its Item names cannot be used. Everything in
        // it is checked for shape before the unit is looked up, so a malformed order gets a 400
        // even if the unit does not exist either.
        const json doc = json::parse(r.body, nullptr, false);
        if (r.method != "POST" || !doc.is_object()) badBody("expected the order as a JSON object");
        auto hexAt = [&](const char* key) {
            auto it = doc.find(key);
            auto h = it != doc.end() && it->is_string() ? parseHex(it->get<std::string>()) : std::nullopt;
            if (!h) badBody(std::string(key) + ": expected \"x-y\"");
            return *h;
        };
        const auto kind = doc.find("commandType");
        const auto id = doc.find("uniqueid");
        if (kind == doc.end() || !kind->is_number_integer() || kind->get<int64_t>() < 0 ||
            kind->get<int64_t>() > 5)
            badBody("commandType: expected 0 to 5");
        if (id == doc.end() || !id->is_number_integer()) badBody("uniqueid: expected an integer");
        const Hex start = hexAt("startpoint");
        const Hex target = hexAt("destination");
        std::vector<Hex> path;
        // An absent or null "moveTo" leaves the path empty, which is refused later for a MOVE and
        // ignored for other orders.
        if (auto it = doc.find("moveTo"); it != doc.end() && !it->is_null()) {
            if (!it->is_array()) badBody("moveTo: expected a list");
            for (const json& e : *it) {
                auto h = e.is_string() ? parseHex(e.get<std::string>()) : std::nullopt;
                if (!h) badBody("moveTo: expected \"x-y\" entries");
                path.push_back(*h);
            }
        }
        if (auto it = doc.find("destroy"); it != doc.end() && !it->is_boolean())
            badBody("destroy: expected true or false");
        const int32_t commandType = kind->get<int32_t>();

        json& unit = unitOf(id->get<int64_t>(), start);
        if (commandType == MOVE) {
            if (path.empty()) refuse("a move without a path");
            // The path starts with the first step, not with the unit's own hex, so the first
            // comparison is against the start. From 2-1 the path 3-2, 3-3 passes; starting it with
            // 2-1 again would be refused, as a hex is not its own neighbour.
            Hex at = start;
            for (Hex h : path) {
                if (!adjacent(at, h)) refuse("the path jumps from " + at.text() + " to " + h.text());
                at = h;
            }
        }
        if (commandType == RANGEATTACK) {
            const json& level = unitLevel(unitType(unit), unitTier(unit));
            // A level without "attackrange" has range 0, which leaves the unit's own hex as the
            // one target in range.
            if (distance(start, target) > level.value("attackrange", 0)) refuse("target out of attack range");
        }
        // Has to be read before the order is overwritten below, since it decides whether the
        // storages changed and the answer must carry them.
        const bool wasUpgrade =
            unit["Item3"].is_object() && unit["Item3"].value("commandType", -1) == UPGRADE;
        // The old order is refunded before the new one is paid, so repeating an upgrade order is
        // neutral: with 30 left after paying 50, the refund makes 80 and the payment 30 again. In
        // the other order the second payment would be refused for lack of resources.
        refundOrder(unit);
        if (commandType == UPGRADE) pay(globalStorage(), upgradeCosts(unit), "resourceID", "unit upgrade");
        // The order is stored as it was sent, including keys that are not checked above.
        unit["Item3"] = doc;
        // A null result becomes an empty 200 reply in serveOnCopy.
        return commandType == UPGRADE || wasUpgrade ? storagesAnswer(t) : json();
    }

    // Clears a unit's order, refunding it first if it was an upgrade. A unit without an order is
    // accepted too and gets the empty answer.
    json deleteUnitCommand(const Body& b, int64_t t) {
        const Hex at = b.hex(1);
        json& unit = unitOf(b.integer(2), at);
        const bool wasUpgrade =
            unit["Item3"].is_object() && unit["Item3"].value("commandType", -1) == UPGRADE;
        refundOrder(unit);
        unit["Item3"] = nullptr;
        return wasUpgrade ? storagesAnswer(t) : json();
    }

    // ---- the record (with the mutex held)
    json& cities() {
        // Creates the list if the record has none, so callers can loop over it without a check.
        json& c = me["cities"];
        if (!c.is_array()) c = json::array();
        return c;
    }
    // Returns a reference into the record, so what an action changes through it lands in the copy
    // that will be kept.
    json& cityAt(Hex pos) {
        for (json& city : cities())
            if (city.value("p", "") == pos.text()) return city;
        refuse("no city of yours at " + pos.text());
    }
    // A missing storage list appears here as null. pay and the other methods that test is_array
    // then refuse instead of indexing into it.
    json& globalStorage() { return me["playerResources"]["global_resource_storage"]; }
    json& craftingStorage() { return me["playerResources"]["crafting_resource_storage"]; }
    static json& localStorage(json& city) { return city["cityResources"]["local_resource_storages"]; }
    json& pass() {
        // Five zeros stand in for a pass the record lacks. claimPass uses "Item2" for the highest
        // level claimed, "Item3" for the points and "Item4" for the paid track.
        json& p = me["pass"];
        if (!p.is_object()) p = tuple({0, 0, 0, 0, 0});
        return p;
    }

    // Takes every cost {"resourceID"|"craftingresourceID": k, "amount": a} from the storage list, or
    // refuses without taking any.
    static void pay(json& storage, const json& costs, const char* idKey, const std::string& what,
                    double factor = 1) {
        // The first pass only checks and the second only subtracts, so a shortage in the last cost
        // leaves the earlier resources alone. An amount of 100 with factor 3 needs 300 in storage.
        // A cost without an id reads as -1 and is refused.
        for (const json& cost : costs) {
            const auto k = cost.value(idKey, -1);
            if (!storage.is_array() || k < 0 || static_cast<size_t>(k) >= storage.size())
                refuse(what + ": no such storage");
            if (storage[static_cast<size_t>(k)].get<double>() < cost.value("amount", 0.0) * factor)
                refuse(what + ": not enough of resource " + std::to_string(k));
        }
        for (const json& cost : costs) {
            json& stored = storage[static_cast<size_t>(cost.value(idKey, 0))];
            // The result is stored as a floating-point number, even if the storage held an integer
            // before.
            stored = stored.get<double>() - cost.value("amount", 0.0) * factor;
        }
    }
    // The counterpart of pay, but lenient: a cost that names no existing storage is skipped, and
    // no capacity limits what comes back.
    static void refund(json& storage, const json& costs, const char* idKey) {
        for (const json& cost : costs) {
            const auto k = cost.value(idKey, -1);
            if (storage.is_array() && k >= 0 && static_cast<size_t>(k) < storage.size())
                storage[static_cast<size_t>(k)] =
                    storage[static_cast<size_t>(k)].get<double>() + cost.value("amount", 0.0);
        }
    }

    // The level indexes the list directly, so level 3 reads levels[3]. The at() calls throw a JSON
    // error if the section itself is missing, which serveOnCopy answers as a refusal; a missing
    // type or level is refused by name.
    const json& buildingLevel(int32_t type, int32_t level) const {
        const json& list = config.at("buildinglist").at("citybuildinglist");
        const json& building = configuredAt(list, type, "building " + std::to_string(type));
        return configuredAt(configured(building, "levels", "building levels"), level,
                            "level " + std::to_string(level) + " of building " + std::to_string(type));
    }
    const json& researchLevel(int32_t id, int32_t level) const {
        const json& research = configuredAt(config.at("researchtree"), id, "research " + std::to_string(id));
        return configuredAt(configured(research, "levels", "research levels"), level,
                            "level " + std::to_string(level) + " of research " + std::to_string(id));
    }
    const json& unitLevel(int32_t type, int32_t tier) const {
        const json& series = configuredAt(config.at("unitlist"), type, "unit " + std::to_string(type));
        return configuredAt(configured(series, "levels", "unit levels"), tier,
                            "tier " + std::to_string(tier) + " of unit " + std::to_string(type));
    }
    const json& itemLevel(int32_t series, int32_t level) const {
        const json& s = configuredAt(config.at("items"), series, "item series " + std::to_string(series));
        return configuredAt(configured(s, "level", "item levels"), level,
                            "level " + std::to_string(level) + " of item " + std::to_string(series));
    }
    // The length counts the entry in progress as well as the waiting ones, so the default of 1
    // means nothing can be queued behind a running upgrade.
    int32_t queueLength(bool research) const {
        const json& general = config.at("general");
        if (research)
            return general.value(
                settings.premium ? "premiumScienceQueueLength" : "nonSciencePremiumQueueLength", 1);
        return general.value(settings.premium ? "premiumQueueLength" : "nonPremiumQueueLength", 1);
    }

    // Queue entries whose end has passed are finished, in order.
    void finishByClock(int64_t t) {
        for (json& city : cities()) {
            json& queue = city["buildingInUpgrade"];
            if (!queue.is_array()) queue = json::array();
            // An entry that ends exactly at t counts as finished; finishBuilding depends on this
            // when it moves the head's end to t.
            while (!queue.empty() && queue[0].value("Item3", int64_t{0}) <= t) {
                const int32_t type = queue[0].value("Item1", 0);
                city["buildings"][static_cast<size_t>(type)]["level"] = queue[0].value("Item2", 0);
                queue.erase(queue.begin());
            }
        }
        json& running = me["runningResearch"];
        if (!running.is_array()) running = json::array();
        // Research entries are laid out differently from building entries: id, end, level here,
        // but type, level, end above. Mixing them up would treat a level as a time.
        while (!running.empty() && running[0].value("Item2", int64_t{0}) <= t) {
            me["scienceLevel"][static_cast<size_t>(running[0].value("Item1", 0))] =
                running[0].value("Item3", 0);
            running.erase(running.begin());
        }
    }

    // ---- answers (with the mutex held)
    json globalEconomy(int64_t t) {
        // Building an answer also changes the record: the time sent to the client is stored as the
        // time of the last update.
        me["playerResources"]["last_update_realtime"] = t;
        return {{"updateTimestamp", t}, {"newGlobalResourceStorages", globalStorage()}};
    }
    // Adds one city's storages to the global ones. Storages are copied into the answer, so this
    // must be called after the action has made its last change to them.
    json localEconomy(json& city, int64_t t) {
        json answer = globalEconomy(t);
        city["cityResources"]["last_update_realtime"] = t;
        answer["cityId"] = city.at("i");
        answer["newLocalResourceStorages"] = localStorage(city);
        return answer;
    }
    json buildingAnswer(json& city, int64_t t) {
        json answer = localEconomy(city, t);
        answer["buildings"] = city["buildings"];
        answer["buildingInUpgrade"] = city["buildingInUpgrade"];
        answer["pass"] = pass();
        return answer;
    }
    json researchAnswer(int64_t t) {
        json answer = globalEconomy(t);
        answer["scienceLevel"] = me["scienceLevel"];
        answer["runningResearch"] = me["runningResearch"];
        answer["pass"] = pass();
        return answer;
    }
    // Common answer of the item actions. A record whose "statistic" is not an object makes value()
    // throw, and the action is then refused as a whole.
    json craftingAnswer() {
        return {{"crafting_resource_storage", craftingStorage()},
                {"equippedItems", me["equippedItems"]},
                {"items", me["items"]},
                {"itemsUpgraded", me["statistic"].value("itemsUpgraded", 0)}};
    }
    json flagAnswer(json& city, int64_t t) {
        json answer = localEconomy(city, t);
        answer["cityFlag"] = city["flag"];
        answer["flagInventory"] = me["flags"];
        return answer;
    }
    // A missing chest matrix is answered as an empty list; the local copy keeps this out of the
    // record.
    json tuppesAnswer() {
        json chests = me["chestmatrix"];
        if (chests.is_null()) chests = json::array();
        return {
            {"chests", chests}, {"tuppi", me["tuppi"]}, {"tuppiSent", me["statistic"].value("tuppiSent", 0)}};
    }

    // ---- buildings
    json& building(json& city, int32_t type) {
        // Refuses a type outside the list as well as a null slot, which stands for a building the
        // city does not have.
        json& list = city["buildings"];
        if (type < 0 || !list.is_array() || static_cast<size_t>(type) >= list.size() ||
            list[static_cast<size_t>(type)].is_null())
            refuse("the city has no building " + std::to_string(type));
        return list[static_cast<size_t>(type)];
    }

    // Queues the next level of a building and pays for it at once from the city's own storages.
    json upgradeBuilding(const Body& b, int64_t t) {
        json& city = cityAt(b.hex(1));
        const int32_t type = b.int32(2), level = b.int32(3);
        int32_t after = building(city, type).value("level", 0);
        json& queue = city["buildingInUpgrade"];
        // The level to follow is the last one queued for this building, or the built one if none
        // is queued. With level 3 built and 4 in the queue, 5 is accepted and 4 is refused.
        for (const json& e : queue)
            if (e.value("Item1", -1) == type) after = e.value("Item2", 0);
        if (level != after + 1)
            refuse("level " + std::to_string(level) + " does not follow " + std::to_string(after));
        if (static_cast<int32_t>(queue.size()) >= queueLength(false)) refuse("the build queue is full");
        // From here on the name config means this level's entry and hides the World's
        // configuration.
        const json& config = buildingLevel(type, level);
        pay(localStorage(city), config.value("costs", json::array()), "resourceID", "upgrade");
        // Waiting entries run one after another. If the last one ends at 5,000 and this level
        // takes 2,000 ms, the new entry ends at 7,000; with an empty queue it starts at t.
        const int64_t start = queue.empty() ? t : queue.back().value("Item3", t);
        queue.push_back(tuple({type, level, start + config.value("duration", int64_t{0})}));
        return buildingAnswer(city, t);
    }

    // Completes the entry in progress for gems. The client names type and level, so a request that
    // arrives after that entry finished by itself does not buy the next one.
    json finishBuilding(const Body& b, int64_t t) {
        json& city = cityAt(b.hex(1));
        const int32_t type = b.int32(2), level = b.int32(3);
        json& queue = city["buildingInUpgrade"];
        if (queue.empty() || queue[0].value("Item1", -1) != type || queue[0].value("Item2", -1) != level)
            refuse("not the head of the build queue");
        // finishByClock has already removed the entries that ended by t, so the head still has
        // time left.
        const int64_t head = queue[0].value("Item3", t);
        json& diamonds = globalStorage()[DIAMOND];
        const int32_t price = gemPrice(head - t);
        if (diamonds.get<double>() < price) refuse("not enough gems");
        diamonds = diamonds.get<double>() - price;
        // Moves the whole queue forward by the time the head had left. At t = 1,000 with ends
        // 61,000 and 91,000 the new ends are 1,000 and 31,000: the head is due now and the next
        // entry keeps its 30 s. The 60 s skipped cost 2 gems.
        for (json& e : queue) e["Item3"] = e.value("Item3", t) + t - head;
        finishByClock(t);
        return buildingAnswer(city, t);
    }

    // Just the last entry can go: later entries build on the level and the end time of those
    // before them, and removing one from the middle would leave a gap in both.
    json cancelBuilding(const Body& b, int64_t t) {
        json& city = cityAt(b.hex(1));
        const int32_t type = b.int32(2), level = b.int32(3);
        json& queue = city["buildingInUpgrade"];
        if (queue.empty() || queue.back().value("Item1", -1) != type ||
            queue.back().value("Item2", -1) != level)
            refuse("only the last queue entry can be cancelled");
        // The full configured costs come back, even if the entry is already in progress.
        refund(localStorage(city), buildingLevel(type, level).value("costs", json::array()), "resourceID");
        queue.erase(queue.end() - 1);
        return buildingAnswer(city, t);
    }

    // No entry is left to depend on another once the queue is cleared, so the order of the refunds
    // does not matter. An empty queue is accepted and changes nothing but the timestamps.
    json cancelAllBuildings(const Body& b, int64_t t) {
        json& city = cityAt(b.hex(1));
        json& queue = city["buildingInUpgrade"];
        for (const json& e : queue)
            refund(localStorage(city),
                   buildingLevel(e.value("Item1", 0), e.value("Item2", 0)).value("costs", json::array()),
                   "resourceID");
        queue = json::array();
        return buildingAnswer(city, t);
    }

    // Notes a hex the city will take. The client sends the neighbour it grows from, and one pass
    // over the city's hexes checks that the neighbour is owned and the wanted hex is not.
    void claimField(const Body& b) {
        json& city = cityAt(b.hex(1));
        const Hex field = b.hex(2), neighbour = b.hex(3);
        bool owned = false, claimedAlready = false;
        for (const json& f : city["cF"]) {
            auto h = parseHex(f.get<std::string>());
            if (h && *h == neighbour) owned = true;
            if (h && *h == field) claimedAlready = true;
        }
        if (claimedAlready) refuse("the city owns that hex already");
        if (!owned || !adjacent(neighbour, field)) refuse("no owned hex of the city next to " + field.text());
        // There is one slot, so a later claim replaces an earlier one.
        city["claimedforNextRound"] = field.text();
    }

    // ---- research
    json research(const Body& b, int64_t t) {
        const int32_t id = b.int32(1), level = b.int32(2);
        json& levels = me["scienceLevel"];
        if (!levels.is_array() || id < 0 || static_cast<size_t>(id) >= levels.size())
            refuse("no such research");
        // A negative level means not researched, as trainUnit reads it, so a topic at -1 accepts
        // level 0 first.
        int32_t after = levels[static_cast<size_t>(id)].get<int32_t>();
        json& running = me["runningResearch"];
        for (const json& e : running)
            if (e.value("Item1", -1) == id) after = e.value("Item3", 0);
        if (level != after + 1)
            refuse("level " + std::to_string(level) + " does not follow " + std::to_string(after));
        if (static_cast<int32_t>(running.size()) >= queueLength(true)) refuse("the research queue is full");
        const json& config = researchLevel(id, level);
        pay(globalStorage(), config.value("costs", json::array()), "resourceID", "research");
        const int64_t start = running.empty() ? t : running.back().value("Item2", t);
        // The end goes in the middle and the level last, the layout finishByClock expects of
        // research entries.
        running.push_back(tuple({id, start + config.value("duration", int64_t{0}), level}));
        return researchAnswer(t);
    }

    // The same gem purchase as finishBuilding: price the time left, move the queue so that the
    // head ends at t, then let finishByClock apply the level.
    json finishResearch(const Body& b, int64_t t) {
        const int32_t id = b.int32(1), level = b.int32(2);
        json& running = me["runningResearch"];
        if (running.empty() || running[0].value("Item1", -1) != id || running[0].value("Item3", -1) != level)
            refuse("not the head of the research queue");
        const int64_t head = running[0].value("Item2", t);
        json& diamonds = globalStorage()[DIAMOND];
        const int32_t price = gemPrice(head - t);
        if (diamonds.get<double>() < price) refuse("not enough gems");
        diamonds = diamonds.get<double>() - price;
        // Here the end is "Item2"; "Item3" holds the level and must not be shifted.
        for (json& e : running) e["Item2"] = e.value("Item2", t) + t - head;
        finishByClock(t);
        return researchAnswer(t);
    }

    // ---- items
    json& owned(int32_t series, int32_t level) {
        json& items = me["items"];
        if (series < 0 || level < 0 || !items.is_array() || static_cast<size_t>(series) >= items.size() ||
            static_cast<size_t>(level) >= items[static_cast<size_t>(series)].size())
            refuse("no such item");
        return items[static_cast<size_t>(series)][static_cast<size_t>(level)];
    }
    json& equipped() {
        json& e = me["equippedItems"];
        if (!e.is_array()) e = json::array();
        return e;
    }
    static bool isEntry(const json& e, int32_t series, int32_t level) {
        return e.value("Item1", -1) == series && e.value("Item2", -1) == level;
    }

    // Wears an item the player holds, in place of the worn one of the same category. The held
    // count does not change, since a worn item still counts as owned.
    json equip(const Body& b) {
        const int32_t series = b.int32(1), level = b.int32(2);
        if (owned(series, level).get<int32_t>() < 1) refuse("you do not own that item");
        const int32_t category =
            configuredAt(config.at("items"), series, "item series").value("category", -1);
        json& worn = equipped();
        for (auto it = worn.begin(); it != worn.end(); ++it) {
            const json& s = configuredAt(config.at("items"), it->value("Item1", -1), "item series");
            // The different defaults keep two series without a category from being taken for the
            // same one.
            if (s.value("category", -2) == category) {
                // Erasing invalidates the iterator, so the loop has to end here.
                worn.erase(it);
                break;
            }
        }
        worn.push_back(tuple({series, level}));
        return craftingAnswer();
    }

    json unequip(const Body& b) {
        const int32_t series = b.int32(1), level = b.int32(2);
        json& worn = equipped();
        auto it =
            std::find_if(worn.begin(), worn.end(), [&](const json& e) { return isEntry(e, series, level); });
        if (it == worn.end()) refuse("that item is not worn");
        worn.erase(it);
        return craftingAnswer();
    }

    // Turns one item into one of the next level, paid from the crafting storages. With "Item3"
    // true, the worn entry moves up with it.
    json upgradeItem(const Body& b) {
        const int32_t series = b.int32(1), level = b.int32(2);
        const bool useEquipped = b.boolean(3);
        json& lower = owned(series, level);
        // Refuses an upgrade beyond the last level the record has room for. The call above has
        // already bounded the level, so adding 1 cannot overflow.
        json& upper = owned(series, level + 1);
        if (lower.get<int32_t>() < 1) refuse("you do not own that item");
        json& worn = equipped();
        auto it =
            std::find_if(worn.begin(), worn.end(), [&](const json& e) { return isEntry(e, series, level); });
        if (useEquipped && it == worn.end()) refuse("that item is not worn");
        // Touches the crafting storages alone, so the iterator into the worn items is still valid
        // further down.
        pay(craftingStorage(), itemLevel(series, level + 1).value("costs", json::array()),
            "craftingresourceID", "upgrade");
        lower = lower.get<int32_t>() - 1;
        upper = upper.get<int32_t>() + 1;
        if (useEquipped) {
            worn.erase(it);
            worn.push_back(tuple({series, level + 1}));
        }
        me["statistic"]["itemsUpgraded"] = me["statistic"].value("itemsUpgraded", 0) + 1;
        return craftingAnswer();
    }

    // The amount is what the player receives; the price follows from the exchange's factor.
    json exchange(const Body& b) {
        const int32_t id = b.int32(1);
        const int64_t amount = b.integer(2);
        const json* found = nullptr;
        // The loop runs to the end, so with duplicate ids the last entry counts.
        for (const json& e : config.at("resourceexchangeCrafting"))
            if (e.value("exchangeID", -1) == id) found = &e;
        if (!found) refuse("no such exchange");
        const double factor = found->value("factor", 0.0);
        if (amount <= 0 || !(factor > 0)) refuse("nothing to exchange");
        json& storage = craftingStorage();
        // A negative position becomes a huge number in the cast and is caught by the size check
        // below.
        const auto from = static_cast<size_t>(found->value("resourceIDFrom", 0));
        const auto to = static_cast<size_t>(found->value("resourceIDTo", 0));
        if (!storage.is_array() || from >= storage.size() || to >= storage.size()) refuse("no such storage");
        // The price is cut to a whole number: 10 units at a factor of 4 cost 2, not 2.5, and at a
        // factor of 0.25 they cost 40.
        const auto price = static_cast<int64_t>(static_cast<float>(amount) / static_cast<float>(factor));
        if (storage[from].get<int64_t>() < price) refuse("not enough to exchange");
        storage[from] = storage[from].get<int64_t>() - price;
        // Reads the storage again rather than reusing an earlier value, so the sum is right even
        // if both sides of the exchange are the same resource.
        storage[to] = storage[to].get<int64_t>() + amount;
        return craftingAnswer();
    }

    // Gives back a configured share of the item's own level costs for each item taken apart.
    json disassemble(const Body& b) {
        const int32_t series = b.int32(1), level = b.int32(2), count = b.int32(3);
        json& have = owned(series, level);
        if (count < 1 || have.get<int32_t>() < count) refuse("you do not own that many");
        json& storage = craftingStorage();
        const double refundFactor = config.at("general").value("itemsRefund", 0.0);
        for (const json& cost : itemLevel(series, level).value("costs", json::array())) {
            const auto k = static_cast<size_t>(cost.value("craftingresourceID", 0));
            if (!storage.is_array() || k >= storage.size()) refuse("no such storage");
            // Rounded up once over the whole count, not per item: a factor of 0.5, 3 items and a
            // cost of 5 give 7.5 and so 8, while three separate requests would give 3 each, 9
            // together.
            const auto back = static_cast<int64_t>(std::ceil(
                static_cast<float>(refundFactor) * static_cast<float>(count * cost.value("amount", 0))));
            storage[k] = storage[k].get<int64_t>() + back;
        }
        have = have.get<int32_t>() - count;
        return craftingAnswer();
    }

    // ---- flags
    json& flagCount(int32_t type, int32_t level) {
        // An entry holds the number in use on cities in "Item1" and the number owned in "Item2",
        // so the difference is what is free. This lookup never grows the table; ownedFlag does.
        json& flags = me["flags"];
        if (type < 0 || level < 0 || !flags.is_array() || static_cast<size_t>(type) >= flags.size() ||
            static_cast<size_t>(level) >= flags[static_cast<size_t>(type)].size())
            refuse("no such flag");
        return flags[static_cast<size_t>(type)][static_cast<size_t>(level)];
    }
    // A city's flag stores the end of its cooldown in "Item3". A change is allowed from exactly
    // that moment on, and a city without a flag has no cooldown.
    static void checkCooldown(const json& city, int64_t t) {
        const json& flag = city["flag"];
        if (flag.is_object() && flag.value("Item3", int64_t{0}) > t)
            refuse("the city's flag is in its cooldown");
    }

    json setFlag(const Body& b, int64_t t) {
        json& city = cityAt(b.hex(1));
        const int32_t type = b.int32(2), level = b.int32(3);
        json& count = flagCount(type, level);
        // Tested before the old flag is given back, so replacing a flag by one of the same kind
        // takes a second free one.
        if (count.value("Item2", 0) - count.value("Item1", 0) < 1) refuse("no free flag of that kind");
        checkCooldown(city, t);
        if (city["flag"].is_object()) {
            // The old flag returns to the free ones. It may be the same entry as count, which is
            // why the line after this block reads the number again: with 2 in use it goes to 1 and
            // back to 2.
            json& old = flagCount(city["flag"].value("Item1", 0), city["flag"].value("Item2", 0));
            old["Item1"] = old.value("Item1", 0) - 1;
        }
        count["Item1"] = count.value("Item1", 0) + 1;
        city["flag"] = tuple({type, level, t + config.at("general").value("flagCooldown", int64_t{0})});
        return flagAnswer(city, t);
    }

    // Frees the flag and drops the cooldown stored with it, so the next setFlag on this city need
    // not wait.
    json removeFlag(const Body& b, int64_t t) {
        json& city = cityAt(b.hex(1));
        if (!city["flag"].is_object()) refuse("the city has no flag");
        checkCooldown(city, t);
        json& count = flagCount(city["flag"].value("Item1", 0), city["flag"].value("Item2", 0));
        count["Item1"] = count.value("Item1", 0) - 1;
        city["flag"] = nullptr;
        return flagAnswer(city, t);
    }

    // Melts three free flags into one of the target level. A target of 0 asks for level -1 and is
    // refused by the first lookup.
    void craftFlag(const Body& b) {
        const int32_t type = b.int32(1), target = b.int32(2);
        json& lower = flagCount(type, target - 1);
        json& upper = flagCount(type, target);
        if (lower.value("Item2", 0) - lower.value("Item1", 0) < 3)
            refuse("three free flags of the lower level needed");
        lower["Item2"] = lower.value("Item2", 0) - 3;
        upper["Item2"] = upper.value("Item2", 0) + 1;
    }

    // ---- flag packs
    // The owned count of a flag, the inventory grown to hold it.
    json& ownedFlag(int32_t type, int32_t level) {
        // Growing an array can move its elements, so the returned reference is good until the next
        // call. Type and level must not be negative, or the casts would ask for an enormous table.
        json& flags = me["flags"];
        if (!flags.is_array()) flags = json::array();
        while (flags.size() <= static_cast<size_t>(type)) flags.push_back(json::array());
        json& levels = flags[static_cast<size_t>(type)];
        while (levels.size() <= static_cast<size_t>(level)) levels.push_back(tuple({0, 0}));
        return levels[static_cast<size_t>(level)];
    }

    // Pays the pack's gems and draws its flags with the server's engine. The checks for price and
    // contents come before the draws, so a pack refused by them does not advance the sequence.
    json openFlagPack(const Body& b) {
        const int32_t id = b.int32(1);
        const json* pack = nullptr;
        if (config.contains("flagpacks") && config.at("flagpacks").is_array())
            for (const json& p : config.at("flagpacks"))
                if (p.value("id", -1) == id) pack = &p;
        if (!pack) refuse("no flag pack " + std::to_string(id));
        const int32_t gems = pack->value("gems", 0);
        json& diamonds = globalStorage()[DIAMOND];
        if (diamonds.get<double>() < gems) refuse("not enough gems");
        const std::vector<int32_t> weights = pack->value("levelprobability", std::vector<int32_t>{});
        int64_t sum = 0;
        // Negative weights count as 0, here and in the loop that picks the tier; the two must
        // agree or that loop could run past the last weight.
        for (int32_t w : weights) sum += std::max(w, 0);
        const size_t types = config.contains("flags") ? config.at("flags").size() : 0;
        if (sum <= 0 || types == 0) refuse("flag pack " + std::to_string(id) + " holds nothing");
        diamonds = diamonds.get<double>() - gems;
        json loot = json::array();
        for (int place = 0; place < FLAGS_PER_PACK; ++place) {
            // Picks the tier by weight: r is below the sum, and each weight is taken off until r
            // falls inside one. With weights 70, 25, 5 and r = 80, 70 is taken off, the 10 left is
            // below 25, and the result is tier 1. A tier of weight 0 cannot be hit.
            int64_t r = static_cast<int64_t>((*random)() % static_cast<uint64_t>(sum));
            int32_t tier = 0;
            while (r >= std::max(weights[static_cast<size_t>(tier)], 0))
                r -= std::max(weights[static_cast<size_t>(tier++)], 0);
            // Flag types are equally weighted and independent of the tier, and a pack can hold the
            // same flag more than once.
            const auto type = static_cast<int32_t>((*random)() % types);
            json& owned = ownedFlag(type, tier);
            owned["Item2"] = owned.value("Item2", 0) + 1;
            loot.push_back(tuple({type, tier}));
        }
        return {{"loot", loot}};
    }

    // ---- chests
    // My unopened chests of a tier: the sum over every cell of the chest matrix.
    int32_t chestsHeld(int32_t tier) {
        int32_t held = 0;
        const json& matrix = me["chestmatrix"];
        // A negative tier would pass as a huge index below, so it is answered with 0 chests.
        if (!matrix.is_array() || tier < 0) return 0;
        for (const json& row : matrix)
            for (const json& cell : row)
                if (cell.is_array() && static_cast<size_t>(tier) < cell.size())
                    held += cell[static_cast<size_t>(tier)].get<int32_t>();
        return held;
    }
    // Empties the cells in order until enough are taken: with 2 and 3 in two cells, taking 4
    // leaves 0 and 1. The caller has to make sure with chestsHeld that there are enough, as a
    // remainder is not reported.
    void takeChests(int32_t tier, int32_t count) {
        for (json& row : me["chestmatrix"])
            for (json& cell : row) {
                if (count == 0 || !cell.is_array() || static_cast<size_t>(tier) >= cell.size()) continue;
                json& here = cell[static_cast<size_t>(tier)];
                const int32_t taken = std::min(count, here.get<int32_t>());
                here = here.get<int32_t>() - taken;
                count -= taken;
            }
    }
    json& capital() {
        for (json& city : cities())
            if (city.value("iCa", false)) return city;
        refuse("you have no capital");
    }

    // ---- quests
    // What the record says a statistic or building quest has reached; none for the other quests,
    // which are taken as sent.
    std::optional<double> questMeasure(int32_t quest) const {
        // Uses find and value throughout because this method is const and [] must not be used for
        // a missing key there. Without statistics each measure is 0, so a quest with a positive
        // threshold is refused rather than taken as sent.
        const json empty = json::object();
        const auto it = me.find("statistic");
        const json& stats = it != me.end() && it->is_object() ? *it : empty;
        const auto number = [&stats](const char* key) { return stats.value(key, 0.0); };
        const auto entry = [&stats](const char* key, size_t k) {
            const auto list = stats.find(key);
            return list != stats.end() && list->is_array() && k < list->size() && (*list)[k].is_number()
                       ? (*list)[k].get<double>()
                       : 0.0;
        };
        // Quests 7-15, 22 and 23 measure the highest level reached with their building.
        constexpr std::array<int32_t, 11> BUILDING_QUESTS = {7, 8, 9, 10, 11, 12, 13, 14, 15, 22, 23};
        // Runs parallel to the list above: the building at a position belongs to the quest at the
        // same position, so quest 7 looks at type 4 and quest 23 at type 3. An entry has to be
        // added to both.
        constexpr std::array<int32_t, 11> BUILDING_TYPES = {4, 0, 2, 1, 10, 7, 5, 8, 9, 6, 3};
        for (size_t k = 0; k < BUILDING_QUESTS.size(); ++k)
            if (BUILDING_QUESTS[k] == quest)
                return entry("maxReachedBuildingLevel", static_cast<size_t>(BUILDING_TYPES[k]));
        switch (quest) {
            case 0:
                return number("roundsAlive");
            case 1:
                return entry("totalProducedLocalResources", 0);
            case 2:
                return entry("totalProducedLocalResources", 1);
            case 3:
                return entry("totalProducedGlobalResources", 0);
            case 4:
                return entry("totalProducedGlobalResources", 2);  // SCIENCE
            case 5:
                return entry("totalProducedGlobalResources", 3);  // HORSE
            case 6:
                return entry("totalProducedGlobalResources", 1);  // IRON
            case 16:
            case 52:
                return number("totalUnitsKilled");
            case 17:
                return number("totalUnitsBuilt");
            case 18:
            case 53:
                return number("totalHunterHarvests");
            case 19:
                return number("totalResearchesResearched");
            case 20:
                return number("currentCityCount");
            case 36:
                return number("tuppiSent");
            case 37:
                return number("itemsUpgraded");
            case 39:
                return number("totalCitiesCaptured") + number("totalCitiesDestroyed");
            case 40:
                return number("currentTotalPopulation");
            case 55:
                return number("totalPirateBasesKilled");
            default:
                // Tells claimQuest to skip the threshold check, unlike a measure of 0.
                return std::nullopt;
        }
    }
    // The capacity of the city's STORAGE building at its level; none without one.
    std::optional<double> storageCapacity(const json& city) const {
        const auto buildings = city.find("buildings");
        if (buildings == city.end() || !buildings->is_array()) return std::nullopt;
        // Goes by the entry's "buildingType", not its position. Without such a building there is
        // no cap, whereas a level without "capacity" counts as a cap of 0.
        for (const json& b : *buildings)
            if (b.is_object() && b.value("buildingType", -1) == STORAGE)
                return buildingLevel(STORAGE, b.value("level", 0)).value("capacity", 0.0);
        return std::nullopt;
    }
    // ("claimQuest") the next stage of a quest, its dependencies claimed and, for a measured quest,
    // its threshold reached: the rewards go to my global storages and my capital's local ones.
    json claimQuest(const Body& b, int64_t t) {
        const int32_t quest = b.int32(1), stage = b.int32(2);
        const json& quests = config.at("quests");
        if (!quests.is_array() || quest < 0 || static_cast<size_t>(quest) >= quests.size())
            refuse("no quest " + std::to_string(quest));
        json& claimed = me["queststages"];
        if (!claimed.is_array() || static_cast<size_t>(quest) >= claimed.size())
            refuse("the record holds no stage of quest " + std::to_string(quest));
        // The record holds the last claimed stage of each quest. A quest at 1 accepts stage 2 and
        // nothing else, so stages can neither be skipped nor claimed twice.
        const auto claimedOf = [&claimed](int32_t id) {
            return claimed[static_cast<size_t>(id)].get<int32_t>();
        };
        if (stage != claimedOf(quest) + 1)
            refuse("stage " + std::to_string(stage) + " of quest " + std::to_string(quest) +
                   " is not the next one");
        const json& stageConfig =
            configuredAt(configured(quests[static_cast<size_t>(quest)], "stages", "quest stages"), stage,
                         "stage " + std::to_string(stage) + " of quest " + std::to_string(quest));
        for (const json& dependency : stageConfig.value("dependencies", json::array())) {
            const int32_t id = dependency.value("id", -1), needed = dependency.value("stage", 0);
            // A dependency on a quest the record does not know is passed over instead of blocking
            // the claim.
            if (id < 0 || id >= QUEST_COUNT || static_cast<size_t>(id) >= claimed.size()) continue;
            if (claimedOf(id) < needed)
                refuse("stage " + std::to_string(needed) + " of quest " + std::to_string(id) +
                       " is not claimed");
        }
        if (const auto measure = questMeasure(quest);
            measure && *measure < stageConfig.value("threshold", 0.0))
            refuse("quest " + std::to_string(quest) + " has not reached its threshold");

        // Needed even if the stage has global rewards alone, because the answer carries the
        // capital's storages.
        json& city = capital();
        json& global = globalStorage();
        json& local = localStorage(city);
        const auto add = [](json& storage, const json& reward, const std::optional<double>& cap) {
            const auto k = reward.value("resourceID", -1);
            if (!storage.is_array() || k < 0 || static_cast<size_t>(k) >= storage.size())
                refuse("no storage for reward resource " + std::to_string(k));
            const double stored = storage[static_cast<size_t>(k)].get<double>();
            double sum = stored + reward.value("amount", 0.0);
            // A storage already above the cap keeps what it holds.
            if (cap) sum = std::max(stored, std::min(sum, *cap));
            storage[static_cast<size_t>(k)] = sum;
        };
        const std::optional<double> capacity = storageCapacity(city);
        for (const json& reward : stageConfig.value("globalResourceRewards", json::array()))
            add(global, reward, std::nullopt);
        for (const json& reward : stageConfig.value("localResourceRewards", json::array())) {
            const auto k = reward.value("resourceID", -1);
            add(local, reward, k == WOOD || k == STONE ? capacity : std::nullopt);
        }
        claimed[static_cast<size_t>(quest)] = stage;
        json answer = localEconomy(city, t);
        answer["queststages"] = claimed;
        return answer;
    }

    // Loot is drawn from the record and the request alone, so the same record opening the same chests
    // gets the same loot. Each chest gives one local resource, one global resource (never diamonds),
    // one crafting resource of the chest's tier (tier 3 at most) and one item of the chest's level.
    json openChests(const Body& b, int64_t t) {
        const int32_t tier = b.int32(1), count = b.int32(2);
        if (tier < 0 || count < 1 || chestsHeld(tier) < count) refuse("you do not hold that many chests");
        const json& series = config.at("items");
        if (!series.is_array() || series.empty()) refuse("no items are configured");
        json& city = capital();
        json& global = globalStorage();
        json& local = localStorage(city);
        json& crafting = craftingStorage();
        if (!global.is_array() || !local.is_array() || !crafting.is_array() || global.size() < DIAMOND ||
            local.empty() || crafting.size() < 16)
            refuse("the record's storages are too short");

        // The record's text changes as soon as chests are taken or loot is added, so the next
        // opening draws from another seed. finishByClock has run before this, so entries finished
        // by then are part of the text.
        const std::string seedText = me.dump() + "/" + std::to_string(tier) + "/" + std::to_string(count);
        std::seed_seq seed(seedText.begin(), seedText.end());
        std::mt19937 draw(seed);
        // Each list is as long as the storage it is added to later, with one zero per resource.
        // The crafting list has a fixed length of 16: four resources with four tiers each.
        std::vector<int64_t> globalLoot(global.size(), 0), localLoot(local.size(), 0), craftingLoot(16, 0);
        json itemLoot = json::array();
        for (const json& s : series)
            itemLoot.push_back(std::vector<int32_t>(s.value("level", json::array()).size(), 0));
        for (int32_t k = 0; k < count; ++k) {
            // The amount is drawn before the resource, because the right side of += is evaluated
            // first. Changing the number or order of draws changes the loot a given record gets.
            // For tier 2 the amounts are 150 to 199 here and 60 to 79 for the global resource.
            localLoot[draw() % local.size()] += 50 * (tier + 1) + static_cast<int64_t>(draw() % 50);
            globalLoot[draw() % DIAMOND] += 20 * (tier + 1) + static_cast<int64_t>(draw() % 20);
            // The position is four times the resource plus the tier, so tier 2 chests fill 2, 6,
            // 10 or 14, with 1 to 5 units each.
            craftingLoot[(draw() % 4) * 4 + static_cast<size_t>(std::min(tier, 3))] +=
                1 + static_cast<int64_t>(draw() % 5);
            json& levels = itemLoot[draw() % itemLoot.size()];
            if (!levels.empty()) {
                // A chest above the series' last level gives an item of that last level. A series
                // without levels gives nothing.
                json& n = levels[std::min(static_cast<size_t>(tier), levels.size() - 1)];
                n = n.get<int32_t>() + 1;
            }
        }

        takeChests(tier, count);
        for (size_t r = 0; r < global.size(); ++r) global[r] = global[r].get<double>() + globalLoot[r];
        for (size_t r = 0; r < local.size(); ++r) local[r] = local[r].get<double>() + localLoot[r];
        for (size_t r = 0; r < 16; ++r) crafting[r] = crafting[r].get<int64_t>() + craftingLoot[r];
        for (size_t s = 0; s < itemLoot.size(); ++s)
            for (size_t v = 0; v < itemLoot[s].size(); ++v)
                if (const int32_t n = itemLoot[s][v].get<int32_t>(); n > 0) {
                    // Refuses if the record's item table is shorter than the configuration. The
                    // chests taken above are not lost then, since the whole copy is dropped.
                    json& have = owned(static_cast<int32_t>(s), static_cast<int32_t>(v));
                    have = have.get<int32_t>() + n;
                }
        json answer = localEconomy(city, t);
        answer["globalResourceLoot"] = globalLoot;
        answer["localResourceLoot"] = localLoot;
        answer["craftingResourceLoot"] = craftingLoot;
        answer["itemLoot"] = itemLoot;
        return answer;
    }

    // ---- season pass
    json claimPass(const Body& b) {
        const int32_t until = b.int32(1);
        json& p = pass();
        const int32_t perLevel = config.at("goldenPass").value("pointsPerLevel", 0);
        if (perLevel <= 0) refuse("no pass levels configured");
        // Levels count from 0: 350 points at 100 per level give 3 - 1 = 2, and fewer than 100
        // points give -1, no level at all.
        const int32_t reached = p.value("Item3", 0) / perLevel - 1;
        const int32_t level = until == -1 ? reached : until;
        if (level > reached) refuse("level " + std::to_string(level) + " not reached");
        if (level <= p.value("Item2", -1)) refuse("nothing left to claim");
        p["Item2"] = level;
        if (settings.paidPass) p["Item4"] = level;
        // A copy, so "$type" is removed from the answer but stays in the record.
        json record = me;
        record.erase("$type");
        return record;
    }

    // ---- explorers
    json& explorer(int32_t id) {
        json& list = me["tuppi"];
        if (list.is_array())
            for (json& e : list)
                if (e.value("id", -1) == id) return e;
        refuse("no explorer " + std::to_string(id));
    }

    // Sends an explorer to a ruin. The loot is already fixed here from the explorer's level;
    // "finishAt" is what keeps collectTuppes from handing it out early.
    json sendTuppes(const Body& b, int64_t t) {
        const Hex ruin = b.hex(1);
        json& e = explorer(b.int32(2));
        // An explorer is free when its loot has been collected and its time is over; loot still
        // waiting blocks the next trip.
        if (!e["chestLoot"].is_null() || e.value("finishAt", int64_t{0}) > t)
            refuse("the explorer is not back");
        const json& level = configuredAt(config.at("tuppilevel"), e.value("level", 0), "explorer level");
        e["destination"] = ruin.text();
        // Added to a time in milliseconds, so the configured duration is in milliseconds too.
        e["finishAt"] = t + level.value("dauer", int64_t{0});
        // One count per chest tier, and the chests are all of tier 0.
        e["chestLoot"] = json::array({level.value("kisten", 1), 0, 0});
        me["statistic"]["tuppiSent"] = me["statistic"].value("tuppiSent", 0) + 1;
        return tuppesAnswer();
    }

    json collectTuppes(const Body& b, int64_t t) {
        json& e = explorer(b.int32(1));
        if (e["chestLoot"].is_null() || e.value("finishAt", int64_t{0}) > t) refuse("no loot waits");
        json& chests = me["chestmatrix"];
        // A missing or empty matrix becomes one cell with three tiers, which makes the access to
        // the first cell below valid.
        if (!chests.is_array() || chests.empty())
            chests = json::array({json::array({json::array({0, 0, 0})})});
        json& cell = chests[0][0];
        const json& loot = e["chestLoot"];
        // Stops at the shorter of the two lists; tiers the cell has no room for are not added.
        for (size_t k = 0; k < loot.size() && k < cell.size(); ++k)
            cell[k] = cell[k].get<int32_t>() + loot[k].get<int32_t>();
        // Null marks the explorer as free again and makes a second collection fail.
        e["chestLoot"] = nullptr;
        e["xp"] = e.value("xp", 0) + 10;
        return tuppesAnswer();
    }

    // ---- training
    static void count(json& me, int32_t type, int32_t delta) {
        const char* key =
            type == WARLORD ? "usedWarlords" : (type == SETTLER ? "usedSettlersize" : "usedArmysize");
        me[key] = me.value(key, 0) + delta;
    }
    // The place is passed in rather than read from the building, since cancelTrain reports an
    // emptied place differently from how it is stored.
    json trainAnswer(const json& city, int32_t buildingType, json place, int64_t t) {
        json answer = globalEconomy(t);
        answer["cityId"] = city.at("i");
        answer["productionplace"] = std::move(place);
        answer["buildingType"] = buildingType;
        answer["usedArmysize"] = me.value("usedArmysize", 0);
        answer["usedWarlords"] = me.value("usedWarlords", 0);
        answer["usedSettlersize"] = me.value("usedSettlersize", 0);
        return answer;
    }

    // Starts training one unit in the harbor or the barracks, whichever its series belongs to. A
    // building trains one unit at a time.
    json trainUnit(const Body& b, int64_t t) {
        json& city = cityAt(b.hex(1));
        const int32_t type = b.int32(2), tier = b.int32(3), researchId = b.int32(4);
        const json& series = configuredAt(config.at("unitlist"), type, "unit " + std::to_string(type));
        const int32_t placeType = series.value("fieldtype", 1) == 0 ? HARBOR : BARRACKS;
        json& place = building(city, placeType);
        if (!place["productionplace"].is_null()) refuse("a unit is in training there already");
        // A negative id means that the unit needs no research.
        if (researchId >= 0) {
            const json& levels = me["scienceLevel"];
            if (!levels.is_array() || static_cast<size_t>(researchId) >= levels.size() ||
                levels[static_cast<size_t>(researchId)].get<int32_t>() < 0)
                refuse("research " + std::to_string(researchId) + " is not researched");
        }
        pay(globalStorage(), unitLevel(type, tier).value("costs", json::array()), "resourceID", "training");
        // The round is stored as the start of the training; the tier comes last, where cancelTrain
        // reads it for the refund.
        place["productionplace"] = tuple({type, settings.currentRound, tier});
        count(me, type, 1);
        return trainAnswer(city, placeType, place["productionplace"], t);
    }

    json cancelTrain(const Body& b, int64_t t) {
        json& city = cityAt(b.hex(1));
        const int32_t placeType = b.int32(2);
        if (placeType != BARRACKS && placeType != HARBOR) refuse("not a training building");
        json& place = building(city, placeType);
        // A copy, because the original is set to null before the method is done.
        const json training = place["productionplace"];
        if (!training.is_object()) refuse("nothing in training");
        const int32_t type = training.value("Item1", 0);
        refund(globalStorage(), unitLevel(type, training.value("Item3", 0)).value("costs", json::array()),
               "resourceID");
        place["productionplace"] = nullptr;
        count(me, type, -1);
        // The client gets a tuple of zeros for the empty place, while the record holds null, which
        // trainUnit tests for.
        return trainAnswer(city, placeType, tuple({SETTLER, 0, 0}), t);
    }

    // ---- the city itself
    // The name as the input field allows it: trimmed, 3 to 20 characters, no two blanks in a row.
    json changeCityName(const Body& b) {
        json& city = cityAt(b.hex(1));
        const json& item = b.item(2);
        if (!item.is_string()) badBody("Item2: expected a name");
        const std::string name = item.get<std::string>();
        // Must come before the checks of the first and last character, since front() and back()
        // need a name that is not empty.
        if (utf16Length(name) < MIN_NAME || utf16Length(name) > MAX_NAME)
            refuse("a name needs 3 to 20 characters");
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        // A name with blanks at its ends is refused, not trimmed for the client.
        if (blank(name.front()) || blank(name.back())) refuse("a name is not trimmed");
        if (name.find("  ") != std::string::npos) refuse("a name has two blanks in a row");
        city["name"] = name;
        return json();
    }

    // count crowns, each paid with the configured "crowns" costs from the city's local storages.
    json craftCrowns(const Body& b, int64_t t) {
        json& city = cityAt(b.hex(1));
        const int64_t n = b.integer(2);
        if (n < 1) refuse("craft at least one crown");
        const json& costs =
            configured(configured(config, "crowns", "crown crafting"), "costs", "crown costs");
        // The count is the factor of the payment: 3 crowns at 100 of a resource need 300. If the
        // crown storage is then found missing, the refusal drops this payment with the copy.
        pay(localStorage(city), costs, "resourceID", "crowns", static_cast<double>(n));
        json& global = globalStorage();
        if (!global.is_array() || global.size() <= static_cast<size_t>(CROWN)) refuse("no crown storage");
        global[static_cast<size_t>(CROWN)] =
            global[static_cast<size_t>(CROWN)].get<double>() + static_cast<double>(n);
        return localEconomy(city, t);
    }
    // In every city its count of crowns, each paid with the "crowns" costs from that city's storages;
    // every city is checked before any pays.
    //   [{"Item1": "x-y" city, "Item2": count >= 0}, ...]
    json craftCrownsMulti(const RecordedRequest& r, int64_t t) {
        const json body = json::parse(r.body, nullptr, false);
        if (r.method != "POST" || !body.is_array()) badBody("expected a JSON array body");
        const json& costs =
            configured(configured(config, "crowns", "crown crafting"), "costs", "crown costs");
        // Holds pointers to cities in the record. They stay valid because nothing below adds or
        // removes a city.
        std::vector<std::pair<json*, int64_t>> orders;
        for (const json& entry : body) {
            if (!entry.is_object()) badBody("expected {\"Item1\": city, \"Item2\": count}");
            auto hex = entry.find("Item1");
            auto count = entry.find("Item2");
            const auto h = hex != entry.end() && hex->is_string() ? parseHex(hex->get<std::string>()) : std::nullopt;
            if (!h) badBody("Item1: expected \"x-y\"");
            if (count == entry.end() || !count->is_number_integer()) badBody("Item2: expected an integer");
            const int64_t n = count->get<int64_t>();
            // A count of 0 is allowed: that city pays nothing but still appears in the answer.
            if (n < 0) refuse("a count below 0");
            orders.emplace_back(&cityAt(*h), n);
        }
        json& global = globalStorage();
        if (!global.is_array() || global.size() <= static_cast<size_t>(CROWN)) refuse("no crown storage");
        int64_t total = 0;
        for (auto& [city, n] : orders) {
            // Storages are checked city by city as each one pays. A shortage in the third city
            // refuses the request, and the payments of the first two vanish with the copy. A city
            // listed twice pays twice, the second time from what the first left.
            pay(localStorage(*city), costs, "resourceID", "crowns", static_cast<double>(n));
            total += n;
        }
        global[static_cast<size_t>(CROWN)] =
            global[static_cast<size_t>(CROWN)].get<double>() + static_cast<double>(total);
        // Copies the global storages into the answer, so it has to follow the addition of the
        // crowns.
        json answer = globalEconomy(t);
        json perCity = json::array();
        for (auto& [city, n] : orders) {
            (*city)["cityResources"]["last_update_realtime"] = t;
            perCity.push_back(tuple({city->at("i"), localStorage(*city)}));
        }
        answer["newLocalResourceStoragesPerCity"] = perCity;
        return answer;
    }
    // The length of UTF-8 text in UTF-16 units: two letters and one four-byte character count as
    // 4, although they take six bytes.
    static size_t utf16Length(const std::string& s) {
        size_t n = 0;
        for (unsigned char c : s) {
            if ((c & 0xC0) != 0x80) ++n;  // a lead byte starts a code point
            if ((c & 0xF8) == 0xF0) ++n;  // four-byte forms take two UTF-16 units
        }
        return n;
    }
};

}  // namespace

// Shared by the handlers and the ActionRoutes object through a shared_ptr, so installed routes
// keep working after the object is gone. The mutex guards the record, settings, engine and table
// pointer.
struct ActionRoutes::State {
    mutable std::mutex mutex;
    json me;
    json config;
    Settings settings;
    PlayerRoutes players;  // "getClan" only
    std::mt19937 random{FLAG_PACK_SEED};
    // Not owned: the table has to stay alive until another pointer is set here and requests
    // already using it are done.
    const ClanTable* clans = nullptr;

    // The record as it is given out: its alliance and invitations as the table has them now. Called
    // without the mutex, since the alliance routes read records inside the table's lock.
    json presented(json record) const {
        const ClanTable* table = nullptr;
        {
            std::lock_guard lock(mutex);
            table = clans;
        }
        // Runs on the caller's own copy with no lock held; the stored record keeps its own
        // alliance data.
        if (table) table->applyTo(record);
        return record;
    }
};

// Rejects a record without a player id, which getPlayer needs to recognise its player. The
// configuration is not checked here; a missing part of it shows as a refusal of the action that
// needs it.
ActionRoutes::ActionRoutes(json record, json configDocument, Settings settings)
    : state(std::make_shared<State>()) {
    if (!record.is_object() || !record.contains("playerId"))
        throw std::invalid_argument("ActionRoutes: the record needs a playerId");
    state->me = std::move(record);
    state->config = std::move(configDocument);
    state->settings = std::move(settings);
}

// Handlers capture the shared state, not this object. The local helpers capture the server and
// each other by reference, which is fine because they are used during this call alone.
void ActionRoutes::install(TestServer& server) const {
    state->players.install(server);
    server.handle("getPlayer", [s = state](const RecordedRequest& r) {
        const json body = json::parse(r.body, nullptr, false);
        if (r.method != "POST" || !body.is_object() || !body.contains("Item1") ||
            !body["Item1"].is_number_integer())
            return Reply{400, "expected {\"Item1\": player id}", TEXT};
        json me;
        {
            std::lock_guard lock(s->mutex);
            if (s->me.value("playerId", int64_t{-1}) != body["Item1"].get<int64_t>())
                return Reply{404, "unknown player", TEXT};
            // Copied under the lock and completed after it, because presented takes the same
            // mutex. This route does not run finishByClock, so queues appear as they were last
            // stored.
            me = s->me;
        }
        return Reply{200, s->presented(std::move(me)).dump()};
    });
    using Action = json (*)(World&, const Body&, int64_t);
    // Every route runs on a copy of the record, so a refusal half-way leaves the record as it was. An
    // answer that is the record itself is given out as record() gives it.
    auto serveOnCopy = [&server, s = state](const std::string& route,
                                            std::function<json(World&, const RecordedRequest&)> action,
                                            bool answersTheRecord = false) {
        server.handle(route, [s, action = std::move(action), answersTheRecord](const RecordedRequest& r) {
            json answer;
            {
                std::lock_guard lock(s->mutex);
                try {
                    // The record is copied here, while configuration and engine are referred to;
                    // the lock is therefore held for the whole action.
                    World world{s->me, s->config, s->settings, &s->random};
                    answer = action(world, r);
                    // Reached when the action returned without throwing. After a refusal even the
                    // queue entries finished by the clock are forgotten, but the next action
                    // finishes them again.
                    s->me = std::move(world.me);
                } catch (const Refusal& refusal) {
                    return Reply{refusal.status, refusal.why, TEXT};
                } catch (const json::exception& e) {
                    return Reply{ActionRoutes::REFUSED,
                                 std::string("record or configuration unreadable: ") + e.what(), TEXT};
                }
            }
            // Placed after the locked block because presented locks the same mutex, which is not
            // recursive.
            if (answersTheRecord) answer = s->presented(std::move(answer));
            return answer.is_null() ? Reply{200, ""} : Reply{200, answer.dump()};
        });
    };
    // The multi-city crown route's body is a list rather than a tuple.
    serveOnCopy("craftCrownsMulti", [](World& world, const RecordedRequest& r) {
        // Does by hand what serve does for tuple routes: read the clock once and finish the queues
        // before the action.
        const int64_t t = world.now();
        world.finishByClock(t);
        return world.craftCrownsMulti(r, t);
    });
    // The order route's body is the order itself rather than a tuple.
    serveOnCopy("setUnitCommand",
                [](World& world, const RecordedRequest& r) { return world.setUnitCommand(r, world.now()); });
    auto serve = [&serveOnCopy](const std::string& route, Action action) {
        serveOnCopy(route, [action](World& world, const RecordedRequest& r) {
            // Parsed first, so a malformed body is refused before the queues are touched.
            const Body body(r);
            const int64_t t = world.now();
            world.finishByClock(t);
            return action(world, body, t);
        });
    };
    serve("upgradeBuilding", [](World& s, const Body& b, int64_t t) { return s.upgradeBuilding(b, t); });
    serve("finishBuilding", [](World& s, const Body& b, int64_t t) { return s.finishBuilding(b, t); });
    serve("cancelBuildingUpgrade", [](World& s, const Body& b, int64_t t) { return s.cancelBuilding(b, t); });
    serve("cancelAllBuildingUpgrades",
          [](World& s, const Body& b, int64_t t) { return s.cancelAllBuildings(b, t); });
    serve("claimFieldtoCity", [](World& s, const Body& b, int64_t) {
        s.claimField(b);
        return json();
    });
    serve("research", [](World& s, const Body& b, int64_t t) { return s.research(b, t); });
    serve("finishResearch ", [](World& s, const Body& b, int64_t t) { return s.finishResearch(b, t); });
    serve("v1/equipItem", [](World& s, const Body& b, int64_t) { return s.equip(b); });
    serve("v1/unequipItem", [](World& s, const Body& b, int64_t) { return s.unequip(b); });
    serve("v1/upgradeItem", [](World& s, const Body& b, int64_t) { return s.upgradeItem(b); });
    serve("v1/exchangeCraftingresource", [](World& s, const Body& b, int64_t) { return s.exchange(b); });
    serve("v1/disassembleItem", [](World& s, const Body& b, int64_t) { return s.disassemble(b); });
    serve("setFlag", [](World& s, const Body& b, int64_t t) { return s.setFlag(b, t); });
    serve("removeFlag", [](World& s, const Body& b, int64_t t) { return s.removeFlag(b, t); });
    serve("craftFlag", [](World& s, const Body& b, int64_t) {
        s.craftFlag(b);
        return json();
    });
    serve("openFlagPack", [](World& s, const Body& b, int64_t) { return s.openFlagPack(b); });
    serve("openChests", [](World& s, const Body& b, int64_t t) { return s.openChests(b, t); });
    // Registered directly because serve has no way to mark the answer as the record, which must be
    // completed by presented.
    serveOnCopy(
        "claimPassLevel", [](World& world, const RecordedRequest& r) { return world.claimPass(Body(r)); },
        true);
    serve("sendTuppes", [](World& s, const Body& b, int64_t t) { return s.sendTuppes(b, t); });
    serve("collectTuppes", [](World& s, const Body& b, int64_t t) { return s.collectTuppes(b, t); });
    serve("trainUnit", [](World& s, const Body& b, int64_t t) { return s.trainUnit(b, t); });
    serve("deleteUnitCommand", [](World& s, const Body& b, int64_t t) { return s.deleteUnitCommand(b, t); });
    serve("cancelTrainUnit", [](World& s, const Body& b, int64_t t) { return s.cancelTrain(b, t); });
    serve("changeCityName", [](World& s, const Body& b, int64_t) { return s.changeCityName(b); });
    serve("craftCrowns", [](World& s, const Body& b, int64_t t) { return s.craftCrowns(b, t); });
    serve("claimQuest", [](World& s, const Body& b, int64_t t) { return s.claimQuest(b, t); });
}

// The record as clients see it. Must not be called while this object's mutex is held, as from
// within changeRecord.
json ActionRoutes::record() const {
    json me;
    {
        std::lock_guard lock(state->mutex);
        me = state->me;
    }
    return state->presented(std::move(me));
}

// Replaces the whole record between two requests. The flag pack engine is not reset and goes on
// where it was.
void ActionRoutes::setRecord(json record) {
    if (!record.is_object() || !record.contains("playerId"))
        throw std::invalid_argument("ActionRoutes: the record needs a playerId");
    std::lock_guard lock(state->mutex);
    state->me = std::move(record);
}

// Runs the change on a copy and keeps it if the function returns true; false or an exception
// leaves the record as it was. The function runs with the mutex held, so it must not call back
// into this object.
bool ActionRoutes::changeRecord(const std::function<bool(json& record)>& change) {
    std::lock_guard lock(state->mutex);
    json copy = state->me;
    if (!change(copy)) return false;
    state->me = std::move(copy);
    return true;
}

// Sets the table that presented uses from now on; with null the record is given out with the
// alliance data stored in it.
void ActionRoutes::showAlliancesOf(const ClanTable* clans) {
    std::lock_guard lock(state->mutex);
    state->clans = clans;
}

// Takes effect with the next action, since each World copies the settings when it is made.
void ActionRoutes::setSettings(Settings settings) {
    std::lock_guard lock(state->mutex);
    state->settings = std::move(settings);
}

}  // namespace testserver
