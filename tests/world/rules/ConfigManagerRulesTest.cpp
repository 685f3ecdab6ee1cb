/*
 * Checks the rule formulas against worked numbers: prices, damage factors, fight modifiers, food,
 * attack permission, points, ages and refunds. Every test starts from a freshly loaded fixture
 * document, and the formulas take the player's situation from ctx, which the tests change between
 * calls. The fight tests also hand in a fake map. Most tests loop over a table of cases and then
 * break a rule table or the context to see a LookupError. Such edits last until the document is
 * loaded again, so the order of steps inside a test matters.
 */
#include <map>

#include <gtest/gtest.h>

#include "core/geometry/Utils.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RulesContext.h"
#include "world/rules/RulesTestSupport.h"

using CM = ConfigManager;
using Effect = CM::ItemSeries::Item::Effect;
using rulestest::FakeRulesContext;
using rulestest::loadFixtureConfig;

namespace {

// A sparse map for the fight formulas: a hex that a test does not fill has no unit and reads as a
// default RuleTile. Units are keyed by hex, so a second one on the same hex replaces the first.
class FakeFightMap : public FightMap {
public:
    std::vector<Int2D> getNeighbourRingInMap(Int2D center) const override {
        std::vector<Int2D> out;
        // Hexes with a negative coordinate are dropped, so a centre on row or column 0 gets a
        // shorter ring. There is no upper edge.
        for (Int2D h : Utils::ring_oddr(center, 1))
            if (h.x >= 0 && h.y >= 0) out.push_back(h);
        return out;
    }
    // Returns whatever the test placed on the hex without looking at its type, so tests should
    // place military units only.
    std::optional<RuleEntity> getFirstMilitaryUnitAt(Int2D hex) const override {
        auto it = units.find(hex);
        if (it == units.end()) return std::nullopt;
        return it->second;
    }
    RuleTile getTileOrDefault(Int2D hex) const override {
        auto it = tiles.find(hex);
        return it == tiles.end() ? RuleTile{} : it->second;
    }

    std::map<Int2D, RuleEntity> units;
    std::map<Int2D, RuleTile> tiles;
};

// Fields not set here, hit points among them, keep the record's defaults until a test fills them.
RuleEntity unit(int64_t id, PlayerEntityType t, Int2D p, int64_t owner) {
    RuleEntity e;
    e.i = id;
    e.t = t;
    e.p = p;
    e.o = owner;
    e.isUnit = true;
    return e;
}

// Starts from the neutral effect, so the result differs from "no items" only by the multipliers
// passed in.
Effect withMultipliers(std::vector<Effect::BonusMultiplier> m) {
    Effect e = Effect::getDefault();
    e.bonus_multiplier = std::move(m);
    return e;
}

class RuleFormulas : public ::testing::Test {
protected:
    // Reloading before each test undoes the table edits of the test before it.
    void SetUp() override { loadFixtureConfig(); }
    FakeRulesContext ctx;
};

}  // namespace

TEST_F(RuleFormulas, TimeToGems) {
    struct Case {
        int64_t millis;
        float speed;
        int32_t gems;
    };
    // Up to an hour the price is a gem a minute, with a minimum of 1 even for zero or negative
    // time. From there to a day 82,800 s cost 720 gems, one per 115 s; from a day to a week
    // 518,400 s cost 2,220. Speed multiplies the time: an hour at speed 2 counts as 7,200 s, so 60
    // + 3,600 / 115 = 91.3 gives 91.
    const Case cases[] = {
        {0, 1, 1},
        {-5'000, 1, 1},
        {20'000, 1, 1},
        {21'000, 1, 1},
        {60'000, 1, 1},
        {1'800'000, 1, 30},
        {3'600'000, 1, 60},
        {86'400'000, 1, 780},
        {604'800'000, 1, 3'000},
        {1'209'600'000, 1, 5'590},
        {3'600'000, 2, 91},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.millis << " ms at speed " << c.speed);
        ctx.speed = c.speed;
        EXPECT_EQ(CM::calcTimeToGems(c.millis), c.gems);
    }
    // Far beyond a week the last slope goes on; the seconds saturate instead of overflowing.
    ctx.speed = 1;
    // Seconds that stop at INT32_MAX cost about 9.2 million gems on the last slope, just above
    // this bound. A wrapped value would land far below it.
    EXPECT_GT(CM::calcTimeToGems(INT64_MAX), 9'000'000);
    ctx.speed = 1e30f;
    EXPECT_GT(CM::calcTimeToGems(3'600'000), 9'000'000);
}

TEST_F(RuleFormulas, HealthBasedDamageFactor) {
    struct Case {
        int32_t h, maxHp;
        std::optional<float> missingHealth;
        float factor;
    };
    // The missing share of health is weighted with the fixture's reduction factor 0.5: at 20 of 40
    // half is missing, so 1 - 0.5 * 0.5 = 0.75. A MISSING_HEALTH multiplier of 0.5 halves that
    // loss, giving 1 - 0.125 = 0.875.
    const Case cases[] = {
        {40, 40, {}, 1.f},      {20, 40, {}, 0.75f}, {0, 40, {}, 0.5f},
        {20, 40, 0.5f, 0.875f}, {5, 0, {}, 1.f},  // a maximum of 0 hit points divides nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "/" << c.maxHp);
        RuleEntity u = unit(1, PlayerEntityType::SPEARMAN, {1, 1}, 7);
        u.h = c.h;
        u.maxHp = c.maxHp;
        // The FLANK entry comes first and must have no influence here; the multiplier is to be
        // found by its key, not by its position.
        Effect e = c.missingHealth ? withMultipliers({{"FLANK", 3.f}, {"MISSING_HEALTH", *c.missingHealth}})
                                   : Effect::getDefault();
        EXPECT_FLOAT_EQ(CM::getHealthBasedDmgFactor(u, e), c.factor);
    }
}

TEST_F(RuleFormulas, FightModifiers) {
    using FM = CM::FightModifier;
    const Int2D you{5, 5}, target{6, 5};
    struct Case {
        const char* name;
        PlayerEntityType youType, otherType;
        bool youAttack;  // else `other` attacks you on your hex
        bool forest;
        std::vector<Effect::BonusMultiplier> multipliers;
        bool withFlankers;
        std::vector<FM> want;
    };
    // Rows are expected in a fixed order: class bonuses, then terrain, then flank. A multiplier
    // scales its own kind of row and leaves the rest: SSS 2 turns 0.3 into 0.6 while the terrain
    // row stays 0.2, and FLANK 1.5 turns 0.2 into 0.3. A multiplier of 0 removes the row, whereas
    // a 0 written in the terrain table still gives one, as the last case shows.
    const Case cases[] = {
        {"cavalry on open land",
         PlayerEntityType::HORSEMAN,
         PlayerEntityType::ARCHER,
         true,
         false,
         {},
         false,
         {{0.3f, "<against> <RANGEDUNIT>"}, {0.2f, "<flachland> <attack>"}}},
        {"class bonus scaled",
         PlayerEntityType::HORSEMAN,
         PlayerEntityType::ARCHER,
         true,
         false,
         {{"SSS", 2.f}},
         false,
         {{0.6f, "<against> <RANGEDUNIT>"}, {0.2f, "<flachland> <attack>"}}},
        {"class bonus scaled to 0 adds no row",
         PlayerEntityType::HORSEMAN,
         PlayerEntityType::ARCHER,
         true,
         false,
         {{"SSS", 0.f}},
         false,
         {{0.2f, "<flachland> <attack>"}}},
        {"forest never reads open land",
         PlayerEntityType::HORSEMAN,
         PlayerEntityType::SPEARMAN,
         true,
         true,
         {},
         false,
         {{-0.3f, "<against> <ANTICAVALRYUNIT>"}, {-0.25f, "<forest> <attack>"}}},
        {"forest factor 0 adds no terrain row",
         PlayerEntityType::HORSEMAN,
         PlayerEntityType::SPEARMAN,
         true,
         true,
         {{"FOREST", 0.f}},
         false,
         {{-0.3f, "<against> <ANTICAVALRYUNIT>"}}},
        {"every matching id adds a row, flankers count",
         PlayerEntityType::SPEARMAN,
         PlayerEntityType::HORSEMAN,
         true,
         false,
         {},
         true,
         {{0.5f, "<against> <CAVALRYUNIT>"}, {0.1f, "<against> <CAVALRYUNIT>"}, {0.2f, "<flankbonus>"}}},
        {"flank scaled",
         PlayerEntityType::SPEARMAN,
         PlayerEntityType::HORSEMAN,
         true,
         false,
         {{"FLANK", 1.5f}},
         true,
         {{0.5f, "<against> <CAVALRYUNIT>"}, {0.1f, "<against> <CAVALRYUNIT>"}, {0.3f, "<flankbonus>"}}},
        {"defender: no flank, defend rows",
         PlayerEntityType::ARCHER,
         PlayerEntityType::HORSEMAN,
         false,
         true,
         {},
         true,
         {{0.2f, "<forest> <defense>"}, {0.05f, "<forest> <defense>"}}},
        {"a terrain bonus of 0 is a row",
         PlayerEntityType::CATAPULT,
         PlayerEntityType::ARCHER,
         true,
         false,
         {},
         false,
         {{0.f, "<flachland> <attack>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFightMap map;
        RuleEntity me = unit(1, c.youType, you, 7);
        RuleEntity other = unit(2, c.otherType, target, 99);
        Int2D field = c.youAttack ? target : you;
        map.tiles[field] = RuleTile{HexTerrain::LAND, HexHumidity::PLAIN, c.forest};
        if (c.withFlankers) {
            // Around the field: me, one of my units, an ally's, an enemy's.
            auto ring = Utils::ring_oddr(field, 1);
            // The first ring hex holds the fighting unit's own id and the fourth an enemy, so the
            // flank bonus has to come from my other unit and the ally's. The defender case fills
            // the ring as well, yet expects no flank row.
            map.units[ring[0]] = unit(1, c.youType, ring[0], 7);
            map.units[ring[1]] = unit(3, PlayerEntityType::SWORDSMAN, ring[1], 7);
            map.units[ring[2]] = unit(4, PlayerEntityType::SWORDSMAN, ring[2], 8);
            map.units[ring[3]] = unit(5, PlayerEntityType::SWORDSMAN, ring[3], 99);
            // The alliance stays set for later cases but can't add a flank bonus there, because
            // each case builds its own empty map.
            ctx.allies = {8};
        }
        const auto got = CM::calcFightModifiers(map, field, me, other, withMultipliers(c.multipliers));
        // Must stop the test on a mismatch, as the loop below would otherwise index past the end
        // of the expected rows.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_FLOAT_EQ(got[k].first, c.want[k].first) << k;
            EXPECT_EQ(got[k].second, c.want[k].second) << k;
        }
    }
}

TEST_F(RuleFormulas, FightModifiersNeedTheClassTables) {
    FakeFightMap map;
    const RuleEntity me = unit(1, PlayerEntityType::HORSEMAN, {5, 5}, 7);
    const RuleEntity other = unit(2, PlayerEntityType::ARCHER, {6, 5}, 99);
    CM::editTables(
        [](CM::Tables& t) { t.militaryUnitGroups = nlohmann::json::array(); });  // no element for my class
    EXPECT_THROW(CM::calcFightModifiers(map, other.p, me, other, Effect::getDefault()), CM::LookupError);
    // Each broken table is repaired before the next one is broken. Otherwise the earlier gap would
    // raise the error again and the later check would prove nothing.
    loadFixtureConfig();
    CM::editTables([](CM::Tables& t) { t.militaryUnitGroups[0].erase("boni"); });
    EXPECT_THROW(CM::calcFightModifiers(map, other.p, me, other, Effect::getDefault()), CM::LookupError);
    loadFixtureConfig();
    // The map holds no tiles, so the field is a default RuleTile without forest and its bonus is
    // looked up under this key.
    CM::editTables([](CM::Tables& t) { t.militaryFightBonuses["fields"].erase("flachland"); });
    EXPECT_THROW(CM::calcFightModifiers(map, other.p, me, other, Effect::getDefault()), CM::LookupError);
}

TEST_F(RuleFormulas, TileFoodFactor) {
    // Last matching civilisation bonus wins.
    CM::Civilization::EconomicBonus onLand, onGras;
    // No humidity restriction is set, so this bonus fits PLAIN and GRAS land alike and competes
    // with the second one on grass.
    onLand.bonus = 0.3f;
    onLand.localResourceYield = LocalResource::FOOD;
    onLand.terrainRestriction = HexTerrain::LAND;
    onGras.bonus = 0.1f;
    onGras.localResourceYield = LocalResource::FOOD;
    onGras.humidityRestriction = HexHumidity::GRAS;
    CM::editTables([&](CM::Tables& t) {
        t.civs[0].economicBonuses.push_back(onLand);
        // The order of the two pushes decides the grass case: onGras comes later and wins, so the
        // result is 1.2 + 0.1 and neither 1.2 + 0.3 nor the sum of both bonuses.
        t.civs[0].economicBonuses.push_back(onGras);
    });
    struct Case {
        int32_t civ;
        HexTerrain t;
        HexHumidity h;
        float want;
    };
    // The base factor is the entry of [0.5, 0.8, 1.0, 1.2, 1.5] that the humidity selects, and the
    // civilisation's bonus is added to it, not multiplied. Water and mountains ignore the tile's
    // humidity: JUNGLE water still starts from 1.0 and a DESERT mountain from 1.5.
    const Case cases[] = {
        {0, HexTerrain::LAND, HexHumidity::PLAIN, 1.0f + 0.3f},
        {0, HexTerrain::LAND, HexHumidity::GRAS, 1.2f + 0.1f},
        {0, HexTerrain::WATER, HexHumidity::JUNGLE, 1.0f + 0.3f},  // water reads entry 2
        {0, HexTerrain::MOUNTAIN, HexHumidity::DESERT, 1.5f},      // mountains entry 4
        {1, HexTerrain::LAND, HexHumidity::DESERT, 0.5f + 0.5f},
        {1, HexTerrain::LAND, HexHumidity::SAVANNAH, 0.8f + 0.2f},
        {2, HexTerrain::LAND, HexHumidity::JUNGLE, 1.5f + 0.25f},
        {-1, HexTerrain::LAND, HexHumidity::JUNGLE, 1.5f},  // no civilisation chosen yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "civ " << c.civ << " terrain " << int(c.t) << " humidity " << int(c.h));
        ctx.me.civ = c.civ;
        EXPECT_FLOAT_EQ(CM::getTileBaseFoodBonusFactor(RuleTile{c.t, c.h, false}), c.want);
    }
    ctx.me.civ = 0;
    // Humidity 5 is one past the last of the five entries and has to raise instead of reading
    // beyond the list.
    EXPECT_THROW(
        CM::getTileBaseFoodBonusFactor(RuleTile{HexTerrain::LAND, static_cast<HexHumidity>(5), false}),
        CM::LookupError);
    // A civilisation number outside the list raises, unlike -1, which stands for no choice and
    // just adds no bonus.
    ctx.me.civ = 3;
    EXPECT_THROW(CM::getTileBaseFoodBonusFactor(RuleTile{HexTerrain::LAND, HexHumidity::PLAIN, false}),
                 CM::LookupError);
    // Three entries leave index 2 for PLAIN valid, so the error below can come only from the
    // mountain's index 4. The civilisation goes back to 0 because 3 would raise by itself.
    CM::editTables([](CM::Tables& t) { t.tileFoodBonusFactor.resize(3); });
    ctx.me.civ = 0;
    EXPECT_THROW(CM::getTileBaseFoodBonusFactor(RuleTile{HexTerrain::MOUNTAIN, HexHumidity::PLAIN, false}),
                 CM::LookupError);
}

TEST_F(RuleFormulas, UnitCostFactorAndPopulationCost) {
    struct Case {
        PlayerEntityType t;
        int32_t usedSettlers, usedWarlords, cities;
        int32_t want;
    };
    // The index is the units already used plus the cities plus 1: no settlers and 2 cities give 3,
    // while 3 settlers and 5 cities give 9, past the end, and take the last factor. Other unit
    // types cost factor 1 whatever the counts are.
    const Case cases[] = {
        {PlayerEntityType::SETTLER, 0, 0, 2, 3},  // index 3 of [1, 1, 2, 3, 5, 8]
        {PlayerEntityType::SETTLER, 3, 0, 5, 8},  // beyond the end: the last factor
        {PlayerEntityType::WARLORD, 0, 1, 1, 8},  // index 3 of [1, 2, 4, 8]
        {PlayerEntityType::WARLORD, 0, 0, 0, 2}, {PlayerEntityType::SPEARMAN, 9, 9, 9, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(enumName(c.t));
        ctx.me.usedSettlersize = c.usedSettlers;
        ctx.me.usedWarlords = c.usedWarlords;
        ctx.me.cityCount = c.cities;
        EXPECT_EQ(CM::getUnitCostFactor(c.t), c.want);
    }
    ctx.me.usedSettlersize = -5;  // a broken answer must not index before the table
    ctx.me.cityCount = 0;
    EXPECT_THROW(CM::getUnitCostFactor(PlayerEntityType::SETTLER), CM::LookupError);
    // An empty table has no last factor to fall back on, so even the ordinary index 1 raises. The
    // count goes back to 0 first, since the negative one would raise anyway.
    CM::editTables([](CM::Tables& t) { t.settlerCostFactors.clear(); });
    ctx.me.usedSettlersize = 0;
    EXPECT_THROW(CM::getUnitCostFactor(PlayerEntityType::SETTLER), CM::LookupError);

    // Population costs follow the same pattern: a size past the list takes the last threshold,
    // while a negative size or an empty list raises.
    EXPECT_EQ(CM::getNextPopulationCost(0), 100);
    EXPECT_EQ(CM::getNextPopulationCost(3), 1000);
    EXPECT_EQ(CM::getNextPopulationCost(50), 8000);
    EXPECT_THROW(CM::getNextPopulationCost(-1), CM::LookupError);
    CM::editTables([](CM::Tables& t) { t.populationIncreaseThresholds.clear(); });
    EXPECT_THROW(CM::getNextPopulationCost(0), CM::LookupError);
}

TEST_F(RuleFormulas, CasualWorldAttackPermission) {
    struct Case {
        const char* name;
        bool casual;
        int64_t owner;
        bool onMyTile, capital;
        int32_t round, lastRound;
        int32_t mine;
        std::optional<int32_t> theirs;
        bool want;
    };
    // The first three cases are allowed before points are compared; two of them have no points for
    // the owner at all. A capital is refused at round 10 of 20 even with equal points. Otherwise
    // the owner needs at least half of my points: with my 100, 30 is refused while 50 and 60 pass.
    const Case cases[] = {
        {"not a casual world", false, 99, false, false, 0, 0, 100, 1, true},
        {"pirates", true, -1, false, false, 0, 0, 100, {}, true},
        {"on my hex", true, 99, true, false, 0, 0, 100, {}, true},
        {"capital before the last rounds", true, 99, false, true, 10, 20, 100, 100, false},
        {"capital in the last rounds", true, 99, false, true, 19, 20, 100, 100, true},
        {"too weak", true, 99, false, false, 0, 0, 100, 30, false},
        {"strong enough", true, 99, false, false, 0, 0, 100, 60, true},
        {"exactly at the fraction", true, 99, false, false, 0, 0, 100, 50, true},
        {"unknown owner", true, 12345, false, false, 0, 0, 100, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.casual = c.casual;
        ctx.round = c.round;
        ctx.lastRound = c.lastRound;
        ctx.minPointFraction = 0.5f;
        ctx.me.pointsFromLastRound = c.mine;
        // ctx lives through the whole loop, so points and tile owners left over from the case
        // before would decide this one.
        ctx.points.clear();
        if (c.theirs) ctx.points[c.owner] = *c.theirs;
        ctx.tileOwners.clear();
        RuleEntity pe = unit(50, PlayerEntityType::CITY, {3, 3}, c.owner);
        pe.isUnit = false;
        pe.isCity = true;
        pe.iCa = c.capital;
        if (c.onMyTile) ctx.tileOwners[pe.p] = ctx.me.playerId;
        EXPECT_EQ(CM::canIFightThisPlayerEntity(pe), c.want);
    }
    // Without my own record the answer in a casual world is a plain refusal, not a LookupError.
    ctx.casual = true;
    ctx.hasMe = false;
    EXPECT_FALSE(CM::canIFightThisPlayerEntity(unit(50, PlayerEntityType::SPEARMAN, {3, 3}, 99)));
}

TEST_F(RuleFormulas, PointsRoundHalvesToEven) {
    // Building levels of the FARM last 0, 36,000, 108,000 ... 2,700,000 ms.
    EXPECT_EQ(CM::getPointsForBuildingLevel(BuildingType::FARM, 0), 10);
    // The points are 10 plus one per 72,000 ms: level 5 lasts 2,700,000 ms, so 10 + 37.5 = 47.5
    // goes to the even 48. Rounding halves up would give 11 here instead of 10.
    EXPECT_EQ(CM::getPointsForBuildingLevel(BuildingType::FARM, 1), 10);  // 10.5
    EXPECT_EQ(CM::getPointsForBuildingLevel(BuildingType::FARM, 2), 12);  // 11.5
    EXPECT_EQ(CM::getPointsForBuildingLevel(BuildingType::FARM, 5), 48);  // 47.5
    EXPECT_THROW(CM::getPointsForBuildingLevel(BuildingType::FARM, 6), CM::LookupError);
    EXPECT_THROW(CM::getPointsForBuildingLevel(BuildingType::FARM, -1), CM::LookupError);

    EXPECT_EQ(CM::getPointsForResearch(0, 0), 10);
    EXPECT_EQ(CM::getPointsForResearch(1, 0), 34);  // 60,000 ms
    // A research the tree does not hold, or level -1, counts as not researched.
    EXPECT_EQ(CM::getPointsForResearch(68, 0), 0);
    EXPECT_EQ(CM::getPointsForResearch(-1, 0), 0);
    EXPECT_EQ(CM::getPointsForResearch(1, -1), 0);
    // A level past the end of a research that does exist raises, unlike the unknown research and
    // level -1 above.
    EXPECT_THROW(CM::getPointsForResearch(0, 5), CM::LookupError);
}

TEST_F(RuleFormulas, QueueLengthsCityValuesAndAges) {
    EXPECT_EQ(CM::getMaxBuildingQueueLength(), 2);
    EXPECT_EQ(CM::getMaxResearchQueueLength(), 1);
    ctx.premium = true;
    EXPECT_EQ(CM::getMaxBuildingQueueLength(), 5);
    EXPECT_EQ(CM::getMaxResearchQueueLength(), 4);

    // The arguments are the city level and the wall level, and the result is the sum of both
    // contributions: 70 is the hit points bonus of wall level 3.
    EXPECT_EQ(CM::getCityMaxHealth(2, 3), 150 + 70);
    EXPECT_EQ(CM::getCityDamage(2, 3), 15 + 7);
    EXPECT_EQ(CM::getCityMaxHealth(0, 0), 100);
    EXPECT_THROW(CM::getCityMaxHealth(2, 6), CM::LookupError);
    EXPECT_THROW(CM::getCityDamage(-1, 0), CM::LookupError);

    using Z = CM::Zeitalter;
    struct Case {
        PlayerEntityType t;  // HORSEMAN has 3 levels, SPEARMAN 9
        int32_t level;
        Z want;
    };
    // A series' levels are split into three equal parts, one per age. With 9 levels, 0 to 2 are
    // the first age, 3 to 5 the second and 6 to 8 the third; with 3 levels each level is an age of
    // its own.
    const Case cases[] = {
        {PlayerEntityType::HORSEMAN, 0, Z::ANTIKE},      {PlayerEntityType::HORSEMAN, 1, Z::RENASSAINCE},
        {PlayerEntityType::HORSEMAN, 2, Z::MODERNE},     {PlayerEntityType::SPEARMAN, 2, Z::ANTIKE},
        {PlayerEntityType::SPEARMAN, 3, Z::RENASSAINCE}, {PlayerEntityType::SPEARMAN, 5, Z::RENASSAINCE},
        {PlayerEntityType::SPEARMAN, 6, Z::MODERNE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << enumName(c.t) << " " << c.level);
        EXPECT_EQ(CM::getZeitalter(c.level, c.t), c.want);
    }
}

TEST_F(RuleFormulas, Refunds) {
    // Item series 0, level 0 costs 3 and 1; half of that, rounded up.
    const auto refunds = CM::getItemSeries(0).calcRefunds(0);
    // Half of 3 is 1.5 and becomes 2, half of 1 is 0.5 and becomes 1, so even the cheapest part of
    // the price gives something back.
    ASSERT_EQ(refunds.size(), 2u);
    EXPECT_EQ(refunds[0], CM::CraftingResourceAmount(CraftingResource::CRAFTING_BASIC_1_0, 2));
    EXPECT_EQ(refunds[1], CM::CraftingResourceAmount(CraftingResource::CRAFTING_DAMAGE_0, 1));
    EXPECT_THROW(CM::getItemSeries(0).calcRefunds(4), CM::LookupError);
    CM::editTables([](CM::Tables& t) { t.itemRefundFactor = 1e30f; });  // beyond the integer range: saturates
    EXPECT_EQ(CM::getItemSeries(0).calcRefunds(0)[0].amount, INT32_MAX);
}

TEST_F(RuleFormulas, MyRecordMissing) {
    ctx.hasMe = false;
    // Settler costs need my unit counts and the food factor needs my civilisation, so both raise
    // without my record. The archer's factor depends on neither and stays 1.
    EXPECT_THROW(CM::getUnitCostFactor(PlayerEntityType::SETTLER), CM::LookupError);
    EXPECT_THROW(CM::getTileBaseFoodBonusFactor(RuleTile{}), CM::LookupError);
    EXPECT_EQ(CM::getUnitCostFactor(PlayerEntityType::ARCHER), 1);
}
