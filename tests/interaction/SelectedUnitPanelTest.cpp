/*
 * Checks what the panel of a selected unit or city shows for different owners, types, levels and
 * modes. The tests put entities on the map through the fixture, select them and read the canvas
 * widgets, so data runs from the entity and the player's record through select into labels and
 * active flags. The table-driven tests empty the map's entity lists between cases, because their
 * cases reuse one hex. Table edits and changes to the player's record have to come before select,
 * since the expectations look at what that call wrote.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ui/SmartButton.h"
#include "engine/RenderTexture.h"
#include "engine/VideoPlayer.h"
#include "engine/ui/Button.h"
#include "interaction/InfoTextWindow.h"
#include "interaction/PanelFixture.h"
#include "world/model/LocalMe.h"
#include "world/model/PirateBase.h"
#include "world/model/TransportUnit.h"

namespace {

class SelectedUnitPanelTest : public PanelFixture {
protected:
    // Gives the stars' own flags in the order of pirateTierStars. The expectations depend on that
    // order: the first three entries serve the pirate ship, the last three the base.
    std::vector<bool> stars() const {
        std::vector<bool> out;
        for (engine::GameObject* s : canvas->pirateTierStars) out.push_back(s->activeSelf());
        return out;
    }
};

TEST_F(SelectedUnitPanelTest, TheCommandButtonsOfMyUnits) {
    struct Case {
        const char* what;
        PlayerEntityType type;
        int32_t level;
        bool onShip, replay;
        bool buildCity, upgrade, grid;
    };
    const Case cases[] = {
        {"settler on land", PlayerEntityType::SETTLER, 0, false, false, true, false, true},
        {"settler on a ship", PlayerEntityType::SETTLER, 0, true, false, false, false, true},
        {"settler below the researched tier", PlayerEntityType::SETTLER, 0, false, false, true, false, true},
        {"spearman below the researched tier", PlayerEntityType::SPEARMAN, 0, false, false, false, true,
         true},
        {"spearman at the researched tier", PlayerEntityType::SPEARMAN, 1, false, false, false, false, true},
        {"spearman above the researched tier", PlayerEntityType::SPEARMAN, 2, false, false, false, false,
         true},
        {"my unit in replay", PlayerEntityType::SPEARMAN, 0, false, true, false, true, false},
    };
    // Each tier entry is 1, so a spearman of level 0 can be upgraded while those of level 1 and 2
    // cannot. The settler rows expect no upgrade button even at level 0.
    research->researchedTiers.assign(19, 1);
    int64_t id = 71000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replay mode is entered before the selection and left at the end of the round, so the
        // next case starts in play mode. In replay the button grid goes off, yet the upgrade
        // button's own flag stays on.
        if (c.replay) canvas->enterReplayMode();
        PlayerEntity* e = nullptr;
        if (c.type == PlayerEntityType::SETTLER) {
            auto& u = unit<CivilUnit>({20, 12}, ++id, MY_ID, c.type, 0);
            u.b = c.onShip;
            e = &u;
        } else {
            auto& u = unit<MilitaryUnit>({20, 12}, ++id, MY_ID, c.type, 40);
            u.b = c.onShip;
            e = &u;
        }
        e->l = c.level;
        select(*e);
        EXPECT_EQ(canvas->buildCityButton->gameObject().activeSelf(), c.buildCity);
        EXPECT_EQ(canvas->upgradeButton->activeSelf(), c.upgrade);
        EXPECT_EQ(canvas->unitButtonsGrid->activeSelf(), c.grid);
        EXPECT_TRUE(canvas->killUnitButton->activeSelf());
        EXPECT_TRUE(canvas->doNothingButton->activeSelf());
        // The selection is dropped first, then the hex is emptied, so that the next case's unit
        // stands alone on 20-12.
        input->resetAllSelections();
        input->players.clear();
        canvas->enterPlayMode();
    }
    EXPECT_FALSE(canvas->killUnitButton->activeSelf());
    EXPECT_FALSE(canvas->selectedUnitUI->activeSelf());
}

TEST_F(SelectedUnitPanelTest, PiratesStarsPortraitAndVoice) {
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        // The cases go up to level 7, which needs 8 entries when levels are counted from 0, so the
        // last entry is repeated until they exist.
        auto& levels = t.unitConfigs.at(static_cast<size_t>(PlayerEntityType::PIRATEBASELAND)).levels;
        while (levels.size() < 8) levels.push_back(levels.back());
    });
    struct Case {
        PlayerEntityType type;
        int32_t level;
        std::vector<bool> stars;
        bool cityPage;
    };
    // Two stars are the outer two of a group of three, with the middle one dark. The base gets a
    // star per started group of three levels, so level 4 gives two and level 7 three; the ship
    // shows one at level 1 and two at level 2.
    const Case cases[] = {
        {PlayerEntityType::PIRATEBASELAND, 7, {false, false, false, true, true, true}, true},
        {PlayerEntityType::PIRATEBASELAND, 4, {false, false, false, true, false, true}, true},
        {PlayerEntityType::PIRATEBASELAND, 0, {false, false, false, false, false, false}, true},
        {PlayerEntityType::PIRATESHIPSMALL, 1, {true, false, false, false, false, false}, false},
        {PlayerEntityType::PIRATESHIPSMALL, 2, {true, false, true, false, false, false}, false},
    };
    int64_t id = 72000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(enumName(c.type)) + " " + std::to_string(c.level));
        PlayerEntity* e = nullptr;
        if (c.cityPage)
            e = &unit<PirateBase>({25, 12}, ++id, -1, c.type, 50);
        else
            e = &unit<MilitaryUnit>({25, 12}, ++id, -1, c.type, 50);
        e->l = c.level;
        select(*e);
        EXPECT_EQ(stars(), c.stars);
        EXPECT_EQ(canvas->citySelectedUI->activeSelf(), c.cityPage);
        EXPECT_EQ(canvas->ifPirateCity->activeSelf(), c.cityPage);
        EXPECT_EQ(canvas->ifPirateUnit->activeSelf(), !c.cityPage);
        EXPECT_FALSE(canvas->unitExplanationQuestionMark->activeSelf());
        EXPECT_TRUE(canvas->pirateHead->gameObject().activeSelf());
        EXPECT_TRUE(canvas->piratePlayer1->isPlaying());
        input->players.clear();
    }
    EXPECT_EQ(text(canvas->playerNameSelectedUnitUI), "pirate");
    EXPECT_EQ(text(canvas->pirateBaseHpText), "50/200");

    // The portrait's texture is cleared, the active one put back.
    engine::RenderTexture screen;
    engine::RenderTexture::active = &screen;
    // The texture starts white so that the clearing can be seen, and another texture is active so
    // that a missing restore would show.
    canvas->piratePortraitTexture.fill = engine::Color::white;
    canvas->clearRenderTexture1();
    EXPECT_EQ(canvas->piratePortraitTexture.fill, engine::Color::clear);
    EXPECT_EQ(engine::RenderTexture::active, &screen);
    EXPECT_EQ(screen.fill, engine::Color::clear);
    // The static pointer is put back to null because screen is a local variable, and the pointer
    // would dangle after the test.
    engine::RenderTexture::active = nullptr;

    // At most one voice line per 5 s of selections.
    g->soundStorage->pirateVoiceLines = {SoundStorage::Sound{}};
    // With a single voice line the choice of clip is fixed, so counting this clip name counts the
    // voice lines and skips other sounds.
    g->soundStorage->pirateVoiceLines[0].clip_DE = engine::AudioClip{"pirateVoice", 0.1f};
    auto& ship = unit<MilitaryUnit>({25, 12}, 72100, -1, PlayerEntityType::PIRATESHIPSMALL, 50);
    auto voices = [] {
        int n = 0;
        for (const auto& e : engine::AudioLog::entries()) n += e.clip == "pirateVoice" ? 1 : 0;
        return n;
    };
    engine::AudioLog::clear();
    // Ten seconds put the selections of the loop above beyond the limit, so the first selection
    // here speaks. The one 4999 ms later stays silent, and 2 ms more make 5001 ms since the first
    // voice, which allows the second.
    eng->advanceClock(10000);
    select(ship);
    eng->advanceClock(4999);
    select(ship);
    EXPECT_EQ(voices(), 1);
    eng->advanceClock(2);
    select(ship);
    EXPECT_EQ(voices(), 2);

    input->resetAllSelections();
    EXPECT_FALSE(canvas->pirateHead->gameObject().activeSelf());
}

TEST_F(SelectedUnitPanelTest, TheCargoStripOfATransportShip) {
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        // Room for two units leaves slots 0 and 1 of the strip open and closes slots 2 and 3.
        t.unitConfigs.at(static_cast<size_t>(PlayerEntityType::TRANSPORTSHIP)).levels.at(0).transportsize = 2;
    });
    const Int2D sea{20, 14};
    auto& ship = unit<TransportUnit>(sea, 73000, MY_ID, PlayerEntityType::TRANSPORTSHIP, 40);
    std::vector<MilitaryUnit*> cargo;
    for (int64_t id : {73001, 73002}) {
        auto u = std::make_shared<MilitaryUnit>();
        u->i = id;
        u->o = MY_ID;
        u->t = PlayerEntityType::SPEARMAN;
        u->p = sea;
        u->h = 40;
        u->b = true;
        // The ship's list shares ownership and keeps the units alive; this vector and the map's
        // list hold plain pointers to them.
        cargo.push_back(u.get());
        ship.a.push_back(u);
        input->players[sea].push_back(u.get());
    }
    auto slot = [&](size_t k) { return canvas->transportShipUnits.at(k); };
    auto script = [&](size_t k) { return slot(k)->getComponent<TransportShipButtonScript>(); };

    select(ship);
    EXPECT_TRUE(canvas->transportShipInventory->activeSelf());
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const bool open = k < 2;
        // Child 3 is active on closed slots, children 0 and 1 on open ones, and child 2 marks the
        // chosen slot, which is none while the ship itself is selected. These checks depend on the
        // order of the slot's children.
        EXPECT_EQ(slot(k)->child(3)->activeSelf(), !open);
        EXPECT_EQ(slot(k)->getComponent<SmartButton>()->button()->interactable, open);
        EXPECT_EQ(slot(k)->child(0)->activeSelf(), open);
        EXPECT_EQ(slot(k)->child(1)->activeSelf(), open);
        EXPECT_EQ(script(k)->unit, open ? cargo[k] : nullptr);
        EXPECT_FALSE(slot(k)->child(2)->activeSelf());
    }

    // A cargo unit shows the ship's strip with its own slot chosen; another slot selects its unit.
    select(*cargo[1]);
    EXPECT_TRUE(canvas->transportShipInventory->activeSelf());
    EXPECT_FALSE(slot(0)->child(2)->activeSelf());
    EXPECT_TRUE(slot(1)->child(2)->activeSelf());
    script(0)->selectUnit();
    EXPECT_EQ(input->getSelectedEntity(), cargo[0]);
    EXPECT_TRUE(slot(0)->child(2)->activeSelf());
    // Slot 3 is closed and has no unit, so using it must leave the selection as it is.
    script(3)->selectUnit();
    EXPECT_EQ(input->getSelectedEntity(), cargo[0]);

    // A loaded unit whose ship is not on its hex leaves the strip hidden.
    input->players[sea] = {cargo[0]};
    // The list on the hex was replaced, so the ship can no longer be found there, though it still
    // holds the unit.
    select(*cargo[0]);
    EXPECT_FALSE(canvas->transportShipInventory->activeSelf());
}

TEST_F(SelectedUnitPanelTest, OwnersAndTheCitySmiley) {
    struct Case {
        const char* what;
        std::optional<std::string> clan;
        int32_t points;  // mine are 100
        std::string name;
        bool smiley, golden;
    };
    // Against my 100 points, 600 brings the golden smiley with its effect, 200 the neutral one,
    // and equal points none. Without a clan the name keeps its trailing space.
    const Case cases[] = {
        {"6 times my points", std::nullopt, 600, "player9 ", true, true},
        {"twice my points", std::string("ABC"), 200, "player9 [ABC]", true, false},
        {"my points", std::nullopt, 100, "player9 ", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        addPlayer(ENEMY_ID, c.points)->clan = c.clan;
        City& city = place<City>({30, 12}, 900, ENEMY_ID, PlayerEntityType::CITY);
        city.name = "Ember";
        city.h = 50;
        select(city);
        EXPECT_EQ(text(canvas->playerNameSelectedUnitUI), c.name);
        EXPECT_EQ(text(canvas->cityPlayerName), "player9");
        EXPECT_EQ(text(canvas->cityClanTag), c.clan.value_or(""));
        EXPECT_EQ(text(canvas->cityHP), "50 / 100");
        EXPECT_TRUE(canvas->citySelectedUI->activeSelf());
        EXPECT_FALSE(canvas->unitSelectedUI->activeSelf());
        EXPECT_FALSE(canvas->enterCityButton->activeSelf());
        EXPECT_EQ(canvas->goldenMoralSmiley->activeSelf(), c.smiley);
        if (c.smiley) {
            EXPECT_EQ(canvas->goldenMoralSmileyEffect->activeSelf(), c.golden);
            EXPECT_EQ(canvas->moralSmiley->spriteName,
                      c.golden ? g->uiStorage->goldenSmiley : g->uiStorage->neutralSmiley);
        }
        input->players.clear();
    }

    // My own city: its live record, my account's name, its buttons.
    GlobalMeManager::GlobalMe account;
    account.username = "account-me";
    g->globalMeManager->globalMe = account;
    City& mine = place<City>({12, 7}, CAPITAL, MY_ID, PlayerEntityType::CITY);
    mine.iCa = true;
    select(mine);
    EXPECT_EQ(text(canvas->cityName), "city500");
    // The name label takes the account's user name, while the city page shows the player's name in
    // the world, so the two differ for my own city.
    EXPECT_EQ(text(canvas->playerNameSelectedUnitUI), "account-me");
    EXPECT_EQ(text(canvas->cityPlayerName), "me");
    EXPECT_TRUE(canvas->enterCityButton->activeSelf());
    EXPECT_TRUE(canvas->claimFieldButton->activeSelf());
    EXPECT_EQ(canvas->cityShieldIcon->spriteName, canvas->ifCapital);
}

TEST_F(SelectedUnitPanelTest, AHuntersYields) {
    struct Case {
        const char* what;
        int32_t civ;
        const char* gold;
    };
    // Civilisation 2's special unit is the hunter, with a production bonus of 0.5; the rate is 40, gold
    // takes half of it.
    const Case cases[] = {
        {"its civilisation's special unit", 2, "30/h"},
        {"a plain hunter", 0, "20/h"},
        {"an owner without a civilisation", -1, "20/h"},
        {"a civilisation the world does not have", 99, "20/h"},
    };
    int64_t id = 74000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bonus lifts the rate to 40 x 1.5 = 60, of which gold takes 30; without it the half
        // is 20. The civilisations -1 and 99 match no entry and must fall back to the plain rate.
        me().civ = c.civ;
        auto& hunter = unit<CivilUnit>({22, 12}, ++id, MY_ID, PlayerEntityType::HUNTER, 0);
        select(hunter);
        EXPECT_TRUE(canvas->goldStat->activeSelf());
        EXPECT_EQ(text(canvas->goldRate), c.gold);
        EXPECT_EQ(text(canvas->strategicResRate), "0/h");
        EXPECT_FALSE(canvas->unitHealthObject->activeSelf());
        EXPECT_TRUE(canvas->unitExplanationQuestionMark->activeSelf());
        input->players.clear();
    }
    // The last hunter is still selected, since the loop empties only the map's lists, so the
    // window explains the hunter. For the spearman selected next the question mark is hidden.
    canvas->showUnitExplanation();
    EXPECT_TRUE(canvas->infoWindowScript->isOpen());
    EXPECT_EQ(text(canvas->infoWindowScript->explanation), "HUNTER_explanation");
    auto& spearman = unit<MilitaryUnit>({22, 12}, ++id, MY_ID, PlayerEntityType::SPEARMAN, 30);
    select(spearman);
    EXPECT_FALSE(canvas->goldStat->activeSelf());
    EXPECT_EQ(text(canvas->unitHealthText), "30/40");
    EXPECT_EQ(text(canvas->unitMovementTextWholeNumber), "2");
    EXPECT_FALSE(canvas->unitExplanationQuestionMark->activeSelf());
}

TEST_F(SelectedUnitPanelTest, AnEquippedItemTheTablesLackLeavesThePanelWithTheOthers) {
    // Series 802 is not in the tables; the shoes (series 2) add no movement below the renaissance.
    me().equippedItems = {{802, 0}, {2, 2}};
    auto& spearman = unit<MilitaryUnit>({22, 12}, 75001, MY_ID, PlayerEntityType::SPEARMAN, 30);
    const size_t before = reports().size();
    // Both passes must fill the panel although one item is unknown, and the two selections
    // together may add just one report.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        select(spearman);
        EXPECT_TRUE(canvas->selectedUnitUI->activeSelf());
        EXPECT_EQ(text(canvas->unitHealthText), "30/40");
        EXPECT_EQ(text(canvas->unitMovementTextWholeNumber), "2");
        input->resetAllSelections();
    }
    EXPECT_EQ(reports().size(), before + 1) << "reported once";
}

}  // namespace
