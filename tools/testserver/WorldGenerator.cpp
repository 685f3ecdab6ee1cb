#include "testserver/WorldGenerator.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace testserver {

namespace {

using json = nlohmann::json;

constexpr uint32_t NO_RESOURCE = 15;
constexpr int32_t MAX_MAP_SIZE = 2'000;
constexpr int64_t OTHER_PLAYER_IDS = 2'000'000;  // others' ids count up from here
constexpr int32_t FULL_VISION_RADIUS = 6;        // hexes this near an own city are seen with full vision
constexpr int32_t WATCHED_RADIUS = 2;            // hexes this near an own city are seen again every round

// Streams of the hash, one per kind of choice.
enum Stream : uint64_t {
    NOISE_A = 1,
    NOISE_B,
    HUMIDITY,
    FOREST,
    RESOURCE,
    BLEND,
    ORDER,
    TICKS,
    PLAYER,
    ALLIANCE,
    UNIT,
};

uint64_t splitmix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

std::string hexText(int32_t x, int32_t y) {
    return std::to_string(x) + "-" + std::to_string(y);
}

void putBigEndian(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void putBigEndian16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

const char* const SYLLABLES[] = {"ka", "vel", "mor", "an",  "tis", "ru", "dor", "el", "sha",  "gri",
                                 "ox", "lin", "ba",  "zen", "ur",  "fa", "nir", "ko", "thal", "mi"};
constexpr uint64_t SYLLABLE_COUNT = sizeof(SYLLABLES) / sizeof(SYLLABLES[0]);

std::string nameFrom(uint64_t h, int parts) {
    std::string name;
    for (int i = 0; i < parts; ++i) name += SYLLABLES[(h >> (8 * i)) % SYLLABLE_COUNT];
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

}  // namespace

WorldGenerator::WorldGenerator(WorldRecipe recipe) : worldRecipe(recipe) {
    const WorldRecipe& s = worldRecipe;
    if (s.mapSize <= 0 || s.mapSize % 40 != 0 || s.mapSize > MAX_MAP_SIZE)
        throw std::invalid_argument("world: the map size must be a positive multiple of 40 up to 2000");
    if (s.rounds < 1 || s.otherPlayers < 0 || s.alliances < 0 || s.myCities < 1)
        throw std::invalid_argument("world: at least one round and one own city, no negative counts");
    if (!(s.seenShare >= 0.0 && s.seenShare <= 1.0))
        throw std::invalid_argument("world: the seen share lies between 0 and 1");
    makeTerrain();
    placeOwnCities();
    makePlayers();
    makeRevealOrder();
    for (int32_t r = 0; r < s.rounds; ++r) addRound();
}

uint64_t WorldGenerator::hash(uint64_t a, uint64_t b, uint64_t c) const {
    return splitmix(splitmix(splitmix(worldRecipe.seed ^ a) ^ b) ^ c);
}

int32_t WorldGenerator::distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Odd-r offset to axial: q = x - floor(y / 2), r = y.
    const int32_t q1 = x1 - (y1 >> 1), q2 = x2 - (y2 >> 1);
    const int32_t dq = q1 - q2, dr = y1 - y2;
    return (std::abs(dq) + std::abs(dr) + std::abs(dq + dr)) / 2;
}

uint32_t WorldGenerator::baseCode(int32_t x, int32_t y) const {
    const int32_t n = worldRecipe.mapSize;
    if (x < 0 || y < 0 || x >= n || y >= n) return 0;
    return codes[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)];
}

void WorldGenerator::makeTerrain() {
    const int32_t n = worldRecipe.mapSize;
    codes.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
    // Value noise in whole numbers (0..1023), so the map is the same on every machine.
    auto noise = [this](uint64_t stream, int32_t x, int32_t y, int32_t cell) {
        const int32_t cx = x / cell, cy = y / cell, fx = x % cell, fy = y % cell;
        auto v = [&](int32_t i, int32_t j) {
            return static_cast<int64_t>(
                hash(stream, static_cast<uint64_t>(cx + i), static_cast<uint64_t>(cy + j)) % 1024);
        };
        const int64_t sum = v(0, 0) * (cell - fx) * (cell - fy) + v(1, 0) * fx * (cell - fy) +
                            v(0, 1) * (cell - fx) * fy + v(1, 1) * fx * fy;
        return sum / (int64_t{cell} * cell);
    };
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            const int64_t height = (2 * noise(NOISE_A, x, y, 8) + noise(NOISE_B, x, y, 3)) / 3;
            const uint32_t terrain = height < 470 ? 0 : height < 700 ? 1 : 2;
            const uint32_t humidity = static_cast<uint32_t>(noise(HUMIDITY, x, y, 10) * 5 / 1024);
            const auto hx = static_cast<uint64_t>(x), hy = static_cast<uint64_t>(y);
            const bool land = terrain == 1;
            const bool forest = land && humidity >= 2 && hash(FOREST, hx, hy) % 3 == 0;
            const uint64_t r = hash(RESOURCE, hx, hy);
            const uint32_t global = land && r % 25 == 0 ? static_cast<uint32_t>((r >> 8) % 6) : NO_RESOURCE;
            const uint32_t local = land && global == NO_RESOURCE && r % 17 == 0
                                       ? static_cast<uint32_t>((r >> 16) % 3)
                                       : NO_RESOURCE;
            const bool blend = terrain != 0 && hash(BLEND, hx, hy) % 4 == 0;
            codes[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)] =
                terrain | humidity << 2 | uint32_t{forest} << 5 | uint32_t{blend} << 23 | global << 24 |
                local << 28;
        }
    }
}

void WorldGenerator::placeOwnCities() {
    const int32_t n = worldRecipe.mapSize;
    const int32_t cx = n / 2, cy = n / 2;
    // Targets in rings of six around the centre, 6 hexes apart; each city hex is made plain land.
    const std::pair<int32_t, int32_t> ringOffsets[] = {{6, 0}, {3, 5}, {-3, 5}, {-6, 0}, {-3, -5}, {3, -5}};
    std::vector<std::pair<int32_t, int32_t>> targets = {{cx, cy}};
    for (int32_t ring = 1; static_cast<int32_t>(targets.size()) < worldRecipe.myCities * 4 && ring < n;
         ++ring)
        for (auto [dx, dy] : ringOffsets) targets.emplace_back(cx + dx * ring, cy + dy * ring);
    for (const auto& target : targets) {
        if (static_cast<int32_t>(cities.size()) == worldRecipe.myCities) break;
        const int32_t x = std::clamp(target.first, 1, n - 2);
        const int32_t y = std::clamp(target.second, 1, n - 2);
        const bool taken = std::any_of(cities.begin(), cities.end(),
                                       [&](const auto& c) { return distance(c.first, c.second, x, y) < 3; });
        if (taken) continue;
        cities.emplace_back(x, y);
        uint32_t& code = codes[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)];
        code = 1u | (code & (7u << 2)) | NO_RESOURCE << 24 | NO_RESOURCE << 28;
    }
    if (cities.empty()) throw std::invalid_argument("world: no room for the own cities");
}

void WorldGenerator::makePlayers() {
    const WorldRecipe& s = worldRecipe;
    const int32_t n = s.mapSize;
    auto randomHex = [&](uint64_t h) {
        for (int attempt = 0; attempt < 32; ++attempt) {
            const uint64_t v = splitmix(h + static_cast<uint64_t>(attempt));
            const auto x = static_cast<int32_t>(v % static_cast<uint64_t>(n));
            const auto y = static_cast<int32_t>((v >> 32) % static_cast<uint64_t>(n));
            if ((baseCode(x, y) & 3) == 1) return std::pair{x, y};
        }
        return std::pair{static_cast<int32_t>(h % static_cast<uint64_t>(n)),
                         static_cast<int32_t>((h >> 32) % static_cast<uint64_t>(n))};
    };
    std::vector<std::string> tags;
    for (int32_t a = 0; a < s.alliances; ++a) {
        std::string tag;
        for (int32_t v = a, i = 0; i < 3; ++i, v /= 26)
            tag.insert(tag.begin(), static_cast<char>('A' + v % 26));
        tags.push_back(tag);
    }
    const int32_t unitTypes[] = {0, 1, 3, 4, 5, 7, 8};
    std::vector<json> members(tags.size(), json::array());
    std::vector<int64_t> points(tags.size(), 0);
    for (int32_t k = 0; k < s.otherPlayers; ++k) {
        const uint64_t h = hash(PLAYER, static_cast<uint64_t>(k));
        const int64_t id = OTHER_PLAYER_IDS + k;
        const bool dead = h % 12 == 0;
        const int32_t playerPoints = dead ? -1 : static_cast<int32_t>((h >> 4) % 5'000);
        // The first players found the alliances after the first, which the own player holds; of the
        // rest every fourth is without alliance.
        int64_t allianceSlot = -1;
        if (k > 0 && k < s.alliances) {
            allianceSlot = k;
        } else if (!tags.empty() && (h >> 20) % 4 != 0) {
            allianceSlot = static_cast<int64_t>((h >> 24) % tags.size());
        }
        json units = json::array();
        if (!dead) {
            for (uint64_t u = 0; u < 2; ++u) {
                auto [x, y] = randomHex(hash(UNIT, static_cast<uint64_t>(k), u));
                units.push_back({{"Item1", id * 10 + static_cast<int64_t>(u)},
                                 {"Item2", hexText(x, y)},
                                 {"Item3", nullptr},
                                 {"Item4", unitTypes[(h >> (28 + u * 3)) % 7]}});
            }
        }
        json record = {
            {"playerId", id},
            {"username", nameFrom(h >> 32, 2) + std::to_string(k)},
            {"civ", static_cast<int32_t>((h >> 40) % 4) - 1},
            {"profilepic", static_cast<int32_t>((h >> 44) % 12)},
            {"playerRanks", {static_cast<int32_t>((h >> 48) % 3), 0, static_cast<int32_t>((h >> 50) % 2)}},
            {"clanRanks", {0, static_cast<int32_t>((h >> 52) % 2), 0}},
            {"isAiControlled", (h >> 54) % 5 == 0},
            {"lastLogin", 1'767'225'600'000 - static_cast<int64_t>((h >> 8) % 604'800'000)},
            {"clan_joined_in_global_round", allianceSlot < 0 ? 0 : 1},
            {"pointsFromLastRound", playerPoints},
            {"equippedItems", json::array()},
            {"happiness", static_cast<int32_t>((h >> 12) % 100)},
            {"units", units},
            {"invitations", json::array()},
        };
        if (allianceSlot >= 0) {
            const auto slot = static_cast<size_t>(allianceSlot);
            record["clan"] = tags[slot];
            members[slot].push_back(id);
            points[slot] += std::max(playerPoints, 0);
        }
        others.push_back(std::move(record));
    }
    for (size_t a = 0; a < tags.size(); ++a) {
        // An alliance nobody founded is left out; the own player's always exists.
        if (a > 0 && members[a].empty()) continue;
        const uint64_t h = hash(ALLIANCE, a);
        json players = members[a];
        // The first member leads; the own alliance without other members is led by the own player.
        const int64_t leader = players.empty() ? -1 : players[0].get<int64_t>();
        if (!players.empty()) players.erase(players.begin());
        alliances.push_back({
            {"tag", tags[a]},
            {"name", nameFrom(h, 3)},
            {"leader", leader},
            {"flag", static_cast<int32_t>((h >> 24) % 20)},
            {"flagBackground", static_cast<int32_t>((h >> 32) % 10)},
            {"text", "Founded in round 1."},
            {"rank_points", points[a]},
            {"minPoints", 0},
            {"clanStatus", static_cast<int32_t>(a % 2)},
            {"players", players},
            {"invitedPlayers", json::array()},
        });
    }
}

void WorldGenerator::makeRevealOrder() {
    const int32_t n = worldRecipe.mapSize;
    const auto [capX, capY] = cities.front();
    std::vector<std::pair<uint64_t, int32_t>> keyed;
    keyed.reserve(codes.size());
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const uint64_t d = static_cast<uint64_t>(distance(x, y, capX, capY));
            keyed.emplace_back(
                d << 40 | (hash(ORDER, static_cast<uint64_t>(x), static_cast<uint64_t>(y)) >> 24), y * n + x);
        }
    std::sort(keyed.begin(), keyed.end());
    revealOrder.reserve(keyed.size());
    for (const auto& k : keyed) revealOrder.push_back(k.second);
    const double seen = worldRecipe.seenShare * static_cast<double>(codes.size());
    revealPerRound = static_cast<size_t>(seen / worldRecipe.rounds + 0.999999);
}

void WorldGenerator::addRound() {
    const int32_t n = worldRecipe.mapSize;
    GeneratedRound round;
    round.round = currentRound() + 1;
    const auto tickCount = static_cast<size_t>(10 + hash(TICKS, static_cast<uint64_t>(round.round)) % 20);
    round.ticks.resize(tickCount);
    auto nearestCity = [&](int32_t x, int32_t y) {
        int32_t best = n * 2;
        for (auto [cx, cy] : cities) best = std::min(best, distance(x, y, cx, cy));
        return best;
    };
    auto sighting = [&](int32_t x, int32_t y, uint32_t vision) {
        return TileSighting{static_cast<int16_t>(x), static_cast<int16_t>(y),
                            withVision(baseCode(x, y), vision)};
    };
    // What the own cities watch is seen again, with full vision, at the start of every round.
    for (auto [cx, cy] : cities)
        for (int32_t y = cy - WATCHED_RADIUS; y <= cy + WATCHED_RADIUS; ++y)
            for (int32_t x = cx - WATCHED_RADIUS; x <= cx + WATCHED_RADIUS; ++x)
                if (x >= 0 && y >= 0 && x < n && y < n && distance(x, y, cx, cy) <= WATCHED_RADIUS)
                    round.ticks[0].push_back(sighting(x, y, FULL_VISION));
    // Then the next hexes outward, spread over the ticks.
    const size_t fresh = std::min(revealPerRound, revealOrder.size() - revealed);
    for (size_t j = 0; j < fresh; ++j) {
        const int32_t index = revealOrder[revealed + j];
        const int32_t x = index % n, y = index / n;
        const uint32_t vision = nearestCity(x, y) <= FULL_VISION_RADIUS ? FULL_VISION : PARTIAL_VISION;
        round.ticks[j * tickCount / fresh].push_back(sighting(x, y, vision));
    }
    revealed += fresh;
    encoded.push_back(encodeRound(round));
    computed.push_back(std::move(round));
}

std::string WorldGenerator::encodeRound(const GeneratedRound& round) const {
    std::string out;
    putBigEndian(out, static_cast<uint32_t>(round.round));
    putBigEndian(out, static_cast<uint32_t>(round.ticks.size()));
    for (const auto& tick : round.ticks) {
        putBigEndian(out, static_cast<uint32_t>(tick.size()));
        for (const auto& t : tick) {
            putBigEndian16(out, static_cast<uint16_t>(t.x));
            putBigEndian16(out, static_cast<uint16_t>(t.y));
            putBigEndian(out, t.code);
        }
    }
    return out;
}

std::string WorldGenerator::tileDelta(int32_t firstRound) const {
    size_t first = 0;
    while (first < computed.size() && computed[first].round < firstRound) ++first;
    size_t bytes = 4;
    for (size_t i = first; i < encoded.size(); ++i) bytes += encoded[i].size();
    std::string out;
    out.reserve(bytes);
    putBigEndian(out, static_cast<uint32_t>(computed.size() - first));
    for (size_t i = first; i < encoded.size(); ++i) out += encoded[i];
    return out;
}

json WorldGenerator::ticksPerRound() const {
    json out = json::array();
    for (const auto& r : computed) out.push_back({{"Item1", r.round}, {"Item2", r.ticks.size()}});
    return out;
}

json WorldGenerator::allianceRecords(int64_t myPlayerId) const {
    json out = alliances;
    if (!out.empty()) {
        json& mine = out[0];
        if (mine["leader"].get<int64_t>() == -1) {
            mine["leader"] = myPlayerId;
        } else {
            mine["players"].push_back(myPlayerId);
        }
        mine["rank_points"] = mine["rank_points"].get<int64_t>() + OWN_POINTS;
    }
    return out;
}

namespace {

// The last claimed stage of every quest: stage 0 of the quests about a building's level (7 to 15, 22
// and 23), none of the others.
json questStages() {
    json out = json::array();
    for (int32_t quest = 0; quest < 56; ++quest)
        out.push_back((quest >= 7 && quest <= 15) || quest == 22 || quest == 23 ? 0 : -1);
    return out;
}

// My items, by series and level as the fixture rules hold them (8 series of 4 levels): the helmet of
// level 0 three times (one worn, see equippedItems), a weapon of level 1 and shoes of level 3.
json ownItems() {
    json items = json::array();
    for (int32_t series = 0; series < 8; ++series) items.push_back({0, 0, 0, 0});
    items[0][0] = 3;
    items[1][1] = 1;
    items[2][3] = 1;
    return items;
}

// My flags, (in use, owned) by type and level as the fixture rules hold them (7 types of 4 levels):
// base-resource flags of level 0 four times and of level 1 once, food flags of level 0 twice; none up.
json ownFlags() {
    json flags = json::array();
    for (int32_t type = 0; type < 7; ++type) {
        json levels = json::array();
        for (int32_t level = 0; level < 4; ++level) levels.push_back({{"Item1", 0}, {"Item2", 0}});
        flags.push_back(levels);
    }
    flags[0][0]["Item2"] = 4;
    flags[0][1]["Item2"] = 1;
    flags[2][0]["Item2"] = 2;
    return flags;
}

}  // namespace

json WorldGenerator::ownRecord(int64_t playerId, int64_t nowMs,
                               std::optional<std::pair<int32_t, int32_t>> spawnedAt) const {
    const int32_t n = worldRecipe.mapSize;
    const std::vector<std::pair<int32_t, int32_t>> cities =
        spawnedAt ? std::vector<std::pair<int32_t, int32_t>>{*spawnedAt} : this->cities;
    const auto [capX, capY] = cities.front();
    auto onMap = [n](int32_t v) { return std::clamp(v, 0, n - 1); };
    json cityRecords = json::array();
    int32_t totalPoints = 0;
    for (size_t c = 0; c < cities.size(); ++c) {
        const auto [x, y] = cities[c];
        json fields = json::array();
        fields.push_back(hexText(x, y));
        for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
            fields.push_back(hexText(onMap(x + dx), onMap(y + dy)));
        json buildings = json::array();
        for (int32_t type = 0; type <= 10; ++type) {
            // No harbour (9) away from the capital; levels fall off with the city's position in the list.
            if (type == 9 && c > 0) {
                buildings.push_back(nullptr);
                continue;
            }
            buildings.push_back(
                {{"buildingType", type}, {"level", std::max(0, 3 - static_cast<int32_t>(c))}});
        }
        const int32_t cityPoints = 100 - 20 * static_cast<int32_t>(c);
        totalPoints += cityPoints;
        cityRecords.push_back({
            {"p", hexText(x, y)},
            {"i", 500 + static_cast<int64_t>(c)},
            {"name", c == 0 ? "Capital" : nameFrom(hash(PLAYER, 0xC17, c), 2)},
            {"h", 100},
            {"pp", 0},
            {"iC", c == 0},
            {"iCa", c == 0},
            {"claimedforNextRound", hexText(x, y)},
            {"cF", fields},
            {"l", static_cast<int32_t>(3 - std::min<size_t>(c, 2))},
            {"cityResources",
             {{"last_update_realtime", nowMs},
              {"global_resource_boni", {1, 1, 1, 1, 1, 1}},
              {"global_resource_civ_boni", {0, 0, 0, 0, 0, 0}},
              {"local_resource_storages", {400, 300, 200}},
              {"local_resource_boni", {1, 1, 1}},
              {"local_resource_civ_boni", {0, 0, 0}}}},
            {"buildings", buildings},
            {"buildingInUpgrade", json::array()},
            {"flag", nullptr},
            {"pt", cityPoints},
        });
    }
    json units = {
        {{"Item1", 70'001}, {"Item2", hexText(onMap(capX + 1), capY)}, {"Item3", nullptr}, {"Item4", 0}},
        {{"Item1", 70'002},
         {"Item2", hexText(capX, onMap(capY + 1))},
         {"Item3",
          {{"commandType", 2}, {"moveTo", {hexText(capX, onMap(capY + 2)), hexText(capX, onMap(capY + 3))}}}},
         {"Item4", 3}},
        {{"Item1", 70'003}, {"Item2", hexText(onMap(capX - 1), capY)}, {"Item3", nullptr}, {"Item4", 4}},
    };
    json record = {
        {"$type", "YOU"},
        {"playerId", playerId},
        {"username", "You"},
        {"civ", 0},
        {"profilepic", 0},
        {"playerRanks", {0, 0, 0}},
        {"clanRanks", {0, 0, 0}},
        {"isAiControlled", false},
        {"lastLogin", nowMs},
        {"clan_joined_in_global_round", 1},
        {"pointsFromLastRound", OWN_POINTS},
        {"equippedItems", json::array({json{{"Item1", 0}, {"Item2", 0}}})},
        {"happiness", 80},
        {"units", units},
        {"invitations", json::array()},
        {"chatBlockedUntil", 0},
        {"flags", ownFlags()},
        {"invitationCode", "INV" + std::to_string(worldRecipe.worldId) + "X" + std::to_string(playerId)},
        {"notConquerablePlayers", json::array()},
        {"rank_points", totalPoints},
        {"campaign", json::array()},
        {"playerResources",
         {{"last_update_realtime", nowMs},
          {"global_resource_storage", {500, 120, 80, 10, 2, 0}},
          {"global_resource_rates", {60, 20, 15, 4, 1, 0}},
          {"global_resource_science_boni", {1, 1, 1, 1, 1, 1}},
          {"global_resource_pass_boni", {1, 1, 1, 1, 1, 1}},
          {"local_resource_science_boni", {1, 1, 1}},
          {"local_resource_pass_boni", {1, 1, 1}},
          {"crafting_resource_storage", {120, 3, 12, 0, 40, 0, 0, 0, 20, 5, 0, 0, 10, 0, 0, 1}}}},
        {"passBuildingSpeed", 0},
        {"pass",
         {{"Item1", 1}, {"Item2", 0}, {"Item3", 0}, {"Item4", 0}, {"Item5", worldRecipe.rounds + 30}}},
        {"statistic", {{"totalUnitsBuilt", 3}, {"currentCityCount", static_cast<int32_t>(cities.size())}}},
        {"chestmatrix", {{{1, 0, 0}, {0, 1, 0}}}},
        {"tuppi", json::array()},
        {"items", ownItems()},
        {"lootedPirateBases", json::array()},
        {"pirateRelation", 50},
        {"capitalPosition", hexText(capX, capY)},
        {"cities", cityRecords},
        // Research 9 (transport ships) lets the capital's harbour open: it refuses without a ship.
        {"scienceLevel", {1, 0, -1, 2, -1, -1, -1, -1, -1, 0}},
        {"usedArmysize", 2},
        {"usedWarlords", 0},
        {"usedSettlersize", 1},
        {"queststages", questStages()},
        {"runningResearch", json::array()},
    };
    if (!alliances.empty()) record["clan"] = alliances[0]["tag"];
    return record;
}

json WorldGenerator::tutorialRecord(int64_t playerId, int64_t nowMs) const {
    json record = ownRecord(playerId, nowMs);
    json& capital = record["cities"][0];
    for (int32_t type : {0, 8}) capital["buildings"][static_cast<size_t>(type)]["level"] = 0;
    // Enough wood, stone and food for the farm, the barracks and a settler.
    capital["cityResources"]["local_resource_storages"] = {5000, 5000, 5000};
    record["playerResources"]["global_resource_storage"] = {5000, 1000, 1000, 100, 20, 500};
    for (json& unit : record["units"])
        if (unit["Item1"] == 70'002) unit["Item3"] = nullptr;
    record["tuppi"] = json::array({json{{"id", TUTORIAL_EXPLORER}, {"xp", 0}, {"level", 0}, {"finishAt", 0}}});
    record["scienceLevel"][2] = -1;
    return record;
}

std::vector<json> WorldGenerator::tutorialEntities() const {
    const int32_t n = worldRecipe.mapSize;
    auto onMap = [n](int32_t v) { return std::clamp(v, 0, n - 1); };
    const auto [capX, capY] = cities.front();
    // The hex straight below a hex is its neighbour in both row parities: the spearman stands at
    // (x, y + 1), the pirate one further; the ruin two rows above the capital.
    return {
        {{"$type", "MU"}, {"i", TUTORIAL_PIRATE}, {"p", hexText(capX, onMap(capY + 2))}, {"t", 7}, {"o", -1},
         {"l", 0}, {"h", 10}},
        {{"$type", "R"}, {"i", TUTORIAL_RUIN}, {"p", hexText(capX, onMap(capY - 2))}, {"t", 0}, {"pS", 0}},
    };
}

}  // namespace testserver
