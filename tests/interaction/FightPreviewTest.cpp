/*
 * Checks the fight preview that the unit panel shows for a planned order. A test places units,
 * selects one of mine, builds a move or ranged order and passes it to displayUnitCommand; it then
 * reads the bonus rows of both sides, the total damages, the health bars and the animator's flag.
 * The expected numbers depend on the loaded rules, so tests that edit the tables either reload
 * them between cases or make the edit near their end. Selecting comes before displaying, and
 * resetting the selection closes the preview at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "interaction/PanelFixture.h"
#include "world/model/LocalMe.h"

namespace {

constexpr int64_t MINE_ID = 70002;
constexpr int64_t FOE_ID = 800;
const Int2D MY_HEX{12, 9};
const Int2D FOE_HEX{12, 10};

using Effect = ConfigManager::ItemSeries::Item::Effect;

class FightPreviewTest : public PanelFixture {
protected:
    // The three hexes in a line get the same land, so the terrain adds the same defence row
    // wherever the enemy stands on them.
    void SetUp() override {
        PanelFixture::SetUp();
        for (Int2D hex : {MY_HEX, FOE_HEX, Int2D{12, 11}}) setTile(hex, HexTerrain::LAND, 1);
    }

    // An item series whose level 0 has just this effect.
    static void itemEffect(int32_t series, Effect effect) {
        // The edit stays in the loaded tables until the rules are initialised again. A series
        // without a level 0 makes at() throw.
        ConfigManager::editTables([&](ConfigManager::Tables& t) {
            t.itemSeries.at(static_cast<size_t>(series)).level.at(0).effects = {effect};
        });
    }
    static Effect melee(float extra) {
        Effect e;
        e.meleedmg = extra;
        return e;
    }
};

TEST_F(FightPreviewTest, MySpearmanOntoAHorseman) {
    auto& mine = unit<MilitaryUnit>(MY_HEX, MINE_ID, MY_ID, PlayerEntityType::SPEARMAN, 40);
    unit<MilitaryUnit>(FOE_HEX, FOE_ID, ENEMY_ID, PlayerEntityType::HORSEMAN, 50);
    select(mine);
    const UnitCommand order = moveAlong(mine, {FOE_HEX});
    canvas->displayUnitCommand(&order);

    using R = Row;
    // Base damage 12 plus the two cavalry bonuses of 6 and 1 gives the total of 19 checked below.
    EXPECT_EQ(rows(canvas->playerBoniGridFP),
              (std::vector<R>{{"12", false, "basedamage", "FightBonusRow"},
                              {"6", false, "against CAVALRYUNIT", "FightBonusRow"},
                              {"1", false, "against CAVALRYUNIT", "FightBonusRow"}}));
    // 15 x the float -0.3 widened to double is -4.50000018: -5, not the -4 of an exact -4.5.
    EXPECT_EQ(rows(canvas->enemyBoniGridFP),
              (std::vector<R>{{"15", false, "basedamage", "FightBonusRow"},
                              {"-5", true, "against ANTICAVALRYUNIT", "FightBonusRow"},
                              {"+2", false, "flachland defense", "FightBonusRow"}}));
    EXPECT_EQ(text(canvas->playerTotalDamageFP), "19");
    // 15 - 5 + 2 = 12.
    EXPECT_EQ(text(canvas->enemyTotalDamageFP), "12");
    EXPECT_EQ(text(canvas->playerCurrentHealthText), "40");
    EXPECT_EQ(text(canvas->enemyCurrentHealthText), "50");
    EXPECT_EQ(text(canvas->enemyUnitNameFP), "HORSEMAN0");
    // My 40 health less 12 damage leaves 28, and 28 / 40 = 0.7; the enemy's 50 less 19 leaves 31,
    // and 31 / 50 = 0.62.
    EXPECT_FLOAT_EQ(canvas->playerHealthSliderFP->shownHealth, 0.7f);
    EXPECT_FLOAT_EQ(canvas->enemyHealthSliderFP->shownHealth, 0.62f);
    // The lost part: the pulsing bar at the health before, coloured at the health after.
    auto lostBar = [](const AlphaChangingForSliderColor* bar, float after) {
        const engine::Color want = bar->gradient.evaluate(after);
        // Both units are at full health before the fight, so the pulsing bar is full.
        EXPECT_FLOAT_EQ(bar->slider->getComponent<engine::Slider>()->value(), 1.f);
        EXPECT_NEAR(bar->image->color.r, want.r, 1e-5);
        EXPECT_NEAR(bar->image->color.g, want.g, 1e-5);
    };
    // The lost shares are 12 / 40 = 0.3 for me and 19 / 50 = 0.38 for the enemy.
    lostBar(canvas->playerLowAlphaHealthSliderFP, 1.f - 0.3f);
    lostBar(canvas->enemyLowAlphaHealthSliderFP, 1.f - 0.38f);
    EXPECT_TRUE(canvas->ifActionPlannedIndicator->activeSelf());
    EXPECT_TRUE(canvas->ifMeleeAttackIndicator->activeSelf());
    EXPECT_TRUE(canvas->isFight);
    EXPECT_EQ(fightBools(), (std::vector<std::string>{"OpenSlowly"}));

    // Wounded to half: my damage shrinks by a quarter; the rows of the first preview go.
    mine.h = 20;
    // The same order is displayed again: the preview reads the unit's health at this moment and
    // replaces the old rows instead of adding to them.
    canvas->displayUnitCommand(&order);
    EXPECT_EQ(values(canvas->playerBoniGridFP), (std::vector<std::string>{"12", "6", "1", "-25%"}));
    EXPECT_EQ(rows(canvas->playerBoniGridFP).back(),
              (R{"-25%", true, "hp_damage_reduce", "FightMissingHealthRow"}));
    // 19 x 0.75 = 14.25, shown as 14.
    EXPECT_EQ(text(canvas->playerTotalDamageFP), "14");
    // My wound leaves the enemy's rows as they were.
    EXPECT_EQ(values(canvas->enemyBoniGridFP), (std::vector<std::string>{"15", "-5", "+2"}));
}

// Runs the damage rules as a table of small battles. A case's arrange function runs inside the
// loop and not when the table is built, so its rule edits apply to that case alone; the loop puts
// the rules, items and players back afterwards.
TEST_F(FightPreviewTest, TheRulesCases) {
    struct Case {
        const char* what;
        std::function<UnitCommand()> arrange;  // places, selects and returns the order
        std::vector<std::string> mine, enemy;
        const char* myTotal;
        const char* enemyTotal;
        const char* animatorBool;
    };
    // Places the spearman and also selects it, so a case that calls this needs no select of its
    // own.
    auto spearman = [this]() -> MilitaryUnit& {
        auto& mine = unit<MilitaryUnit>(MY_HEX, MINE_ID, MY_ID, PlayerEntityType::SPEARMAN, 40);
        select(mine);
        return mine;
    };
    auto horseman = [this](Int2D hex) -> MilitaryUnit& {
        return unit<MilitaryUnit>(hex, FOE_ID, ENEMY_ID, PlayerEntityType::HORSEMAN, 50);
    };
    const Case cases[] = {
        {"halves round to even; a terrain bonus of 0 is a +0 row on the enemy's side",
         [&] {
             // 20 x 0.125 = 2.5 is shown as 2 and -2.5 as -2. Rounding halves away from zero would
             // give 3 and -3. The two cancel out, which leaves the total at 20.
             ConfigManager::editTables([](ConfigManager::Tables& t) {
                 t.unitConfigs.at(3).levels.at(0).damage = 20;
                 t.militaryUnitGroups[2]["boni"] = {{{"id", {0}}, {"bonus", 0.125}},
                                                    {{"id", {0}}, {"bonus", -0.125}}};
                 t.militaryFightBonuses["fields"]["flachland"]["defend"] = {
                     {{"militaryunitgroup", {0}}, {"bonus", 0}}};
             });
             horseman(FOE_HEX);
             return moveAlong(spearman(), {FOE_HEX});
         },
         {"20", "2", "-2"},
         {"15", "-5", "+0"},
         "20",
         "10",
         "OpenSlowly"},
        {"enemy armour 50 takes 9 % of my damage",
         [&] {
             // The enemy wears level 0 of item series 0, the one edited here, so its armour shows
             // as a reduction on my side and leaves its own rows alone.
             Effect armour;
             armour.armor = 50;
             itemEffect(0, armour);
             addPlayer(ENEMY_ID, 100, {{0, 0}});
             horseman(FOE_HEX);
             return moveAlong(spearman(), {FOE_HEX});
         },
         // 19 x 0.91 = 17.29
         {"12", "6", "1", "-9%"},
         {"15", "-5", "+2"},
         "17",
         "12",
         "OpenSlowly"},
        {"a city's defenders add to its damage; its modifiers scale only the city's own",
         [&] {
             // The city's own damage is 20, and the 0.5 bonus adds 10 to that. The defenders bring
             // 10 + 15 = 25 unscaled, so the total is 20 + 25 + 10 = 55; scaling the defenders as
             // well would give 67.5.
             ConfigManager::editTables([](ConfigManager::Tables& t) {
                 t.militaryUnitGroups[5]["boni"] = {{{"id", {2}}, {"bonus", 0.5}}};
             });
             City& city = place<City>(FOE_HEX, 900, ENEMY_ID, PlayerEntityType::CITY);
             city.l = 4;
             city.h = 200;
             city.name = "Ember";
             unit<MilitaryUnit>(FOE_HEX, 901, ENEMY_ID, PlayerEntityType::PIRATESHIPSMALL, 40);  // damage 10
             horseman(FOE_HEX);                                                                  // damage 15
             return moveAlong(spearman(), {FOE_HEX});
         },
         {"12"},
         {"20", "+25", "+10"},
         "12",
         "55",
         "OpenSlowly"},
        {"a ranged attack: no enemy base row, the bombed marker first, my health unchanged",
         [&] {
             // The target stands two hexes away and deals nothing back. The enemy's side therefore
             // has a single row without text, the marker, and a total of 0.
             auto& catapult = unit<MilitaryUnit>(MY_HEX, MINE_ID, MY_ID, PlayerEntityType::CATAPULT, 35);
             select(catapult);
             horseman({12, 11});
             return shootAt(catapult, {12, 11});
         },
         {"25", "0"},
         {""},
         "25",
         "0",
         "OpenSlowly"},
        {"a path ending on an ally with an enemy earlier previews the earlier hex",
         [&] {
             // The enemy stands on the first step and my own unit on the last, so the preview has
             // to search the path and not just look at its end. The extra row makes 12 + 6 + 1 + 1
             // = 20.
             horseman(FOE_HEX);
             unit<MilitaryUnit>({12, 11}, 70005, MY_ID, PlayerEntityType::SPEARMAN, 40);
             return moveAlong(spearman(), {FOE_HEX, {12, 11}});
         },
         // my unit beside the enemy flanks it
         {"12", "6", "1", "1"},
         {"15", "-5", "+2"},
         "20",
         "12",
         "OpenSlowly"},
        {"no enemy on the path: no preview",
         [&] {
             // Both hexes are empty. The flag is the one left by the reset at the start of the
             // case, since displaying this order opens nothing.
             return moveAlong(spearman(), {FOE_HEX, {12, 11}});
         },
         {},
         {},
         "",
         "",
         "CloseInstantly"},
        {"a stored ranged order whose target left: no preview",
         [&] {
             // The order names 12-11, but nobody stands there any more.
             auto& catapult = unit<MilitaryUnit>(MY_HEX, MINE_ID, MY_ID, PlayerEntityType::CATAPULT, 35);
             select(catapult);
             return shootAt(catapult, {12, 11});
         },
         {},
         {},
         "",
         "",
         "CloseInstantly"},
        {"the enemy's item bonus is its own percentage",
         [&] {
             // The two sides get different percentages, so a mix-up between my items and the
             // enemy's would change both totals.
             itemEffect(1, melee(0.2f));
             itemEffect(2, melee(0.5f));
             me().equippedItems = {{1, 0}};
             addPlayer(ENEMY_ID, 100, {{2, 0}});
             horseman(FOE_HEX);
             return moveAlong(spearman(), {FOE_HEX});
         },
         // 19 x 1.2 = 22.8; 12 x 1.5 = 18
         {"12", "6", "1", "+20%"},
         {"15", "-5", "+2", "+50%"},
         "23",
         "18",
         "OpenSlowly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous case's selection and the map of units by hex, so that a case sees
        // just what it places itself.
        input->resetAllSelections();
        input->players.clear();
        // Cleared by hand because an order without a fight leaves the totals untouched; the cases
        // that expect empty text would otherwise read the numbers of the case before.
        canvas->playerTotalDamageFP->label()->text.clear();
        canvas->enemyTotalDamageFP->label()->text.clear();
        const UnitCommand order = c.arrange();
        canvas->displayUnitCommand(&order);
        EXPECT_EQ(values(canvas->playerBoniGridFP), c.mine);
        EXPECT_EQ(values(canvas->enemyBoniGridFP), c.enemy);
        EXPECT_EQ(text(canvas->playerTotalDamageFP), c.myTotal);
        EXPECT_EQ(text(canvas->enemyTotalDamageFP), c.enemyTotal);
        EXPECT_EQ(fightBools(), (std::vector<std::string>{c.animatorBool}));
        // The animator's flag decides what is expected of isFight and of the delete button too:
        // OpenSlowly means a preview is shown.
        const bool fight = std::string(c.animatorBool) == "OpenSlowly";
        EXPECT_EQ(canvas->isFight, fight);
        // The delete button stays hidden while a fight is previewed.
        EXPECT_EQ(canvas->killUnitButton->activeSelf(), !fight);

        me().equippedItems.clear();
        GameStateLoader::currState->players.remove(ENEMY_ID);
        std::string error;
        // Reads the rules anew from the configuration, which undoes the table edits of this case.
        ASSERT_TRUE(ConfigManager::initWorldConfig(config, 1, &error)) << error;
        eng->step(0);  // the rows of this case go
    }
}

// Follows the panel through several orders of one selected unit: an attack on a city, a sleeping
// order, its cancellation, an attack on a unit without maximum health, and no order at all.
TEST_F(FightPreviewTest, TheHeadersAndAnOrderWithoutAFight) {
    auto& mine = unit<MilitaryUnit>(MY_HEX, MINE_ID, MY_ID, PlayerEntityType::SPEARMAN, 40);
    City& city = place<City>(FOE_HEX, 900, ENEMY_ID, PlayerEntityType::CITY);
    city.name = "Ember";
    city.h = 100;
    select(mine);
    const UnitCommand attack = moveAlong(mine, {FOE_HEX});
    canvas->displayUnitCommand(&attack);
    EXPECT_EQ(text(canvas->enemyUnitNameFP), "Ember");
    EXPECT_FALSE(canvas->fightUIEnemyIfCity->activeSelf());
    EXPECT_EQ(text(canvas->fightUIPlayerTier), "tier 1");
    EXPECT_EQ(text(canvas->fightUIPlayerMSPrio), "movementpriority2000");
    EXPECT_TRUE(canvas->cancelActionButton->activeSelf());

    // A sleeping order shines its button and shows no preview; cancelling deletes the order.
    UnitCommand sleep = attack;
    sleep.commandType = UnitCommand::CommandType::SLEEPING;
    // The copy still carries the attack's path, which a sleeping order does not have.
    sleep.moveTo.reset();
    canvas->displayUnitCommand(&sleep);
    EXPECT_TRUE(canvas->doNothingButton->child(1)->activeSelf());
    EXPECT_FALSE(canvas->isFight);
    EXPECT_EQ(fightBools(), (std::vector<std::string>{"CloseSlowly"}));
    canvas->cancelAction();
    EXPECT_FALSE(canvas->doNothingButton->child(1)->activeSelf());
    EXPECT_FALSE(canvas->cancelActionButton->activeSelf());
    EXPECT_EQ(fightBools(), (std::vector<std::string>{"CloseSlowly"}));

    // A target without a maximum health shows an empty bar.
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        // Health divided by a maximum of 0 would not be a usable number, so the bar is expected to
        // read exactly 0.
        t.unitConfigs.at(static_cast<size_t>(PlayerEntityType::HORSEMAN)).levels.at(0).hp = 0;
    });
    // Replaces the city's entry at the target hex, so the unchanged attack order now meets this
    // horseman although the unit itself was placed on 12-12.
    input->players[FOE_HEX] = {
        &unit<MilitaryUnit>({12, 12}, FOE_ID, ENEMY_ID, PlayerEntityType::HORSEMAN, 0)};
    canvas->displayUnitCommand(&attack);
    EXPECT_TRUE(canvas->isFight);
    EXPECT_EQ(canvas->enemyHealthSliderFP->shownHealth, 0.f);

    // No order, or an enemy's unit: the preview closes.
    canvas->displayUnitCommand(nullptr);
    EXPECT_EQ(fightBools(), (std::vector<std::string>{"CloseSlowly"}));
    input->resetAllSelections();
    // Losing the order closes the preview with the slow animation, losing the selection with the
    // instant one.
    EXPECT_EQ(fightBools(), (std::vector<std::string>{"CloseInstantly"}));
    EXPECT_FALSE(canvas->selectedUnitUI->activeSelf());
}

}  // namespace
