/*
 * Checks how item effects are summed for a fighter, merged with one another and turned into a
 * damage factor. Tests on the ItemEffects fixture load the fixture tables and hold a fake rules
 * context, which the calculator consults for tile ownership without being handed it. The remaining
 * tests build their effect records by hand and need neither. Expected values follow one pattern:
 * an item counts with all levels up to the equipped one, and each level applies only if its
 * restrictions fit.
 */
#include "world/rules/ItemEffectCalculator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/replay/ReportLog.h"
#include "world/rules/RulesContext.h"
#include "world/rules/RulesTestSupport.h"

using CM = ConfigManager;
using Effect = ItemEffectCalculator::Effect;
using rulestest::FakeRulesContext;

namespace {

// Every entity stands on {4, 4}, the hex whose owner StartTileRestriction changes. The level
// matters as well, since the age of a unit is derived from it.
RuleEntity entity(PlayerEntityType t, int32_t level, int64_t owner = 7, bool isUnit = true) {
    RuleEntity e;
    e.i = 1;
    e.t = t;
    e.l = level;
    e.o = owner;
    e.p = {4, 4};
    e.isUnit = isUnit;
    return e;
}

class ItemEffects : public ::testing::Test {
protected:
    void SetUp() override { rulestest::loadFixtureConfig(); }
    // Built anew for each test, so tile owners set in one test do not reach the next.
    FakeRulesContext ctx;
};

}  // namespace

// Fixture items: series 0 helmet (armour 10, 10, 15 for melee and anti-cavalry, 20 + healing), series 1
// weapon (level 1 only against cavalry), series 2 shoes (movement by age), series 3 pants (armour on own
// or allied hexes), series 6 ring (only against pirates at levels 0 and 1).
TEST_F(ItemEffects, Modificator) {
    const RuleEntity spearman = entity(PlayerEntityType::SPEARMAN, 0);
    const RuleEntity horseman = entity(PlayerEntityType::HORSEMAN, 0, 99);
    const RuleEntity archer = entity(PlayerEntityType::ARCHER, 0, 99);
    const RuleEntity pirate = entity(PlayerEntityType::PIRATESHIPSMALL, 0, -1);
    // The enemy pointer refers to the locals above and is null when no enemy is known, which is a
    // case of its own: a class restriction then counts as met (1.1), while a pirates-only effect
    // does not (1.0).
    struct Case {
        const char* name;
        ItemEffectCalculator::EquippedItems items;
        RuleEntity me;
        const RuleEntity* enemy;
        float melee;
        int32_t armor, movement;
    };
    // Levels add up: the helmet at level 2 gives 10 + 10 + 15 = 35 to a spearman, but 20 to a
    // horseman, whom the third level excludes. The weapon gives 1.05 from level 0 and another 0.05
    // against cavalry. The shoes give 0, 1 or 2 depending on age, and a city, having no age, gets
    // the full 2.
    const Case cases[] = {
        {"nothing equipped", {}, spearman, nullptr, 1.f, 0, 0},
        {"levels 0 to 2 count", {{0, 2}}, spearman, nullptr, 1.f, 35, 0},
        {"restricted to other classes", {{0, 2}}, horseman, nullptr, 1.f, 20, 0},
        {"against cavalry, no enemy", {{1, 1}}, spearman, nullptr, 1.1f, 0, 0},
        {"against cavalry, enemy cavalry", {{1, 1}}, spearman, &horseman, 1.1f, 0, 0},
        {"against cavalry, enemy ranged", {{1, 1}}, spearman, &archer, 1.05f, 0, 0},
        {"pirates only, no enemy", {{6, 1}}, spearman, nullptr, 1.f, 0, 0},
        {"pirates only, against a player", {{6, 1}}, spearman, &archer, 1.f, 0, 0},
        {"pirates only, against pirates", {{6, 1}}, spearman, &pirate, 1.2f, 0, 0},
        {"age too low", {{2, 2}}, entity(PlayerEntityType::SPEARMAN, 0), nullptr, 1.f, 0, 0},
        {"renaissance", {{2, 2}}, entity(PlayerEntityType::SPEARMAN, 3), nullptr, 1.f, 0, 1},
        {"modern", {{2, 2}}, entity(PlayerEntityType::SPEARMAN, 6), nullptr, 1.f, 0, 2},
        {"a city has no age", {{2, 2}}, entity(PlayerEntityType::CITY, 0, 7, false), nullptr, 1.f, 0, 2},
        {"two items", {{0, 0}, {3, 0}}, spearman, nullptr, 1.f, 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Effect e = ItemEffectCalculator::getModificator(c.items, c.me, c.enemy);
        EXPECT_FLOAT_EQ(e.meleedmg, c.melee);
        // These stay neutral in every case; the helmet's healing starts one level above the
        // highest used here.
        EXPECT_FLOAT_EQ(e.healing, 1.f);
        EXPECT_FLOAT_EQ(e.rangeddmg, 1.f);
        EXPECT_EQ(e.armor, c.armor);
        EXPECT_EQ(e.movementspeed, c.movement);
        EXPECT_EQ(e.attackrange, 0);
    }
}

TEST_F(ItemEffects, StartTileRestriction) {
    RuleEntity me = entity(PlayerEntityType::SPEARMAN, 0);
    // Without an owned hex only the unrestricted part of the pants counts, 5 armour; on the unit's
    // own hex the total is 20.
    EXPECT_EQ(ItemEffectCalculator::getModificator({{3, 2}}, me, nullptr).armor, 5);  // neutral hex
    ctx.tileOwners[me.p] = me.o;
    EXPECT_EQ(ItemEffectCalculator::getModificator({{3, 2}}, me, nullptr).armor, 20);
    // A foreign owner must give the same result as no owner.
    ctx.tileOwners[me.p] = 12345;
    EXPECT_EQ(ItemEffectCalculator::getModificator({{3, 2}}, me, nullptr).armor, 5);
}

TEST_F(ItemEffects, UnknownItemsAddNothingAndAreReportedOnceEach) {
    // Series 801 and level 40 of series 0 are not in the tables; the helmet at level 0 is.
    const RuleEntity me = entity(PlayerEntityType::SPEARMAN, 0);
    // Has to exist before the first call, because the misses are reported during the first pass
    // and not again in the later two.
    ReportLog log;
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        Effect e;
        // The known helmet comes last on purpose: its 10 armour shows that the unknown entries are
        // skipped and do not end the sum.
        ASSERT_NO_THROW(e = ItemEffectCalculator::getModificator({{801, 0}, {0, 40}, {0, 0}}, me, nullptr));
        EXPECT_EQ(e.armor, 10);
        EXPECT_FLOAT_EQ(e.meleedmg, 1.f);
    }
    const std::vector<std::string> reports = log.texts();
    // Stops here if the count is wrong, since the next lines index into the list. The reports come
    // in the order of the items.
    ASSERT_EQ(reports.size(), 2u) << ::testing::PrintToString(reports);
    EXPECT_NE(reports[0].find("801"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("40"), std::string::npos) << reports[1];
    // The forge's merge of one item still names the miss to its caller.
    EXPECT_THROW(ItemEffectCalculator::getCumulatedEffects(-1, 0), CM::LookupError);
}

TEST(ItemEffectAdd, MultipliersAndSpecials) {
    struct Case {
        std::optional<float> existing;
        float added;
        float want;
    };
    // Factors are added by their distance from 1: 1.2 and 1.1 give 1.3, and 1.5 and 0 give 0.5.
    // The result does not fall below zero: -0.5 with another -0.5 would be -2 and becomes 0.
    const Case cases[] = {
        {1.2f, 1.1f, 1.3f},
        {-0.5f, -0.5f, 0.f},
        {1.5f, 0.f, 0.5f},
        {{}, 1.1f, 1.1f},  // a new entry takes the factor as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.added);
        Effect into = Effect::getDefault();
        if (c.existing) into.bonus_multiplier->emplace_back("SSS", *c.existing);
        // A second entry under another key shows that only the matching one changes. The size is 2
        // in every case, whether SSS was merged into its entry or newly appended.
        into.bonus_multiplier->emplace_back("FLANK", 2.f);
        Effect from;
        from.bonus_multiplier = {{"SSS", c.added}};
        ItemEffectCalculator::addEffect(into, from);
        ASSERT_EQ(into.bonus_multiplier->size(), 2u);
        auto sss = into.firstMultiplier("SSS");
        ASSERT_TRUE(sss.has_value());
        EXPECT_FLOAT_EQ(*sss, c.want);
        EXPECT_FLOAT_EQ(*into.firstMultiplier("FLANK"), 2.f);
    }

    Effect into;  // a record without lists gets them when something is added
    Effect from;
    // The repeated "a" and the second addition below must both leave a single copy of each
    // special.
    from.special = {"a", "b", "a"};
    from.armor = INT32_MAX;
    into.armor = 10;
    ItemEffectCalculator::addEffect(into, from);
    ItemEffectCalculator::addEffect(into, from);
    EXPECT_EQ(*into.special, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(into.armor, INT32_MAX);  // saturates
    EXPECT_FALSE(into.bonus_multiplier.has_value());
}

TEST(ItemEffectRestrictions, Match) {
    using MC = MilitaryClass;
    using List = std::optional<std::vector<MC>>;
    struct Case {
        List a, b;
        bool match;
    };
    // The lists are compared as sets: order and repetition do not matter, as the first pair shows
    // with different counts of the same two classes. A missing list is not the same as an empty
    // one.
    const Case cases[] = {
        {std::vector{MC::MELEEUNIT, MC::MELEEUNIT, MC::RANGEDUNIT},
         std::vector{MC::MELEEUNIT, MC::RANGEDUNIT, MC::RANGEDUNIT}, true},
        {std::vector{MC::MELEEUNIT}, std::vector{MC::MELEEUNIT, MC::RANGEDUNIT}, false},
        {std::vector{MC::RANGEDUNIT, MC::MELEEUNIT}, std::vector{MC::MELEEUNIT, MC::RANGEDUNIT}, true},
        {std::nullopt, std::vector<MC>{}, false},
        {std::vector<MC>{}, std::vector<MC>{}, true},
        {std::nullopt, std::nullopt, true},
    };
    // Each pair is tried in both restriction fields, which have to follow the same rule.
    for (const auto& c : cases) {
        Effect forA, forB, againstA, againstB;
        forA.restr_for = c.a;
        forB.restr_for = c.b;
        againstA.restr_against = c.a;
        againstB.restr_against = c.b;
        EXPECT_EQ(ItemEffectCalculator::restrictionsMatch(forA, forB), c.match);
        EXPECT_EQ(ItemEffectCalculator::restrictionsMatch(againstA, againstB), c.match);
    }
    const Effect plain;
    // Each record has exactly one restriction that plain lacks, so one differing field is enough
    // to prevent a match.
    Effect modern, barb, tile;
    modern.min_zeitalter = CM::Zeitalter::MODERNE;
    barb.only_and_always_against_barb = true;
    tile.restr_starttile = std::vector{DiplomacyStatus::MINE};
    EXPECT_FALSE(ItemEffectCalculator::restrictionsMatch(plain, modern));
    EXPECT_FALSE(ItemEffectCalculator::restrictionsMatch(plain, barb));
    EXPECT_FALSE(ItemEffectCalculator::restrictionsMatch(plain, tile));
    EXPECT_TRUE(ItemEffectCalculator::restrictionsMatch(tile, tile));
}

TEST_F(ItemEffects, CumulatedEffectsMergeByRestrictions) {
    // Levels 0 to 3 give two records because only level 2 is limited to certain classes. Its 15
    // armour stays apart, while the other three levels merge into 40.
    const auto merged = ItemEffectCalculator::getCumulatedEffects(0, 3);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].armor, 10 + 10 + 20);
    EXPECT_FLOAT_EQ(merged[0].healing, 1.05f);
    EXPECT_FALSE(merged[0].restr_for.has_value());
    EXPECT_EQ(merged[1].armor, 15);
    EXPECT_EQ(merged[1].restr_for, (std::vector{MilitaryClass::MELEEUNIT, MilitaryClass::ANTICAVALRYUNIT}));
    EXPECT_FLOAT_EQ(merged[1].meleedmg, 1.f);

    // The level is inclusive, so -1 stands for no level at all and gives an empty list instead of
    // an error.
    EXPECT_TRUE(ItemEffectCalculator::getCumulatedEffects(0, -1).empty());
    EXPECT_EQ(ItemEffectCalculator::getCumulatedEffects(0, 0).size(), 1u);
}

TEST(ItemEffectArmor, DamageFactor) {
    struct Case {
        int32_t armor;
        float factor;
    };
    // The factor is 500 / (500 + armour): 250 gives 1 / 1.5 and -250 gives 2. Below -499 the
    // divisor is held at 1, so even the smallest integer gives 500.
    const Case cases[] = {
        {0, 1.f},           {500, 0.5f},   {250, 1.f / 1.5f},
        {-250, 2.f},        {-500, 500.f},  // would divide by zero: counts as -499
        {INT32_MIN, 500.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.armor);
        // The tolerance grows with the expected factor: 0.05 at 500, but 0.0001 at 1.
        EXPECT_NEAR(ItemEffectCalculator::armorToDamageFactor(c.armor), c.factor, c.factor * 1e-4f);
    }
}
