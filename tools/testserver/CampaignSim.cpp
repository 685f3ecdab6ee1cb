/*
 * Plays one campaign level for one player against entities that give no orders of their own.
 * readLevel turns the level's JSON into a checked Level, the constructor makes the live entity
 * list from it, spawnUnits fills the spawn places once, and each playRound then applies a list of
 * orders to that list. The phase goes from PLACEMENT to FIGHT to OVER and decides which call is
 * accepted. Each call checks its input fully before it changes anything, then changes the
 * entities, calls judge and answers with a round record. Pointers into the entity list do not
 * survive a removal, so longer steps keep ids.
 */
#include "testserver/CampaignSim.h"

#include <algorithm>
#include <cassert>
#include <set>
#include <type_traits>
#include <utility>

#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "world/model/HexTile.h"
#include "world/rules/FightPreview.h"
#include "world/rules/RulesContext.h"

namespace testserver {

namespace {

using json = nlohmann::json;
using CommandType = UnitCommand::CommandType;

// Action types of the round activity.
constexpr int32_t RANGEATTACK = 0, MELEEATTACK = 1, MOVE = 3;

// Describes one side of an action as it stands when called, so it must run after the damage is
// applied and before a dead entity is removed. "v" is the opposite of "k".
json half(const CampaignSim::Entity& e, int32_t type, bool source, Int2D at, bool killed, int32_t amount) {
    return {{"i", e.id},    {"aT", type},       {"s", source},  {"t", static_cast<int32_t>(e.type)},
            {"l", e.level}, {"p", at.toText()}, {"v", !killed}, {"k", killed},
            {"a", amount}};
}

// The two halves of a pair, each carrying the other under "c".
void addPair(json& actions, json first, json second) {
    // The copies are taken before the moves, so each half carries the other in its plain form,
    // without a "c" of its own.
    json a = first, b = second;
    a["c"] = std::move(second);
    b["c"] = std::move(first);
    actions.push_back(std::move(a));
    actions.push_back(std::move(b));
}

// The three lists run in step: the same index in each means the same tick.
json emptyActivity() {
    return {
        {"entityticks", json::array()}, {"actionticks", json::array()}, {"claimedbyticks", json::array()}};
}

}  // namespace

// The level's map around a fight, as the fight rules read it.
class CampaignSim::LevelMap final : public FightMap {
public:
    // Holds only a reference, so it must not outlive the simulation; fightTotals makes one for a
    // single computation.
    explicit LevelMap(const CampaignSim& sim) : sim(sim) {}
    std::vector<Int2D> getNeighbourRingInMap(Int2D center) const override {
        std::vector<Int2D> out;
        // Hexes with no tile in the level are left out, so the fight rules never look beyond the
        // map's edge.
        for (Int2D h : Utils::neighbours_oddr(center))
            if (sim.lvl.tiles.count(h)) out.push_back(h);
        return out;
    }
    std::optional<RuleEntity> getFirstMilitaryUnitAt(Int2D hex) const override {
        // Asks for units only: a city is passed over, and a military unit standing in it is found.
        const Entity* e = sim.firstMilitaryAt(hex, true);
        if (!e) return std::nullopt;
        RuleEntity r;
        r.i = e->id;
        r.p = e->hex;
        r.o = e->owner;
        r.t = e->type;
        r.l = e->level;
        r.isUnit = true;
        r.h = e->hp;
        r.maxHp = sim.maxHp(*e);
        return r;
    }
    RuleTile getTileOrDefault(Int2D hex) const override {
        auto it = sim.lvl.tiles.find(hex);
        // A hex outside the map gives a default tile and not an error.
        if (it == sim.lvl.tiles.end()) return RuleTile{};
        return RuleTile{it->second.terrain, it->second.humidity, it->second.forest};
    }

private:
    const CampaignSim& sim;
};

// The level's diplomacy from one side: its own entities are its, everything else is hostile.
class CampaignSim::LevelWorld final : public RulesContext {
public:
    // The side is the attacker's owner, so for an enemy attacker the player would be the hostile
    // one.
    explicit LevelWorld(int64_t side) : side(side) {}
    DiplomacyStatus getDiploStatus(int64_t ownerId) const override {
        return ownerId == side ? DiplomacyStatus::MINE : DiplomacyStatus::ENEMY;
    }

private:
    int64_t side;
};

CampaignSim::CampaignSim(std::shared_ptr<const ConfigManager::Tables> rules, Level level, int64_t playerId)
    : rules(std::move(rules)), lvl(std::move(level)), me(playerId) {
    // Uses this->rules because the parameter of the same name has just been moved from; the level
    // is read through lvl for the same reason.
    assert(this->rules && "the level server needs its rules");
    now = lvl.entities;
    // Hit points of 0 or less in the level data mean none were given, and the entity starts at
    // full health. The lookup throws if the rules do not know the unit.
    for (Entity& e : now)
        if (e.hp <= 0) e.hp = maxHp(e);
    // A level without spawn places skips placement and takes orders at once.
    currentPhase = lvl.spawnPlaces.empty() ? Phase::FIGHT : Phase::PLACEMENT;
}

// ---- reading a level

std::optional<CampaignSim::Level> CampaignSim::readLevel(const json& details, const json& entities,
                                                         const ConfigManager::CampaignLevel& config,
                                                         std::string* error) {
    // Gives each check below a one-line exit: it writes the reason with the level's id, if the
    // caller wants it, and returns no level.
    auto fail = [&](const std::string& why) -> std::optional<Level> {
        if (error) *error = "campaign level " + std::to_string(config.id) + ": " + why;
        return std::nullopt;
    };
    auto hexOf = [](const json& j) { return Int2D::fromJson(j); };
    Level level;
    level.maxUnitCount = config.maxUnitCount;
    level.maxTurnsForStar = config.maxTurnsForStar;
    for (const auto& [type, count, lvl] : config.maxUnitCounts) level.rows.push_back({type, count, lvl});

    if (!details.is_object()) return fail("the details are not an object");
    const auto tiles = details.find("tiles");
    if (tiles == details.end() || !tiles->is_object()) return fail("tiles: expected an object");
    for (const auto& [key, value] : tiles->items()) {
        const std::optional<Int2D> hex = Int2D::tryParse(key);
        HexTile tile;
        try {
            tile = value.get<HexTile>();
        } catch (const jsonread::ReadError& e) {
            return fail("tile " + key + ": " + e.what());
        } catch (const json::exception& e) {
            return fail("tile " + key + ": " + e.what());
        }
        if (!hex) return fail("tiles: key " + key + " is not a hex");
        // A tile with a negative fR is dropped, and a hex without a tile counts as off the map:
        // nothing can stand there or walk onto it.
        if (tile.fR >= 0) level.tiles[*hex] = Tile{tile.t, tile.h, tile.f};
    }
    // Spawn places and kill targets may be missing or null and then stay empty; any other wrong
    // shape fails the whole level.
    if (const auto places = details.find("allowedSpawnPlaces");
        places != details.end() && !places->is_null()) {
        if (!places->is_array()) return fail("allowedSpawnPlaces: expected a list");
        for (const json& p : *places) {
            const auto hex = p.is_object() && p.contains("Item1") ? hexOf(p["Item1"]) : std::nullopt;
            if (!hex || !p.contains("Item2") || !p["Item2"].is_number())
                return fail("allowedSpawnPlaces: expected {\"Item1\": \"x-y\", \"Item2\": facing}");
            level.spawnPlaces.push_back({*hex, p["Item2"].get<float>()});
        }
    }
    if (const auto targets = details.find("killTargets"); targets != details.end() && !targets->is_null()) {
        if (!targets->is_array()) return fail("killTargets: expected a list of lists");
        for (const json& group : *targets) {
            if (!group.is_array()) return fail("killTargets: expected a list of lists");
            std::vector<int64_t> ids;
            for (const json& id : group) {
                if (!id.is_number_integer()) return fail("killTargets: expected entity ids");
                ids.push_back(id.get<int64_t>());
            }
            level.killTargets.push_back(std::move(ids));
        }
    }

    if (!entities.is_array()) return fail("entities: expected a list");
    std::set<int64_t> ids;
    for (const json& e : entities) {
        Entity out;
        // A missing key passes and keeps the field's default; only a key that is there but not a
        // number fails.
        const auto number = [&](const char* key, auto& into) {
            const auto it = e.find(key);
            if (it == e.end()) return true;
            if (!it->is_number()) return false;
            into = it->get<std::remove_reference_t<decltype(into)>>();
            return true;
        };
        const auto hex = e.is_object() && e.contains("p") ? hexOf(e["p"]) : std::nullopt;
        // Starts at -1 so that a missing "t" is refused by the type < 0 test, unlike owner, level
        // or hit points, which may be left out.
        int32_t type = -1;
        if (!hex || !e.contains("i") || !e["i"].is_number_integer() || !number("t", type) || type < 0 ||
            !number("o", out.owner) || !number("l", out.level) || !number("h", out.hp) ||
            !number("pR", out.facing) || !number("wL", out.wallLevel))
            return fail("entities: an entity without a readable i, p, t, o, l, h, pR or wL");
        out.id = e["i"].get<int64_t>();
        out.hex = *hex;
        out.type = static_cast<PlayerEntityType>(type);
        // Ids must be unique because the lookups return the first match; a second entity with the
        // same id could never be ordered, hit or removed.
        if (!ids.insert(out.id).second) return fail("entities: id " + std::to_string(out.id) + " twice");
        if (const auto name = e.find("name"); name != e.end() && name->is_string()) out.name = *name;
        if (const auto fields = e.find("cF"); fields != e.end() && fields->is_array())
            for (const json& f : *fields) {
                const auto field = hexOf(f);
                if (!field) return fail("entities: a claimed field is not a hex");
                out.claims.push_back(*field);
            }
        level.entities.push_back(std::move(out));
    }
    return level;
}

// ---- the level's entities

const ConfigManager::PlayerEntitySeriesConfig& CampaignSim::series(const Entity& e) const {
    return rules->getUnitSeriesConfig(e.type);
}

int32_t CampaignSim::maxHp(const Entity& e) const {
    // Cities take their health from level and wall level, units from their type and level, so a
    // city must not go through the unit lookup.
    if (isCity(e)) return ConfigManager::getCityMaxHealth(*rules, e.level, e.wallLevel);
    return rules->getUnitConfig(e.type, e.level).hp;
}

bool CampaignSim::isMilitary(const Entity& e) const {
    // A city counts as military: it can be attacked and it strikes back. Code that means only
    // armies has to exclude cities itself, as judge does.
    return isCity(e) || series(e).ismilitary;
}

const CampaignSim::Entity* CampaignSim::entity(int64_t id) const {
    // The pointer is into the live list and holds only until an entity is added or removed.
    for (const Entity& e : now)
        if (e.id == id) return &e;
    return nullptr;
}

CampaignSim::Entity* CampaignSim::find(int64_t id) {
    for (Entity& e : now)
        if (e.id == id) return &e;
    return nullptr;
}

std::vector<const CampaignSim::Entity*> CampaignSim::entitiesAt(Int2D hex) const {
    std::vector<const Entity*> out;
    for (const Entity& e : now)
        if (e.hex == hex) out.push_back(&e);
    return out;
}

// Finds who must be fought on a hex. A city comes before its garrison wherever it stands in the
// list; among units the earlier in the list wins. With unitsOnly, cities are passed over.
const CampaignSim::Entity* CampaignSim::firstMilitaryAt(Int2D hex, bool unitsOnly) const {
    const Entity* first = nullptr;
    for (const Entity* e : entitiesAt(hex)) {
        if (!isMilitary(*e) || (unitsOnly && isCity(*e))) continue;
        if (isCity(*e)) return e;  // a city heads its hex
        if (!first) first = e;
    }
    return first;
}

bool CampaignSim::canStandOn(const Entity& e, Int2D hex) const {
    auto tile = lvl.tiles.find(hex);
    if (tile == lvl.tiles.end()) return false;
    bool city = false;
    for (const Entity* other : entitiesAt(hex)) {
        // The unit itself is left out, so asking about the hex it already stands on does not count
        // it as its own obstacle.
        if (other->id == e.id) continue;
        if (isCity(*other)) {
            city = true;
            continue;
        }
        // One military and one civil unit may share a hex, two of a kind may not.
        if (isMilitary(*other) == isMilitary(e)) return false;
    }
    // A city lets a unit stand on terrain that is not its own field type; elsewhere the two must
    // match.
    return city || tile->second.terrain == series(e).fieldtype;
}

// ---- fights

std::pair<int32_t, int32_t> CampaignSim::fightTotals(const Entity& attacker, Int2D attackedHex,
                                                     bool ranged) const {
    // Builds the fight rules' view of either side. Only units get ranged damage; for a city that
    // field keeps its default.
    auto fighter = [&](const Entity& e) {
        FightPreview::Fighter f;
        f.entity.i = e.id;
        f.entity.p = e.hex;
        f.entity.o = e.owner;
        f.entity.t = e.type;
        f.entity.l = e.level;
        f.entity.isUnit = !isCity(e);
        f.entity.isCity = isCity(e);
        f.entity.h = e.hp;
        f.entity.maxHp = maxHp(e);
        if (isCity(e)) {
            f.meleeDamage = ConfigManager::getCityDamage(*rules, e.level, e.wallLevel);
        } else {
            const auto& config = rules->getUnitConfig(e.type, e.level);
            f.meleeDamage = config.damage;
            f.rangeDamage = config.rangedamage;
        }
        f.isEnemy = e.owner != attacker.owner;
        return f;
    };
    FightPreview::Input in;
    in.ranged = ranged;
    in.attackedHex = attackedHex;
    in.me = fighter(attacker);
    // An attacked hex without a city or military unit leaves the enemy side of the input at its
    // default.
    if (const Entity* target = firstMilitaryAt(attackedHex)) {
        in.enemy = fighter(*target);
        // A garrison adds its melee damage to the defence only if it belongs to the city's owner;
        // the city itself is the one that is hit.
        if (isCity(*target))
            for (const Entity* e : entitiesAt(attackedHex))
                if (!isCity(*e) && isMilitary(*e) && e->owner == target->owner)
                    in.cityDefenderDamage.push_back(rules->getUnitConfig(e->type, e->level).damage);
    }
    const LevelMap map(*this);
    const LevelWorld world(attacker.owner);
    const FightPreview::Result r = FightPreview::compute({*rules, world, map}, in);
    // The second number is the damage the attacker takes. It is 0 unless the rules report a melee
    // against an enemy, so a shot costs the shooter nothing.
    return {r.myTotal, r.meleeAgainstEnemy ? r.enemyTotal : 0};
}

// ---- the records

json CampaignSim::entityJson(const Entity& e) const {
    json j = json::object();
    const bool city = isCity(e);
    const bool military = isMilitary(e);
    // The type tag is chosen in this order because a city also counts as military; a transporter
    // is tagged as such whether it is military or not.
    if (city)
        j["$type"] = "C";
    else if (series(e).isTransporter())
        j["$type"] = "TU";
    else
        j["$type"] = military ? "MU" : "CU";
    j["p"] = e.hex.toText();
    j["i"] = e.id;
    j["pR"] = e.facing;
    j["r"] = 0;
    j["t"] = static_cast<int32_t>(e.type);
    j["o"] = e.owner;
    j["l"] = e.level;
    // Civil units carry no hit points in the record.
    if (military) j["h"] = e.hp;
    if (city) {
        if (!e.name.empty()) j["name"] = e.name;
        json fields = json::array();
        for (Int2D h : e.claims) fields.push_back(h.toText());
        j["pp"] = 0;
        j["iC"] = false;
        j["iCa"] = false;
        j["cF"] = std::move(fields);
        j["wL"] = e.wallLevel;
        j["pt"] = 0;
    } else if (series(e).isTransporter()) {
        j["a"] = json::array();  // no cargo in the campaign
    }
    return j;
}

json CampaignSim::tickEntities() const {
    json out = json::array();
    for (const Entity& e : now) out.push_back(entityJson(e));
    return out;
}

json CampaignSim::tickClaims() const {
    json out = json::array();
    // Claims are not stored apart but derived from the cities' present owners, so a captured
    // city's fields change hands in the next tick by themselves.
    for (const Entity& e : now)
        if (isCity(e))
            for (Int2D h : e.claims) out.push_back({{"Item1", h.toText()}, {"Item2", e.owner}});
    return out;
}

json CampaignSim::roundRecord(const json& activity) const {
    json orders = json::array();
    // Shows the walks left unfinished by the last round; the list is empty after judge has ended
    // the level.
    for (const UnitCommand& c : standing) orders.push_back(json::parse(c.toJson().dump()));
    return {{"round", roundNumber},
            {"activity", activity},
            {"unitCommands", std::move(orders)},
            {"fightStatus", static_cast<int32_t>(fightStatus)},
            {"earnedStars", earnedStars},
            {"ownUnitsDied", diedOwn}};
}

// One tick with the present entities and no actions; it serves as the answer to a placement.
json CampaignSim::startRound() const {
    json activity = emptyActivity();
    activity["entityticks"].push_back(tickEntities());
    activity["actionticks"].push_back(json::array());
    activity["claimedbyticks"].push_back(tickClaims());
    return roundRecord(activity);
}

// Won when every target is dead or mine; lost when no military unit of mine is left, or after twice
// the rounds that still earn the round star. Stars: one for the win, one for a win within
// maxTurnsForStar rounds, one for a win without a loss.
void CampaignSim::judge() {
    bool anyTarget = false, targetsDone = true;
    for (const auto& group : lvl.killTargets)
        for (int64_t id : group) {
            anyTarget = true;
            const Entity* target = entity(id);
            // A target no longer in the list was killed; one that is still there counts as done
            // only when it is mine, as a captured city is.
            if (target && target->owner != me) targetsDone = false;
        }
    // A level without any target cannot be won, since an empty list would otherwise count as
    // finished at once.
    targetsDone = anyTarget && targetsDone;
    const bool armyLeft = std::any_of(now.begin(), now.end(), [&](const Entity& e) {
        return e.owner == me && !isCity(e) && isMilitary(e);
    });
    // The win is tested first, so killing the last target counts even if it cost the last unit or
    // fell in the final round.
    if (targetsDone) {
        fightStatus = FightStatus::WON;
        // With maxTurnsForStar 10, a win in round 8 with one unit lost gives 1 + 1 + 0 = 2 stars.
        // Without a win the level is lost once round 20 has been played.
        earnedStars = 1 + (roundNumber <= lvl.maxTurnsForStar ? 1 : 0) + (diedOwn == 0 ? 1 : 0);
    } else if (!armyLeft || roundNumber >= 2 * lvl.maxTurnsForStar) {
        fightStatus = FightStatus::LOST;
        earnedStars = 0;
    }
    if (fightStatus != FightStatus::RUNNING) {
        currentPhase = Phase::OVER;
        // The orders go before roundRecord is built, so a finished level reports none.
        standing.clear();
    }
}

// ---- placement

CampaignSim::Answer CampaignSim::spawnUnits(const std::string& body) {
    struct Placement {
        Int2D hex;
        PlayerEntityType type;
    };
    // New units are gathered here and not in the live list, so a refusal at the last placement
    // leaves the level as it was.
    std::vector<Entity> placed;
    try {
        // The whole list is read before the phase is looked at, so a malformed body gets 400 even
        // when the level is not placing units.
        const json doc = json::parse(body, nullptr, false);
        if (!doc.is_array()) throw Refusal{400, "expected a list of placements"};
        std::vector<Placement> wanted;
        for (const json& e : doc) {
            if (!e.is_object()) throw Refusal{400, "a placement is not an object"};
            auto hexAt = e.find("Item1");
            auto typeAt = e.find("Item2");
            std::optional<Int2D> hex;
            if (hexAt != e.end() && hexAt->is_string()) hex = Int2D::tryParse(hexAt->get<std::string>());
            if (!hex) throw Refusal{400, "Item1: expected \"x-y\""};
            // Compared as 64 bits before the cast, so that the type is a valid index into the unit
            // configs.
            if (typeAt == e.end() || !typeAt->is_number_integer() || typeAt->get<int64_t>() < 0 ||
                typeAt->get<int64_t>() >= static_cast<int64_t>(rules->unitConfigs.size()))
                throw Refusal{400, "Item2: expected a unit type"};
            wanted.push_back({*hex, static_cast<PlayerEntityType>(typeAt->get<int32_t>())});
        }

        if (currentPhase != Phase::PLACEMENT) throw Refusal{429, "the level is not placing units"};
        if (static_cast<int32_t>(wanted.size()) > lvl.maxUnitCount)
            throw Refusal{429, "more units than the level allows"};
        std::vector<int32_t> usedOfRow(lvl.rows.size(), 0);
        std::set<Int2D> taken;
        // Starts with the hexes already occupied, so one test refuses both a spawn place under an
        // existing entity and the same place named twice.
        for (const Entity& e : now) taken.insert(e.hex);
        for (size_t k = 0; k < wanted.size(); ++k) {
            const Placement& w = wanted[k];
            const std::string where = w.hex.toText() + ": ";
            auto place = std::find_if(lvl.spawnPlaces.begin(), lvl.spawnPlaces.end(),
                                      [&](const SpawnPlace& s) { return s.hex == w.hex; });
            if (place == lvl.spawnPlaces.end()) throw Refusal{429, where + "not a spawn place"};
            if (!taken.insert(w.hex).second) throw Refusal{429, where + "the spawn place is taken"};
            size_t row = 0;
            bool typeHasRow = false;
            // A type may have several rows, filled in order: with 2 units at level 1 and then 1 at
            // level 3, the third unit gets level 3 and a fourth is refused because the search runs
            // off the end.
            for (; row < lvl.rows.size(); ++row) {
                if (lvl.rows[row].type != w.type) continue;
                typeHasRow = true;
                if (usedOfRow[row] < lvl.rows[row].count) break;
            }
            if (row == lvl.rows.size())
                throw Refusal{429, where + (typeHasRow ? "more units of the type than its row allows"
                                                       : "the level has no row for the type")};
            ++usedOfRow[row];
            Entity unit;
            // Ids follow the order of the posted list: the third placement gets firstPlacedId + 2.
            unit.id = lvl.firstPlacedId + static_cast<int64_t>(k);
            unit.owner = me;
            unit.type = w.type;
            unit.level = lvl.rows[row].level;
            unit.hex = w.hex;
            unit.facing = place->facing;
            auto tile = lvl.tiles.find(w.hex);
            // The hex was free of entities, so terrain is all that is left to check here.
            if (tile == lvl.tiles.end() || tile->second.terrain != series(unit).fieldtype)
                throw Refusal{429, where + "the unit cannot stand on that terrain"};
            unit.hp = maxHp(unit);
            placed.push_back(std::move(unit));
        }
    } catch (const Refusal& r) {
        return {r.status, r.why};
    } catch (const ConfigManager::LookupError& e) {
        // The series and health lookups throw when the rules lack the type or its level; that is
        // answered as a refusal.
        return {429, std::string("the rules hold no such unit: ") + e.what()};
    }

    now.insert(now.end(), placed.begin(), placed.end());
    // Set before judge, which may move straight on to OVER: a player who places nothing and has no
    // army on the map loses here.
    currentPhase = Phase::FIGHT;
    judge();
    return {200, startRound().dump()};
}

// ---- orders

std::vector<UnitCommand> CampaignSim::readOrders(const std::string& body) const {
    // With exceptions switched off, bad JSON gives a discarded value, which is no array and so
    // gets the same 400.
    const json doc = json::parse(body, nullptr, false);
    if (!doc.is_array()) throw Refusal{400, "expected a list of orders"};
    std::vector<UnitCommand> orders;
    const jsonread::Path root{};
    size_t k = 0;
    for (const json& e : doc) {
        // Gives the reader the order's position in the list for its error.
        const jsonread::Path p{&root, nullptr, k++};
        try {
            orders.push_back(UnitCommand::fromJson(e, p));
        } catch (const jsonread::ReadError& error) {
            throw Refusal{400, error.what()};
        } catch (const json::exception& error) {
            throw Refusal{400, error.what()};
        }
    }
    return orders;
}

// Tests each order against the position before the round, changing nothing. Whether a path is
// free, and whether the points suffice, is left to playRound, because earlier shots and moves in
// the same round can change that.
void CampaignSim::checkOrders(const std::vector<UnitCommand>& orders) const {
    std::set<int64_t> ordered;
    for (const UnitCommand& c : orders) {
        const std::string who = "unit " + std::to_string(c.uniqueid) + ": ";
        // One order per unit, so no unit both shoots and walks in a round or walks two paths.
        if (!ordered.insert(c.uniqueid).second) throw Refusal{429, who + "two orders"};
        const Entity* unit = entity(c.uniqueid);
        if (!unit || unit->owner != me || isCity(*unit)) throw Refusal{429, who + "not a unit of yours"};
        // Catches orders given from an outdated view of the map.
        if (c.startpoint != unit->hex) throw Refusal{429, who + "the order starts on another hex"};
        switch (c.commandType) {
            case CommandType::MOVE: {
                if (!c.moveTo || c.moveTo->empty()) throw Refusal{429, who + "a move without a path"};
                Int2D at = c.startpoint;
                for (Int2D h : *c.moveTo) {
                    // Each hex must touch the one before, beginning with the unit's own; the path
                    // excludes the start hex, as a hex is not its own neighbour.
                    if (!Utils::adjacentFields_oddr(at, h))
                        throw Refusal{429, who + "the path jumps from " + at.toText() + " to " + h.toText()};
                    at = h;
                }
                break;
            }
            case CommandType::RANGEATTACK:
                if (!series(*unit).israngeattack) throw Refusal{429, who + "the unit does not shoot"};
                // Distance is counted in hexes from the start, which the check above has tied to
                // the unit's position.
                if (Utils::oddr_distance(c.startpoint, c.destination) >
                    rules->getUnitConfig(unit->type, unit->level).attackrange)
                    throw Refusal{429, who + "the target is out of range"};
                break;
            // Accepted without effect: neither the shooting nor the walking loop picks it up.
            case CommandType::SLEEPING:
                break;
            default:
                throw Refusal{429, who + "no such order in the campaign"};
        }
    }
}

// ---- a round

CampaignSim::Answer CampaignSim::playRound(const std::string& body) {
    std::vector<UnitCommand> orders;
    try {
        // The body is read first and the phase tested second, so a malformed body gets 400 in any
        // phase.
        orders = readOrders(body);
        if (currentPhase != Phase::FIGHT) throw Refusal{429, "no fight is running"};
        checkOrders(orders);
    } catch (const Refusal& r) {
        return {r.status, r.why};
    }

    // From here on the round counts; a refused list has returned above and used up no turn.
    ++roundNumber;
    standing.clear();
    json activity = emptyActivity();
    // Call it after a tick's actions have been applied: it records the entities and claims as they
    // are then, beside the actions that led there.
    auto pushTick = [&](json actions) {
        activity["entityticks"].push_back(tickEntities());
        activity["actionticks"].push_back(std::move(actions));
        activity["claimedbyticks"].push_back(tickClaims());
    };
    // Counts the loss if the unit was mine, civil units included, which costs the star for a win
    // without a loss. The erase shifts later entities, so pointers and references into the list
    // must be looked up again.
    auto remove = [&](int64_t id) {
        auto it = std::find_if(now.begin(), now.end(), [&](const Entity& e) { return e.id == id; });
        if (it == now.end()) return;
        if (it->owner == me) ++diedOwn;
        now.erase(it);
    };

    // Ranged attacks first, one after the other, from where the shooters stand.
    json shots = json::array();
    for (const UnitCommand& c : orders) {
        if (c.commandType != CommandType::RANGEATTACK) continue;
        const Entity* shooter = entity(c.uniqueid);
        const Entity* target = firstMilitaryAt(c.destination);
        // A shot at an empty hex, at a target an earlier shot has removed, or at my own side is
        // dropped without an action, though the order was accepted.
        if (!shooter || !target || target->owner == me) continue;
        const int32_t dealt = fightTotals(*shooter, c.destination, true).first;
        Entity& hit = *find(target->id);
        hit.hp -= dealt;
        // Damage above the remaining health needs no trimming: 10 hit points less 12 leaves -2,
        // which counts as killed.
        const bool killed = hit.hp <= 0 && !isCity(hit);
        if (isCity(hit)) hit.hp = std::max(hit.hp, 0);  // a city is taken by walking in, not by a shot
        // Recorded while hit still refers to the target; after the removal it would not.
        addPair(shots, half(*shooter, RANGEATTACK, true, shooter->hex, false, dealt),
                half(hit, RANGEATTACK, false, hit.hex, killed, dealt));
        if (killed) remove(hit.id);
    }
    // All shots share one tick, and it is left out when none was fired.
    if (!shots.empty()) pushTick(std::move(shots));

    // Then the moves, one hex per tick each. Entering a forest costs 2 points of the unit's movement.
    struct Walk {
        // The id is kept and not a pointer, since units die and the list shifts while walks are
        // under way.
        int64_t id;
        std::vector<Int2D> path;
        size_t next = 0;
        int32_t points = 0;
        bool done = false;
    };
    std::vector<Walk> walks;
    for (const UnitCommand& c : orders) {
        if (c.commandType != CommandType::MOVE) continue;
        const Entity* unit = entity(c.uniqueid);
        if (!unit) continue;  // shot in the ranged tick
        walks.push_back({c.uniqueid, *c.moveTo, 0, rules->getUnitConfig(unit->type, unit->level).range});
    }
    // Each pass is one tick, in which a walk takes at most one step, in the order the orders were
    // sent. An earlier walk can therefore free or block a hex for a later one. Each action costs
    // at least one point, so the passes come to an end.
    for (;;) {
        json actions = json::array();
        for (Walk& w : walks) {
            Entity* unit = find(w.id);
            if (w.done || !unit || w.next >= w.path.size()) {
                w.done = true;
                continue;
            }
            const Int2D from = unit->hex;
            const Int2D to = w.path[w.next];
            auto tile = lvl.tiles.find(to);
            const int32_t cost = tile != lvl.tiles.end() && tile->second.forest ? 2 : 1;
            // With 3 points, a plain hex and then a forest use up everything; with 1 point left a
            // forest is not entered and the walk stops in front of it.
            if (cost > w.points) {
                w.done = true;
                continue;
            }
            const Entity* defender = firstMilitaryAt(to);
            // My own city or unit is no opponent; canStandOn then decides whether there is room
            // beside it.
            if (defender && defender->owner == unit->owner) defender = nullptr;
            if (!defender) {
                if (!canStandOn(*unit, to)) {
                    w.done = true;
                    continue;
                }
                w.points -= cost;
                unit->hex = to;
                ++w.next;
                // Both halves describe the same unit, the source half at the old hex and the other
                // at the new one.
                addPair(actions, half(*unit, MOVE, true, from, false, 0),
                        half(*unit, MOVE, false, to, false, 0));
                continue;
            }

            // A melee exchange; the unit's walk ends here unless the hex is free afterwards.
            if (!isMilitary(*unit)) {
                w.done = true;
                continue;
            }
            w.points -= cost;
            // Both damages are worked out before either is applied, so the exchange is
            // simultaneous and both sides can die in it.
            const auto [dealt, taken] = fightTotals(*unit, to, false);
            Entity& enemy = *find(defender->id);
            enemy.hp -= dealt;
            unit->hp -= taken;
            const bool attackerDied = unit->hp <= 0;
            // A city falls only to an attacker that survives; if the attacker dies, the city keeps
            // its owner even at 0 hit points.
            const bool cityTaken = isCity(enemy) && enemy.hp <= 0 && !attackerDied;
            const bool defenderDied = !isCity(enemy) && enemy.hp <= 0;
            if (isCity(enemy)) enemy.hp = std::max(enemy.hp, 0);
            addPair(actions, half(*unit, MELEEATTACK, true, from, attackerDied, dealt),
                    half(enemy, MELEEATTACK, false, to, defenderDied, taken));
            // Changed before the hex is tested again below, so that a captured city no longer
            // counts as an enemy there.
            if (cityTaken) enemy.owner = unit->owner;  // its claims go with it
            // Copied out because the first removal may leave both references pointing at other
            // entities.
            const int64_t enemyId = enemy.id, unitId = unit->id;
            if (defenderDied) remove(enemyId);
            if (attackerDied) {
                remove(unitId);
                w.done = true;
                continue;
            }
            unit = find(unitId);
            const Entity* still = firstMilitaryAt(to);
            // The walk ends beside the hex if an enemy still holds it. A garrison inside a city
            // just captured also stops it, as canStandOn refuses a second military unit.
            if ((still && still->owner != unit->owner) || !canStandOn(*unit, to)) {
                w.done = true;
                continue;
            }
            // Over the dead defender: the unit takes the hex, and what cannot fight there is lost.
            std::vector<int64_t> helpless;
            // The ids are gathered first, because removing while going through pointers into the
            // list would leave them stale.
            for (const Entity* e : entitiesAt(to))
                if (e->owner != unit->owner && !isMilitary(*e)) helpless.push_back(e->id);
            for (int64_t id : helpless) remove(id);
            unit = find(unitId);  // the removals moved the entities
            // The step after a won fight has no move action of its own; it shows in the tick's
            // entities. The walk goes on in the next pass if points remain.
            unit->hex = to;
            ++w.next;
        }
        if (actions.empty()) break;
        pushTick(std::move(actions));
    }
    // A round in which nothing happened still gets one tick, so a record has at least one entity
    // list to show.
    if (activity["entityticks"].empty()) pushTick(json::array());

    // What a unit could not walk stays its order, from where it stopped.
    for (const Walk& w : walks) {
        const Entity* unit = entity(w.id);
        // Dead units and finished paths leave no order behind.
        if (!unit || w.next >= w.path.size()) continue;
        UnitCommand rest;
        rest.commandType = CommandType::MOVE;
        rest.uniqueid = w.id;
        rest.startpoint = unit->hex;
        // A path of 5 hexes stopped after 2 keeps the last 3. These orders are only reported: the
        // next playRound clears them and plays just what is posted.
        rest.moveTo = std::vector<Int2D>(w.path.begin() + static_cast<std::ptrdiff_t>(w.next), w.path.end());
        standing.push_back(std::move(rest));
    }
    // Must come before the record is built, which reads the status, the stars and the standing
    // orders that judge sets or clears.
    judge();
    return {200, roundRecord(activity).dump()};
}

}  // namespace testserver
