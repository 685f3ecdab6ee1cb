/*
 * Plays out a generated world's rounds as entity, action and claim lists per tick and chunk. The
 * constructor fixes the walkers, the standing records and the claimed hexes; afterwards no
 * position is stored, since walkerAt works each one out from the round's tick count and the parity
 * of the tick. entitiesAt and actionsAt build on it, and roundByChunk sorts their records into
 * chunks of 10 by 10 hexes. answer goes through roundOfChunk, whose cache behind a mutex is the
 * only state that changes after construction.
 */
#include "testserver/ChunkActivity.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace testserver {

namespace {

using json = nlohmann::json;

constexpr int32_t MOVE = 3, RANGEATTACK = 0, MELEEATTACK = 1;
constexpr int32_t SWORDSMAN = 8, PIRATEBASELAND = 18, CITY = 17;
// The spearman's melee attack leaves the raider alive (a melee winner would take the hex); the archer's
// shot in the next tick kills it, and the shooter stays where it stands.
constexpr int32_t ATTACK_TICK_MELEE = 1, ATTACK_TICK_RANGED = 2, ATTACKS_DONE = 2;

std::string hexText(int32_t x, int32_t y) {
    return std::to_string(x) + "-" + std::to_string(y);
}

std::pair<int32_t, int32_t> parseHex(const std::string& text) {
    // The search starts at 1 so that the minus of a negative x is not taken for the separator:
    // "-1-5" splits into -1 and 5.
    const size_t dash = text.find('-', 1);
    int32_t x = 0, y = 0;
    std::from_chars(text.data(), text.data() + dash, x);
    std::from_chars(text.data() + dash + 1, text.data() + text.size(), y);
    return {x, y};
}

// The class tag of a unit type: civil units, the transport ship, else military.
const char* unitTag(int32_t type) {
    if (type == 0 || type == 1 || type == 5 || type == 6) return "CU";
    if (type == 12) return "TU";
    return "MU";
}

bool inChunk(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t margin) {
    return x >= 10 * cx - margin && x <= 10 * cx + 9 + margin && y >= 10 * cy - margin &&
           y <= 10 * cy + 9 + margin;
}

json half(const json& record, int32_t type, bool source, int32_t x, int32_t y, bool visible = true,
          bool killed = false, float amount = 0) {
    return {
        {"i", record["i"]},   {"aT", type},   {"s", source}, {"t", record["t"]}, {"l", record.value("l", 0)},
        {"p", hexText(x, y)}, {"v", visible}, {"k", killed}, {"a", amount}};
}

// The two halves of a pair, each carrying the other under "c".
void addPair(json& actions, json first, json second) {
    // Each counterpart is the plain half without a "c" of its own; filling a from b after b got
    // its "c" would nest the pair one level deeper.
    json a = first, b = second;
    a["c"] = second;
    b["c"] = first;
    actions.push_back(std::move(a));
    actions.push_back(std::move(b));
}

}  // namespace

ChunkActivity::ChunkActivity(const WorldGenerator& world, int64_t myPlayerId, const nlohmann::json& standing)
    : world(world), me(myPlayerId) {
    const int32_t n = world.recipe().mapSize;
    // The second hex is the right neighbour, or the left one at the map's edge: on a map 50 wide,
    // 48 goes with 49 and 49 with 48.
    auto stepOf = [n](int32_t x) { return x + 1 < n ? x + 1 : x - 1; };
    auto addWalker = [&](json record, int32_t x, int32_t y) {
        walkers.push_back({std::move(record), x, y, stepOf(x), y});
    };
    const json own = world.ownRecord(me, 0);
    for (const auto& u : own["units"]) {
        const int32_t type = u["Item4"];
        const auto [x, y] = parseHex(u["Item2"]);
        // The size before addWalker is the index the unit is about to get; with several units of
        // the type the last one counts.
        if (type == 3) spearman = walkers.size();
        if (type == 4) archer = walkers.size();
        // Military series have three levels; civil units and ships one.
        const int32_t level = std::string_view(unitTag(type)) == "MU" ? 2 : 0;
        addWalker(
            {{"$type", unitTag(type)}, {"i", u["Item1"]}, {"t", type}, {"o", me}, {"l", level}, {"h", 20}}, x,
            y);
    }
    for (const auto& player : world.otherPlayers())
        for (const auto& u : player["units"]) {
            const int32_t type = u["Item4"];
            const auto [x, y] = parseHex(u["Item2"]);
            addWalker({{"$type", unitTag(type)},
                       {"i", u["Item1"]},
                       {"t", type},
                       {"o", player["playerId"]},
                       {"l", 1},
                       {"h", 10}},
                      x, y);
        }
    // To and fro over the border of the capital's chunk.
    const auto [capX, capY] = world.myCityPositions().front();
    // A capital at x 37 lies in chunk 3, so the pirate steps between 39 and 40. When 40 is off the
    // map, it uses the chunk's other side, 30 and 29.
    const int32_t cx = capX / 10;
    Walker border{{{"$type", "MU"}, {"i", BORDER_WALKER}, {"t", SWORDSMAN}, {"o", -1}, {"l", 0}, {"h", 10}},
                  10 * cx + 9,
                  capY,
                  10 * cx + 10,
                  capY};
    if (10 * cx + 10 >= n) border.x = 10 * cx, border.nx = 10 * cx - 1;
    walkers.push_back(std::move(border));

    // A field listed by two cities gives one claim, or its chunks would get the same hex twice in
    // a tick.
    std::set<std::pair<int32_t, int32_t>> claimed;
    for (const auto& city : own["cities"]) {
        const auto [x, y] = parseHex(city["p"]);
        staticEntities.push_back({{"$type", "C"},
                                  {"i", city["i"]},
                                  {"p", hexText(x, y)},
                                  {"t", CITY},
                                  {"o", me},
                                  {"l", city["l"]},
                                  {"h", city["h"]},
                                  {"name", city["name"]},
                                  {"pp", city["pp"]},
                                  {"iC", city["iC"]},
                                  {"iCa", city["iCa"]},
                                  {"cF", city["cF"]},
                                  {"pt", city["pt"]}});
        for (const auto& field : city["cF"]) {
            const auto hex = parseHex(field);
            if (claimed.insert(hex).second) claims.push_back({{hex.first, hex.second}, me});
        }
    }
    auto onMap = [n](int32_t v) { return std::clamp(v, 0, n - 1); };
    staticEntities.push_back({{"$type", "P"},
                              {"i", PIRATE_BASE},
                              {"p", hexText(onMap(capX + 3), onMap(capY + 3))},
                              {"t", PIRATEBASELAND},
                              {"o", -1},
                              {"l", 0},
                              {"h", 40}});
    staticEntities.push_back(
        {{"$type", "R"}, {"i", RUIN}, {"p", hexText(onMap(capX - 3), onMap(capY - 3))}, {"t", 0}, {"pS", 0}});
    for (const auto& e : standing) staticEntities.push_back(e);
}

int32_t ChunkActivity::tickCount(int32_t round) const {
    for (const auto& r : world.rounds())
        if (r.round == round) return static_cast<int32_t>(r.ticks.size());
    return 0;
}

bool ChunkActivity::known(int32_t round) const {
    return tickCount(round) > 0;
}

ChunkActivity::Hex ChunkActivity::walkerAt(const Walker& w, int32_t round, int32_t tick) const {
    // Positions are counted back from the last tick, so a walker that does not attack ends on x, y
    // whatever the round's length: with 5 ticks it is on x, y at 4, 2 and 0 and on nx, ny at 3 and
    // 1.
    const int32_t last = tickCount(round) - 1;
    // The attackers stand still until their attacks are done, so that a tick holds one action of each.
    const bool attacker = &w == &walkers[spearman] || &w == &walkers[archer];
    const int32_t t = attacker ? std::max(tick, ATTACKS_DONE) : tick;
    return (last - t) % 2 == 0 ? Hex{w.x, w.y} : Hex{w.nx, w.ny};
}

json ChunkActivity::entitiesAt(int32_t round, int32_t tick) const {
    json out = staticEntities;
    for (const auto& w : walkers) {
        const Hex h = walkerAt(w, round, tick);
        json e = w.record;
        e["p"] = hexText(h.x, h.y);
        out.push_back(std::move(e));
    }
    // The raider is listed at ticks 0 and 1 and gone from tick 2 on, the tick of the shot that
    // kills it.
    if (tick < ATTACKS_DONE) {
        const Hex s = walkerAt(walkers[spearman], round, ATTACK_TICK_MELEE);
        // One row below the spearman in the same column, or one above when the spearman is in the
        // last row. actionsAt computes the same hex, and the two must agree for the attacks to hit
        // the raider where it is shown.
        const int32_t ry = s.y + 1 < world.recipe().mapSize ? s.y + 1 : s.y - 1;
        out.push_back({{"$type", "MU"},
                       {"i", RAIDER_BASE + round},
                       {"p", hexText(s.x, ry)},
                       {"t", SWORDSMAN},
                       {"o", -1},
                       {"l", 1},
                       {"h", 13 - 3 * tick}});
    }
    return out;
}

json ChunkActivity::actionsAt(int32_t round, int32_t tick) const {
    json actions = json::array();
    const bool firstRound = !world.rounds().empty() && world.rounds().front().round == round;
    for (const auto& w : walkers) {
        // The first round has no earlier position to come from, so its tick 0 holds no moves.
        if (tick == 0 && firstRound) continue;
        // At tick 0 a later round starts from x, y, where the round before ended. With 4 ticks a
        // walker is on nx, ny at tick 0 and so has a move there; with 5 it is on x, y already and
        // the equal hexes give none.
        const Hex from = tick == 0 ? Hex{w.x, w.y} : walkerAt(w, round, tick - 1);
        const Hex to = walkerAt(w, round, tick);
        if (from.x == to.x && from.y == to.y) continue;
        addPair(actions, half(w.record, MOVE, true, from.x, from.y), half(w.record, MOVE, false, to.x, to.y));
    }
    if (tick == ATTACK_TICK_RANGED || tick == ATTACK_TICK_MELEE) {
        const Hex s = walkerAt(walkers[spearman], round, ATTACK_TICK_MELEE);
        const int32_t ry = s.y + 1 < world.recipe().mapSize ? s.y + 1 : s.y - 1;
        const json raider = {{"i", RAIDER_BASE + round}, {"t", SWORDSMAN}, {"l", 1}};
        if (tick == ATTACK_TICK_RANGED) {
            const Walker& a = walkers[archer];
            const Hex ah = walkerAt(a, round, tick);
            addPair(actions, half(a.record, RANGEATTACK, true, ah.x, ah.y, true, false, 3),
                    half(raider, RANGEATTACK, false, s.x, ry, true, true, 3));
        } else {
            addPair(actions, half(walkers[spearman].record, MELEEATTACK, true, s.x, s.y, true, false, 10),
                    half(raider, MELEEATTACK, false, s.x, ry, true, false, 10));
        }
    }
    return actions;
}

std::optional<json> ChunkActivity::roundOfChunk(int32_t round, int32_t cx, int32_t cy) const {
    std::lock_guard lock(madeRoundsLock);
    auto made = madeRounds.find(round);
    // The lock is held while the round is made, so a second caller waits and finds it instead of
    // making it again. roundByChunk must therefore not call back into this method, as the mutex is
    // not recursive.
    if (made == madeRounds.end()) made = madeRounds.emplace(round, roundByChunk(round)).first;
    const auto it = made->second.find({cx, cy});
    if (it == made->second.end()) return std::nullopt;
    return it->second;
}

// Each half of an action lands in the chunk of its own hex: a step from x 39 to 40 puts the source
// half in chunk column 3 and the other in column 4. Claims reach one hex further: one at x 40 is
// listed in columns 3 and 4, one at x 45 in column 4 alone.
std::map<std::pair<int32_t, int32_t>, json> ChunkActivity::roundByChunk(int32_t round) const {
    std::map<std::pair<int32_t, int32_t>, json> out;
    const int32_t ticks = tickCount(round);
    const int32_t chunks = world.recipe().mapSize / 10;
    // The chunk's round, with an empty list for every tick until something is put in.
    auto of = [&](int32_t cx, int32_t cy) -> json& {
        auto [it, isNew] = out.try_emplace({cx, cy});
        if (isNew) {
            json empty = json::array();
            for (int32_t t = 0; t < ticks; ++t) empty.push_back(json::array());
            it->second = {{"entityticks", empty}, {"actionticks", empty}, {"claimedbyticks", empty}};
        }
        return it->second;
    };
    auto put = [&](const char* key, int32_t t, json record) {
        const auto [x, y] = parseHex(record["p"]);
        of(x / 10, y / 10)[key][static_cast<size_t>(t)].push_back(std::move(record));
    };
    for (int32_t t = 0; t < ticks; ++t) {
        for (auto& e : entitiesAt(round, t)) put("entityticks", t, std::move(e));
        for (auto& a : actionsAt(round, t)) put("actionticks", t, std::move(a));
        // A claim counts for its chunk and as a neighbour for the chunks around.
        for (const auto& [hex, owner] : claims)
            for (int32_t cy = std::max(0, (hex.y - 1) / 10); cy <= std::min(chunks - 1, (hex.y + 1) / 10);
                 ++cy)
                for (int32_t cx = std::max(0, (hex.x - 1) / 10); cx <= std::min(chunks - 1, (hex.x + 1) / 10);
                     ++cx)
                    if (inChunk(hex.x, hex.y, cx, cy, 1))
                        of(cx, cy)["claimedbyticks"][static_cast<size_t>(t)].push_back(
                            {{"Item1", hexText(hex.x, hex.y)}, {"Item2", owner}});
    }
    return out;
}

std::string ChunkActivity::line(int32_t cx, int32_t cy, int32_t round, const json& wedge) {
    return json{{"Item1", hexText(cx, cy)}, {"Item2", {{"Item1", round}, {"Item2", wedge}}}}.dump();
}

std::string ChunkActivity::answer(int32_t cx, int32_t cy, int32_t firstRound, int32_t lastRound) const {
    std::string out;
    for (int32_t round = firstRound; round <= lastRound; ++round) {
        // Unknown rounds are skipped before roundOfChunk, which would otherwise keep an empty map
        // for each of them.
        if (!known(round)) continue;
        auto wedge = roundOfChunk(round, cx, cy);
        if (!wedge) continue;
        if (!out.empty()) out += '\n';
        out += line(cx, cy, round, *wedge);
    }
    return out;
}

}  // namespace testserver
