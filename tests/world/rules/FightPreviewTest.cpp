/*
 * Checks the fight preview: the rows shown for each side, both damage totals, the health left and
 * whether both sides strike. Each case gets a fresh world, map and input, fills them in through
 * its own arrange function, and is compared with numbers worked out by hand from small tables
 * built here. Those tables, the world and the map are all passed into the compute call. The
 * fixture empties the globally published tables before each test and puts them back afterwards, so
 * a correct result can only come from the arguments.
 */
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/Utils.h"
#include "world/rules/FightPreview.h"

namespace {

using CM = ConfigManager;
using Effect = CM::ItemSeries::Item::Effect;
using Row = FightPreview::Row;
using Kind = FightPreview::RowKind;
using Tint = FightPreview::Tint;
using json = nlohmann::json;

// OwnWorld and the fighter helper both branch on these owners, so the two must stay in agreement:
// any owner other than ME and ALLY counts as an enemy in both.
constexpr int64_t ME = 7;
constexpr int64_t ALLY = 8;
constexpr int64_t FOE = 9;

// A world of its own, not installed: the preview must read this one and no other.
class OwnWorld final : public RulesContext {
public:
    // There is no neutral answer here: an owner the test does not know is an enemy.
    DiplomacyStatus getDiploStatus(int64_t owner) const override {
        if (owner == ME) return DiplomacyStatus::MINE;
        return owner == ALLY ? DiplomacyStatus::ALLY : DiplomacyStatus::ENEMY;
    }
    // A hex missing from tileOwners is neutral. A listed hex is either the asker's own or an
    // enemy's, so even a tile of ALLY reads as ENEMY when asked from the view of ME.
    DiplomacyStatus getTileStatus(Int2D hex, int64_t perspective) const override {
        auto it = tileOwners.find(hex);
        if (it == tileOwners.end()) return DiplomacyStatus::NEUTRAL;
        return it->second == perspective ? DiplomacyStatus::MINE : DiplomacyStatus::ENEMY;
    }
    // Wrapping the key in angle brackets makes a looked-up text recognisable: an expected
    // "<basedamage>" shows that the row went through this lookup instead of carrying a fixed word.
    std::string getText(std::string_view key) const override { return "<" + std::string(key) + ">"; }

    std::map<Int2D, int64_t> tileOwners;
};

// A map without edges or stored terrain. It holds just what a case puts in, and the two fighters
// are not among its units unless a case adds them, so the attacker beside the target is not found
// as a flank unit.
class OwnMap final : public FightMap {
public:
    // The ring is not clipped, so hexes with negative coordinates would be returned as well.
    std::vector<Int2D> getNeighbourRingInMap(Int2D center) const override {
        return Utils::ring_oddr(center, 1);
    }
    // Returns whatever entity was placed on the hex without testing whether it is military; a case
    // must place only entities that qualify.
    std::optional<RuleEntity> getFirstMilitaryUnitAt(Int2D hex) const override {
        auto it = units.find(hex);
        if (it == units.end()) return std::nullopt;
        return it->second;
    }
    RuleTile getTileOrDefault(Int2D hex) const override {
        return forests.count(hex) ? RuleTile{HexTerrain::LAND, HexHumidity::PLAIN, true}
                                  : RuleTile{HexTerrain::LAND, HexHumidity::PLAIN, false};
    }

    std::map<Int2D, RuleEntity> units;
    // Used as a set: getTileOrDefault tests for the key alone, so an entry with the value false
    // would still be a forest.
    std::map<Int2D, bool> forests;
};

// Sets three values and leaves the rest of the record at its defaults, so the effect has no
// restriction until a caller adds one.
Effect effect(float meleedmg, float rangeddmg, int32_t armor) {
    Effect e;
    e.meleedmg = meleedmg;
    e.rangeddmg = rangeddmg;
    e.armor = armor;
    return e;
}

// Tables written here, small enough to read: the classes of a few unit types, the class and terrain
// bonuses, the flank bonus, the missing-health share and four item series.
CM::Tables ownTables() {
    CM::Tables t;
    t.documentRead = true;
    // The position in the vector is the numeric value of the unit type, so the size has to exceed
    // the number of each type used in the cases. All start as melee units, which have no class
    // bonus in these tables, and setClass then changes the few that matter.
    t.unitConfigs.resize(19);
    for (size_t i = 0; i < t.unitConfigs.size(); ++i) {
        t.unitConfigs[i].type = static_cast<PlayerEntityType>(i);
        t.unitConfigs[i].levels.resize(1);
        t.unitConfigs[i].militaryunitgroup = MilitaryClass::MELEEUNIT;
    }
    auto setClass = [&t](PlayerEntityType type, MilitaryClass c) {
        t.unitConfigs[static_cast<size_t>(type)].militaryunitgroup = c;
    };
    setClass(PlayerEntityType::SPEARMAN, MilitaryClass::ANTICAVALRYUNIT);
    setClass(PlayerEntityType::HORSEMAN, MilitaryClass::CAVALRYUNIT);
    setClass(PlayerEntityType::ARCHER, MilitaryClass::RANGEDUNIT);
    setClass(PlayerEntityType::MELEESHIP, MilitaryClass::SHIPMELEEUNIT);
    setClass(PlayerEntityType::RANGEDSHIP, MilitaryClass::SHIPRANGEDUNIT);
    setClass(PlayerEntityType::CITY, MilitaryClass::BUILDINGUNIT);

    t.militaryUnitGroups = json::array();
    // One entry per class, indexed by the class number. The explicit empty array matters, because
    // a bare pair of braces would become a JSON null instead of an empty list.
    for (int i = 0; i < 9; ++i) t.militaryUnitGroups.push_back({{"boni", json::array()}});
    t.militaryUnitGroups[2]["boni"] = {{{"id", {0}}, {"bonus", 0.5}}};   // anti-cavalry vs cavalry
    t.militaryUnitGroups[0]["boni"] = {{{"id", {2}}, {"bonus", -0.3}}};  // cavalry vs anti-cavalry
    t.militaryUnitGroups[6]["boni"] = {{{"id", {7}}, {"bonus", 0.25}}};  // melee ship vs ranged ship
    t.militaryUnitGroups[5]["boni"] = {{{"id", {2}}, {"bonus", 0.5}}};   // city vs anti-cavalry
    // The attack list is matched with the attacker's class and the defend list with the target's.
    // An anti-cavalry unit with base 12 attacking into a forest loses 3, and a cavalry unit with
    // base 15 defending there gains 3. The second terrain has empty lists, so fights outside a
    // forest show no terrain row.
    t.militaryFightBonuses = {{"flankbonusperunit", 0.1},
                              {"fields",
                               {{"forest",
                                 {{"attack", {{{"militaryunitgroup", {2}}, {"bonus", -0.25}}}},
                                  {"defend", {{{"militaryunitgroup", {0}}, {"bonus", 0.2}}}}}},
                                {"flachland", {{"attack", json::array()}, {"defend", json::array()}}}}}};
    // Multiplied by the share of health that is missing: a unit at 20 of 40 lacks half, and 0.5 x
    // 0.5 takes 25 % off its damage.
    t.healthBasedDmgReductionFactor = 0.5f;

    // The id equals the index, and each series has a single level, so the pair {2, 0} in a case's
    // ownerItems means series 2 at level 0.
    t.itemSeries.resize(4);
    for (size_t i = 0; i < t.itemSeries.size(); ++i) {
        t.itemSeries[i].id = static_cast<int32_t>(i);
        t.itemSeries[i].level.resize(1);
    }
    t.itemSeries[0].level[0].effects = {effect(0.2f, 0, 0)};  // +20 % melee
    t.itemSeries[1].level[0].effects = {effect(0, 0, 50)};    // armour 50
    t.itemSeries[2].level[0].effects = {effect(0, 0.3f, 0)};  // +30 % ranged
    Effect homeGround = effect(0.4f, 0, 0);                   // +40 % melee from the owner's own tiles
    // With this list set, the effect depends on who owns the tile the fighter starts from; the two
    // tile owner cases differ in nothing but that.
    homeGround.restr_starttile = std::vector<DiplomacyStatus>{DiplomacyStatus::MINE};
    t.itemSeries[3].level[0].effects = {homeGround};
    return t;
}

// Fills the entity and the damage values together so that the flags cannot contradict each other:
// a fighter is either a city or a unit, and isEnemy follows from the owner.
FightPreview::Fighter fighter(PlayerEntityType type, Int2D hex, int64_t owner, int32_t h, int32_t maxHp,
                              int32_t melee, int32_t range = 0) {
    FightPreview::Fighter f;
    // An id derived from the hex, such as 405 for {4, 5}, keeps fighters on different hexes
    // distinct as long as y stays below 100.
    f.entity.i = hex.x * 100 + hex.y;
    f.entity.p = hex;
    f.entity.o = owner;
    f.entity.t = type;
    f.entity.isCity = type == PlayerEntityType::CITY;
    f.entity.isUnit = !f.entity.isCity;
    f.entity.h = h;
    f.entity.maxHp = maxHp;
    f.meleeDamage = melee;
    f.rangeDamage = range;
    f.isEnemy = owner != ME && owner != ALLY;
    return f;
}

// The value is compared as text, so its sign is part of the expectation: class and flank gains of
// units appear as "6" or "1", while a defender's terrain bonus appears as "+3".
Row bonus(std::string value, std::string description, Tint tint = Tint::GREEN) {
    return {Kind::BONUS, std::move(value), tint, std::move(description)};
}
Row item(std::string value, std::string description, Tint tint) {
    return {Kind::ITEM_BONUS, std::move(value), tint, std::move(description)};
}
Row missingHealth(std::string value) {
    return {Kind::MISSING_HEALTH, std::move(value), Tint::RED, "<hp_damage_reduce>"};
}
const Row BOMBED{Kind::BEING_BOMBED, "", Tint::WHITE, ""};
// Armour of 50 leaves 500 / 550 of the damage, about 0.909, hence -9%. The row belongs to the side
// whose damage is reduced, not to the side wearing the armour.
const Row ARMOUR_50{Kind::ITEM_BONUS, "-9%", Tint::RED, "<by> 50 <armor_damage_malus>"};

class FightPreviewRules : public ::testing::Test {
protected:
    // The published tables are emptied for the test: a lookup that went past the given tables would
    // throw instead of answering.
    void SetUp() override {
        // The snapshot has to be taken before the edit, otherwise TearDown would restore the
        // emptied tables.
        saved = CM::snapshot();
        CM::editTables([](CM::Tables& t) { t = CM::Tables{}; });
    }
    // Copies the saved content back, so tests that run later in the same process find the
    // published tables as they were. It runs even when an assertion in the test body has failed.
    void TearDown() override {
        CM::editTables([this](CM::Tables& t) { t = *saved; });
    }

    std::shared_ptr<const CM::Tables> saved;
};

// Neighbouring hexes, as a melee attack needs; the ranged cases move the target to {4, 7} instead.
const Int2D MY_HEX{4, 4};
const Int2D FOE_HEX{4, 5};

TEST_F(FightPreviewRules, TheCases) {
    // The expected health is plain subtraction: in the first case 40 - 10 = 30 for me and 50 - 18
    // = 32 for the enemy.
    struct Case {
        const char* what;
        std::function<void(FightPreview::Input&, OwnWorld&, OwnMap&)> arrange;
        std::vector<Row> mine, enemy;
        int32_t myTotal, enemyTotal, myHealthAfter, enemyHealthAfter;
        bool bothStrike;
    };
    using PT = PlayerEntityType;
    auto spearmanOntoHorseman = [](FightPreview::Input& in) {
        in.me = fighter(PT::SPEARMAN, MY_HEX, ME, 40, 40, 12);
        in.enemy = fighter(PT::HORSEMAN, FOE_HEX, FOE, 50, 50, 15);
    };
    const Case cases[] = {
        {"melee: class bonuses both ways, 15 x -0.3 in double rounds to -5",
         [&](auto& in, auto&, auto&) { spearmanOntoHorseman(in); },
         {bonus("12", "<basedamage>"), bonus("6", "<against> <CAVALRYUNIT>")},
         {bonus("15", "<basedamage>"), bonus("-5", "<against> <ANTICAVALRYUNIT>", Tint::RED)},
         18,
         10,
         30,
         32,
         true},
        {"melee into a forest with an ally and a foe beside the target: one flank unit, terrain both ways",
         [&](auto& in, auto&, auto& map) {
             spearmanOntoHorseman(in);
             map.forests[FOE_HEX] = true;
             // The ally gives one flank step, 12 x 0.1 = 1.2, shown as 1. The foe on the other
             // side must add nothing, or the row would read 2.
             map.units[{5, 5}] = fighter(PT::SWORDSMAN, {5, 5}, ALLY, 10, 10, 5).entity;
             map.units[{3, 5}] = fighter(PT::SWORDSMAN, {3, 5}, FOE, 10, 10, 5).entity;
         },
         {bonus("12", "<basedamage>"), bonus("6", "<against> <CAVALRYUNIT>"), bonus("1", "<flankbonus>"),
          bonus("-3", "<forest> <attack>", Tint::RED)},
         {bonus("15", "<basedamage>"), bonus("-5", "<against> <ANTICAVALRYUNIT>", Tint::RED),
          bonus("+3", "<forest> <defense>")},
         16,
         13,
         27,
         34,
         true},
        {"ranged: the target does not strike back and the marker opens its side",
         [&](auto& in, auto&, auto&) {
             in.ranged = true;
             in.me = fighter(PT::ARCHER, MY_HEX, ME, 30, 30, 4, 20);
             in.enemy = fighter(PT::HORSEMAN, {4, 7}, FOE, 50, 50, 15);
             // Must be set along with the target's position, because the loop presets attackedHex
             // to FOE_HEX.
             in.attackedHex = {4, 7};
         },
         {bonus("20", "<rangedamage>")},
         {BOMBED},
         20,
         0,
         30,
         30,
         false},
        {"ranged with a ranged item bonus; a melee item bonus does not count",
         [&](auto& in, auto&, auto&) {
             in.ranged = true;
             in.me = fighter(PT::ARCHER, MY_HEX, ME, 30, 30, 4, 20);
             // Only the ranged item may apply: 20 x 1.3 = 26. If the melee item counted too, the
             // total would be 31.
             in.me.ownerItems = {{2, 0}, {0, 0}};
             in.enemy = fighter(PT::HORSEMAN, {4, 7}, FOE, 50, 50, 15);
             in.attackedHex = {4, 7};
         },
         {bonus("20", "<rangedamage>"), item("+30%", "<item_damage_bonus>", Tint::GREEN)},
         {BOMBED},
         26,
         0,
         30,
         24,
         false},
        {"ships: class bonus at sea, the wounded target deals a quarter less",
         [&](auto& in, auto&, auto&) {
             in.me = fighter(PT::MELEESHIP, MY_HEX, ME, 40, 40, 16);
             // The target answers with its melee damage of 8, not its ranged 14. Half its health
             // is gone, so 8 x 0.75 = 6.
             in.enemy = fighter(PT::RANGEDSHIP, FOE_HEX, FOE, 20, 40, 8, 14);
         },
         {bonus("16", "<basedamage>"), bonus("4", "<against> <SHIPRANGEDUNIT>")},
         {bonus("8", "<basedamage>"), missingHealth("-25%")},
         20,
         6,
         34,
         0,
         true},
        {"item effects: my wounds, my melee bonus, both armours, the enemy's melee bonus, in that order",
         [&](auto& in, auto&, auto&) {
             spearmanOntoHorseman(in);
             in.me.entity.h = 20;
             in.me.ownerItems = {{0, 0}, {1, 0}};
             in.enemy->ownerItems = {{1, 0}, {0, 0}};
         },
         // 18 x 0.75 x 1.2 x 0.91 = 14.742
         {bonus("12", "<basedamage>"), bonus("6", "<against> <CAVALRYUNIT>"), missingHealth("-25%"),
          item("+20%", "<item_damage_bonus>", Tint::GREEN), ARMOUR_50},
         // 10 x 0.91 x 1.2 = 10.92
         {bonus("15", "<basedamage>"), bonus("-5", "<against> <ANTICAVALRYUNIT>", Tint::RED), ARMOUR_50,
          item("+20%", "<item_damage_bonus>", Tint::GREEN)},
         15,
         11,
         9,
         35,
         true},
        {"the tile owner: an item of the own ground counts on my tile",
         [&](auto& in, auto& world, auto&) {
             spearmanOntoHorseman(in);
             in.me.ownerItems = {{3, 0}};
             // With my own tile under the attacker, 18 x 1.4 = 25.2 gives 25.
             world.tileOwners[MY_HEX] = ME;
         },
         {bonus("12", "<basedamage>"), bonus("6", "<against> <CAVALRYUNIT>"),
          item("+40%", "<item_damage_bonus>", Tint::GREEN)},
         {bonus("15", "<basedamage>"), bonus("-5", "<against> <ANTICAVALRYUNIT>", Tint::RED)},
         25,
         10,
         30,
         25,
         true},
        {"the tile owner: the same item on the enemy's tile adds nothing",
         [&](auto& in, auto& world, auto&) {
             spearmanOntoHorseman(in);
             in.me.ownerItems = {{3, 0}};
             world.tileOwners[MY_HEX] = FOE;
         },
         {bonus("12", "<basedamage>"), bonus("6", "<against> <CAVALRYUNIT>")},
         {bonus("15", "<basedamage>"), bonus("-5", "<against> <ANTICAVALRYUNIT>", Tint::RED)},
         18,
         10,
         30,
         32,
         true},
        {"a wounded city: defenders add to its damage, its modifiers scale only its own, no health row",
         [&](auto& in, auto&, auto&) {
             in.me = fighter(PT::SPEARMAN, MY_HEX, ME, 40, 40, 12);
             in.enemy = fighter(PT::CITY, FOE_HEX, FOE, 100, 200, 20);
             // The city total is 20 + 25 + 10 = 55. The class bonus is half of the city's own 20,
             // not of 45. Health after the fight is not cut off at zero, so 40 - 55 stays -15.
             in.cityDefenderDamage = {10, 15};
         },
         {bonus("12", "<basedamage>")},
         {bonus("20", "<basedamage>"), bonus("+25", "<defendingunitexplanation>"),
          bonus("+10", "<against> <ANTICAVALRYUNIT>")},
         12,
         55,
         -15,
         88,
         true},
        {"melee onto a hex whose first entity is no enemy: only my base",
         [&](auto& in, auto&, auto&) {
             in.me = fighter(PT::SPEARMAN, MY_HEX, ME, 40, 40, 12);
             // Such a target gets no rows and deals nothing back, yet its remaining health is
             // still computed: 50 - 12 = 38.
             in.enemy = fighter(PT::HORSEMAN, FOE_HEX, ALLY, 50, 50, 15);
         },
         {bonus("12", "<basedamage>")},
         {},
         12,
         0,
         40,
         38,
         false},
    };
    const CM::Tables tables = ownTables();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwnWorld world;
        OwnMap map;
        FightPreview::Input in;
        // A default for the melee cases; it has to come before arrange, which may replace it.
        in.attackedHex = FOE_HEX;
        c.arrange(in, world, map);
        const FightPreview::Result r = FightPreview::compute({tables, world, map}, in);
        EXPECT_EQ(r.mine, c.mine);
        EXPECT_EQ(r.enemy, c.enemy);
        EXPECT_EQ(r.myTotal, c.myTotal);
        EXPECT_EQ(r.enemyTotal, c.enemyTotal);
        EXPECT_EQ(r.myHealthAfter, c.myHealthAfter);
        EXPECT_EQ(r.enemyHealthAfter, c.enemyHealthAfter);
        EXPECT_EQ(r.meleeAgainstEnemy, c.bothStrike);
    }
}

TEST_F(FightPreviewRules, TheGivenTablesAreTheOnesRead) {
    CM::Tables tables = ownTables();
    // Without class entries the bonus lookup has nothing to read. The preview must then throw
    // rather than quietly show a fight without class bonuses.
    tables.militaryUnitGroups = json::array();
    OwnWorld world;
    OwnMap map;
    FightPreview::Input in;
    in.attackedHex = FOE_HEX;
    in.me = fighter(PlayerEntityType::SPEARMAN, MY_HEX, ME, 40, 40, 12);
    in.enemy = fighter(PlayerEntityType::HORSEMAN, FOE_HEX, FOE, 50, 50, 15);
    EXPECT_THROW(FightPreview::compute({tables, world, map}, in), CM::LookupError);
}

}  // namespace
