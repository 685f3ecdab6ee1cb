/*
 * Builds one menu screen for each building type and checks what the screens show for given city
 * and player data. A test changes the capital or the player directly, opens a screen through the
 * fixture and reads its texts, sprites and active flags. Opening fills a screen, so data has to be
 * set before it; later changes show only through a building update event or, for the storage bars,
 * the passing of time.
 */
#include "menus/city/BuildingScreens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "TownHallFixture.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "map/views/InnerCityMenu.h"
#include "menus/city/LocalResourceDisplay.h"
#include "menus/city/MenuText.h"
#include "menus/city/ProductionScreen.h"
#include "world/actions/BuildingController.h"
#include "world/model/ResourceManager.h"

namespace {

// Keeps the screens by building type for the whole test, so opening one again reuses the same
// object. The map holds plain pointers and does not own them.
class BuildingScreensTest : public TownHallFixture {
protected:
    void SetUp() override {
        TownHallFixture::SetUp();
        // Walks the enum by number from 0 to WALL, so a type placed after WALL would get no screen
        // and screen() would throw for it.
        for (int32_t t = 0; t <= static_cast<int32_t>(BuildingType::WALL); ++t)
            screens[static_cast<BuildingType>(t)] =
                BuildingScreens::build(*canvas, static_cast<BuildingType>(t));
    }
    InnerCityMenu& screen(BuildingType type) { return *screens.at(type); }
    // Throws std::bad_cast if the type's screen is not a production screen, which fails the test
    // at once.
    ProductionScreen& production(BuildingType type) { return dynamic_cast<ProductionScreen&>(screen(type)); }
    // Closes whatever an earlier call left open, then runs one frame of zero length, so the screen
    // is filled while no game time passes.
    InnerCityMenu& open(BuildingType type) {
        OverlayMenu::closeAll();
        screen(type).open(false);
        eng->step(0);
        return screen(type);
    }
    LocalResourceDisplay& bars() {
        return *screen(BuildingType::STORAGE).gameObject().getComponentInChildren<LocalResourceDisplay>();
    }

    std::map<BuildingType, InnerCityMenu*> screens;
};

TEST_F(BuildingScreensTest, TheFlagPanelShowsOnTheScreensWhoseResourceTheFlagBoosts) {
    const std::vector<BuildingType> producers = {
        BuildingType::FARM,    BuildingType::LUMBERJACK, BuildingType::STONEMASON, BuildingType::MARKET,
        BuildingType::ACADEMY, BuildingType::BLACKSMITH, BuildingType::HORSESTABLE};
    struct Case {
        PlayerFlagType flag;
        std::vector<BuildingType> equipped;
    };
    // Producers missing from a flag's list must show the panel for no flag. The farm and the
    // academy are in no list, so they are checked to stay without a flag throughout.
    const Case cases[] = {
        {PlayerFlagType::STRATEGICRESOURCEFLAG, {BuildingType::BLACKSMITH, BuildingType::HORSESTABLE}},
        {PlayerFlagType::GOLDFLAG, {BuildingType::MARKET}},
        {PlayerFlagType::BASERESOURCEFLAG, {BuildingType::LUMBERJACK, BuildingType::STONEMASON}},
        {PlayerFlagType::NONE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MenuText::flagTypeName(c.flag));
        // Having no flag is stored as an empty optional, not as a tuple holding NONE.
        if (c.flag == PlayerFlagType::NONE)
            capital().flag.reset();
        else
            capital().flag = std::tuple{c.flag, 2, int64_t{0}};
        // The screens are opened again for each flag, because the flag is written straight into
        // the city with no update event.
        for (BuildingType type : producers) {
            SCOPED_TRACE(enumName(type));
            ProductionScreen& s = dynamic_cast<ProductionScreen&>(open(type));
            const bool want = std::find(c.equipped.begin(), c.equipped.end(), type) != c.equipped.end();
            EXPECT_EQ(s.flagEquipped->activeSelf(), want);
            EXPECT_EQ(s.noFlagEquipped->activeSelf(), !want);
            // The tier sprite matters only while a flag is shown; index 2 matches the tier stored
            // above.
            if (want) {
                EXPECT_EQ(s.flagTier->spriteName, g->uiStorage->playerFlagTierSprites.at(2));
            }
        }
    }
}

TEST_F(BuildingScreensTest, ProductionBreakdownAndTheBlacksmithsPopulationBonusWithoutMorale) {
    capital().buildings[0]->level = 1;
    // The bonus is a factor, so 0.9 is a loss of 10%. The plus sign is put in front regardless of
    // the number's own sign, which gives the "+-10%" expected below.
    capital().cityResources.global_resource_boni[static_cast<size_t>(GlobalResource::GOLD)] = 0.9f;
    capital().pp = 1;  // a population bonus of 5%
    me().happiness = 2;
    const float h = ResourceManager::getResourceHappinessFactor();
    // If morale had a factor of 1, values with and without it would be equal and the test could
    // not tell them apart.
    ASSERT_NE(h, 1.f);

    ProductionScreen& farm = dynamic_cast<ProductionScreen&>(open(BuildingType::FARM));
    EXPECT_EQ(text(farm.baseProduction), "+180/h");
    EXPECT_EQ(text(farm.buildingLevel), "Lvl. 1");
    EXPECT_EQ(text(farm.bonusValue), "+0%");
    EXPECT_EQ(text(farm.population), "1");
    // The farm and the market show the population multiplier times the morale factor, while the
    // blacksmith shows the multiplier alone, +5%.
    const std::string withMorale = InnerCityMenu::percentOf(capital().getPopulationMultiplier() * h);
    EXPECT_EQ(text(farm.populationFactor), withMorale);

    ProductionScreen& market = dynamic_cast<ProductionScreen&>(open(BuildingType::MARKET));
    EXPECT_EQ(text(market.bonusValue), "+-10%");
    // The rate is rounded half to even before it becomes an integer, so 2.5 would show as 2 and
    // 3.5 as 4.
    EXPECT_EQ(text(market.finalProduction),
              std::to_string(static_cast<int64_t>(Utils::roundHalfEven(
                  capital().getGlobalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(
                      GlobalResource::GOLD)))) +
                  "/h");
    EXPECT_EQ(text(market.passBonus), "+0% totalproduction");
    EXPECT_EQ(text(market.populationFactor), withMorale);

    ProductionScreen& blacksmith = dynamic_cast<ProductionScreen&>(open(BuildingType::BLACKSMITH));
    EXPECT_EQ(text(blacksmith.populationFactor), "+5%");
    // Confirms that the two percentages also differ as rounded text, without which the blacksmith
    // check would prove nothing.
    EXPECT_NE(withMorale, "+5%");
}

TEST_F(BuildingScreensTest, MoraleSmileyByMyMorale) {
    struct Case {
        int32_t happiness;
        std::string sprite;
        bool golden;
    };
    const UiStorage& ui = *g->uiStorage;
    // 701 and 700 sit on both sides of the limit for the golden smiley, so 700 itself is still
    // neutral. The smiley's first child is active only together with the golden sprite.
    const Case cases[] = {
        {701, ui.goldenSmiley, true}, {700, ui.neutralSmiley, false}, {-1, ui.angrySmiley, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.happiness);
        me().happiness = c.happiness;
        InnerCityMenu& s = open(BuildingType::ACADEMY);
        EXPECT_EQ(s.moralSmiley->spriteName, c.sprite);
        EXPECT_EQ(s.moralSmiley->gameObject().child(0)->activeSelf(), c.golden);
    }
}

TEST_F(BuildingScreensTest, StorageBarsAtTheCapacityRefreshingEverySecond) {
    // With a capacity of 2500, wood is exactly full and stone is one short, so only wood gets the
    // full sprite.
    capital().setLocalResourceStorages({2500.f, 2499.f, 0.f}, eng->nowMs());
    open(BuildingType::STORAGE);
    LocalResourceDisplay& d = bars();
    EXPECT_EQ(text(d.storedTextWood), "2500/2500");
    EXPECT_EQ(text(d.storedTextStone), "2499/2500");
    EXPECT_EQ(d.fillImageWood->spriteName, d.storageFullSprite);
    EXPECT_EQ(d.fillImageStone->spriteName, d.storageNotFullSprite);
    EXPECT_FLOAT_EQ(d.storedSliderStone->value(), 2499.f / 2500.f);

    // The stored amounts change without a building change: the bars follow within a second.
    capital().setLocalResourceStorages({400.f, 300.f, 0.f}, eng->nowMs());
    // After 0.5 seconds the bars still show the old amount. The next step brings the total to 1.1
    // seconds, past the one-second refresh.
    eng->step(0.5f);
    EXPECT_EQ(text(d.storedTextWood), "2500/2500");
    eng->step(0.6f);
    EXPECT_EQ(text(d.storedTextWood), "400/2500");
    EXPECT_EQ(d.fillImageWood->spriteName, d.storageNotFullSprite);
}

TEST_F(BuildingScreensTest, TheWallScreenFillsNothing) {
    InnerCityMenu& wall = screen(BuildingType::WALL);
    // Marker texts are written before opening, so anything the wall screen filled in would
    // overwrite them and be noticed.
    for (SmartText* t : {wall.buildingLevel, wall.population, wall.populationFactor, wall.moralValue})
        t->label()->text = "as built";
    open(BuildingType::WALL);
    for (SmartText* t : {wall.buildingLevel, wall.population, wall.populationFactor, wall.moralValue})
        EXPECT_EQ(text(t), "as built");
}

TEST_F(BuildingScreensTest, ABuildingChangeRedisplaysOnlyForTheShownCity) {
    InnerCityMenu& farm = open(BuildingType::FARM);
    EXPECT_EQ(text(farm.buildingLevel), "Lvl. 2");
    // Changing the level alone redraws nothing. The event for the town is ignored because the
    // screen shows the capital, and only the capital's own event brings in level 4.
    capital().buildings[0]->level = 4;
    BuildingController::buildingUpdate.invoke(TOWN);
    EXPECT_EQ(text(farm.buildingLevel), "Lvl. 2");
    BuildingController::buildingUpdate.invoke(CAPITAL);
    EXPECT_EQ(text(farm.buildingLevel), "Lvl. 4");
}

}  // namespace
