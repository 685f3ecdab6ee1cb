/*
 * Checks what the city banner on the map shows for enemy, pirate and own cities, and what a tap on
 * it does. onTickChange hands the banner the city of the shown tick, picks one of two layouts and
 * sets realtimeCityId; when that id is not -1, each engine step in play mode redraws the banner
 * from the player's live record. One banner object is fed several cities in turn, as happens when
 * banners are reused, so nothing of the city before may remain.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "interaction/CityContainerUI.h"
#include "interaction/MapCanvasFixture.h"
#include "interaction/PirateWindow.h"
#include "world/model/Player.h"
#include "world/rules/RulesTestSupport.h"

namespace {

class CityContainerUITest : public MapCanvasFixture {
protected:
    // The base SetUp comes first because it provides the engine and the game state used here, and
    // the template has to be registered before it can be instantiated.
    void SetUp() override {
        MapCanvasFixture::SetUp();
        CityContainerUI::registerTemplate(*eng);
        banner = eng->instantiate(CityContainerUI::TEMPLATE)->getComponent<CityContainerUI>();
        auto enemy = std::make_shared<Player>();
        enemy->playerId = ENEMY_ID;
        enemy->pointsFromLastRound = 30;
        enemy->clan = "ORC";
        GameStateLoader::currState->players.insert_or_assign(ENEMY_ID, enemy);
    }
    // The hooks are static and one test puts in a lambda that refers to its own local variable, so
    // they must be restored before another test can call them.
    void TearDown() override {
        MapViewCanvasController::hooks = savedHooks;
        MapCanvasFixture::TearDown();
    }

    // Returns the placed city by reference, so a test can still change its fields before passing
    // it to the banner.
    City& city(int64_t id, int64_t owner, const std::string& name, int32_t health) {
        City& c = place<City>({12, 7}, id, owner, PlayerEntityType::CITY);
        c.name = name;
        c.h = health;
        return c;
    }
    std::string health() const { return text(banner->cityHealthText); }
    // Also checks that exactly one of the two layouts is active whenever a test asks which it is.
    bool mineLayout() const {
        EXPECT_NE(banner->showMineAndPlayMode->activeSelf(), banner->showEnemyOrReplayMode->activeSelf());
        return banner->showMineAndPlayMode->activeSelf();
    }
    // Takes the maximum from the live record, not from the city placed on the map, because that is
    // what the banner shows in play mode.
    std::string maxText() { return std::to_string(me().realtimeCities.tryGet(CAPITAL)->getMaxHp()); }

    CityContainerUI* banner = nullptr;
    MapViewCanvasController::Hooks savedHooks = MapViewCanvasController::hooks;
};

TEST_F(CityContainerUITest, AnEnemyCityIMayNotAttackIsFaded) {
    GameServerInstanceElement::GameServerInstance world = *net->getCurrentGameServerInstance();
    world.gameServerType = GameServerInstance::GameServerType::CASUAL;
    net->setGameServer(world, "world-token");
    // An enemy needs at least this fraction of my points. With my 100 points the limit is 50 and
    // the enemy's 30 fall short, so the banner fades to 0.6.
    GameStateLoader::currState->minPointFractionToBeAttackable = 0.5f;
    me().pointsFromLastRound = 100;
    City& enemy = city(900, ENEMY_ID, "Ember", 40);
    enemy.pp = 7;
    banner->onTickChange(enemy);
    EXPECT_FLOAT_EQ(banner->banner->color.a, 0.6f);
    EXPECT_EQ(banner->banner->spriteName, banner->enemyBannersprite);
    EXPECT_FALSE(mineLayout());
    EXPECT_EQ(text(banner->cityName), "Ember");
    EXPECT_EQ(text(banner->vellmarkTag), "[ORC]");
    EXPECT_EQ(text(banner->population), "7");
    EXPECT_EQ(banner->realtimeCityId, -1);

    // At 60 points the limit is exactly the enemy's 30, which is enough: the limit itself still
    // counts as attackable.
    me().pointsFromLastRound = 60;
    banner->onTickChange(enemy);
    EXPECT_FLOAT_EQ(banner->banner->color.a, 1.0f);
}

TEST_F(CityContainerUITest, MyCityShowsItsLiveStateInPlayModeAndTheReplayedHealthInReplay) {
    // Name and health differ on purpose from the live record, which holds "city500" and 100, so
    // each label shows which of the two it was filled from.
    City& mine = city(CAPITAL, MY_ID, "Old name", 40);
    banner->onTickChange(mine);
    EXPECT_EQ(banner->realtimeCityId, CAPITAL);
    EXPECT_TRUE(mineLayout());
    EXPECT_EQ(health(), "100 / " + maxText());
    EXPECT_EQ(text(banner->cityName), "city500");
    EXPECT_FALSE(banner->barrackUnit->activeSelf());

    // A spearman of level 4 in training in the barracks, none in the harbour.
    me().realtimeCities.tryGet(CAPITAL)->getBuilding(BuildingType::BARRACKS)->productionplace = {
        {PlayerEntityType::SPEARMAN, 1, 4}};
    // The production place changed without a new tick, so the step alone has to bring the unit
    // onto the banner.
    eng->step(0);
    EXPECT_TRUE(banner->barrackUnit->activeSelf());
    EXPECT_FALSE(banner->harborUnit->activeSelf());
    EXPECT_EQ(banner->barrackUnit->child(0)->getComponent<engine::Image>()->spriteName,
              g->uiStorage->tierBackgrounds.at(1));

    // Replay mixes the sources: the health is the replayed 40, while the name still comes from the
    // live record. The layout is the enemy and replay one, even for my own city.
    canvas->enterReplayMode();
    banner->onTickChange(mine);
    EXPECT_FALSE(mineLayout());
    EXPECT_EQ(health(), "40 / " + std::to_string(mine.getMaxHp()));
    EXPECT_EQ(text(banner->cityName), "city500");
    // A further frame must not write the live 100 over the replayed health.
    eng->step(0);
    EXPECT_EQ(health(), "40 / " + std::to_string(mine.getMaxHp()));

    // A city of mine that is not in my live record is shown like a foreign one.
    banner->onTickChange(city(999, MY_ID, "Lost", 30));
    EXPECT_EQ(banner->realtimeCityId, -1);
    EXPECT_FALSE(mineLayout());
    EXPECT_EQ(text(banner->cityName), "Lost");
}

TEST_F(CityContainerUITest, TheUpgradeProgressFollowsTheClockAndTheSpeedFactor) {
    const int64_t duration = ConfigManager::getBuildingConfig(BuildingType::FARM).levels.at(3).duration;
    struct Case {
        float passSpeed;
        float want;
    };
    // The upgrade ends half a duration from now. At factor 0 half the time has passed, giving 0.5;
    // at factor 1 the bar reads 0, because the factor shortens the total the bar is measured
    // against and not the stored end time.
    for (const Case& c : {Case{0.0f, 0.5f}, Case{1.0f, 0.0f}}) {
        SCOPED_TRACE(c.passSpeed);
        me().passBuildingSpeed = c.passSpeed;
        me().realtimeCities.tryGet(CAPITAL)->buildingInUpgrade = {
            {BuildingType::FARM, 3, eng->nowMs() + duration / 2}};
        banner->onTickChange(city(CAPITAL, MY_ID, "x", 40));
        eng->step(0);
        EXPECT_TRUE(banner->buildingUI->activeSelf());
        // The tolerance absorbs the rounding of half a duration to whole milliseconds.
        EXPECT_NEAR(banner->buildingProgress->value(), c.want, 1e-3);
    }

    // A level that takes no time gives an empty bar, never NaN.
    nlohmann::json doc = configDocument();
    doc["buildinglist"]["citybuildinglist"][0]["levels"][3]["duration"] = 0;
    std::string error;
    ASSERT_TRUE(ConfigManager::initWorldConfig(doc, 2, &error)) << error;
    eng->step(0);
    EXPECT_EQ(banner->buildingProgress->value(), 0.0f);

    // A level the configuration does not hold hides the bar, reported once.
    me().realtimeCities.tryGet(CAPITAL)->getBuilding(BuildingType::FARM)->level = 1000;
    // Counted just before two steps, so a report in every frame would show up as two.
    const size_t before = reports().size();
    eng->step(0);
    eng->step(0);
    EXPECT_FALSE(banner->buildingUI->activeSelf());
    EXPECT_EQ(reports().size(), before + 1);
}

TEST_F(CityContainerUITest, APooledBannerKeepsNothingAndForeignBannersWaitForTheTick) {
    me().realtimeCities.tryGet(CAPITAL)->buildingInUpgrade = {{BuildingType::FARM, 3, eng->nowMs() + 1000}};
    banner->onTickChange(city(CAPITAL, MY_ID, "x", 40));
    eng->step(0);
    // Makes sure there is something to leave behind before the banner is given to another city.
    ASSERT_TRUE(banner->buildingUI->activeSelf());

    banner->onTickChange(city(900, ENEMY_ID, "Ember", 40));
    EXPECT_EQ(banner->realtimeCityId, -1);
    EXPECT_FALSE(mineLayout());
    EXPECT_EQ(text(banner->cityName), "Ember");
    EXPECT_EQ(health(), "40 / " + std::to_string(city(901, ENEMY_ID, "y", 0).getMaxHp()));
    // The marker text would be overwritten by any redraw. It survives the step, so a foreign
    // banner changes only when onTickChange is called.
    banner->cityName->label()->text = "untouched";
    me().realtimeCities.tryGet(CAPITAL)->h = 77;
    eng->step(0);
    EXPECT_EQ(text(banner->cityName), "untouched");

    // My live banner follows the live record every frame.
    banner->onTickChange(city(CAPITAL, MY_ID, "x", 40));
    // No tick follows this change, yet one step later the banner reads 66.
    me().realtimeCities.tryGet(CAPITAL)->h = 66;
    eng->step(0);
    EXPECT_EQ(health(), "66 / " + maxText());
}

TEST_F(CityContainerUITest, TapsOpenTheProfileThePiratesOrMyCity) {
    int64_t profile = 0;
    // Records the id instead of opening a profile; TearDown puts the real hook back.
    MapViewCanvasController::hooks.openPlayerProfile = [&](int64_t id, bool) { profile = id; };
    banner->onTickChange(city(900, ENEMY_ID, "Ember", 40));
    banner->enterCity();
    EXPECT_EQ(profile, ENEMY_ID);

    // Owner -1 stands for the pirates, whose cities have their own banner sprite and open the
    // pirate menu instead of a profile.
    banner->onTickChange(city(901, -1, "Nest", 40));
    EXPECT_EQ(banner->banner->spriteName, banner->cityBannerPirate);
    banner->enterCity();
    EXPECT_TRUE(ig->pirateMenu->isOpen());

    City& mine = city(CAPITAL, MY_ID, "x", 40);
    canvas->enterReplayMode();
    banner->onTickChange(mine);
    banner->enterCity();
    EXPECT_EQ(warningText(), "onlyinplaymode");

    canvas->enterPlayMode();
    // The city is selected first so that entering it has a visible effect: the selection is gone
    // afterwards.
    input->selectEntities({&mine}, -1);
    const size_t before = reports().size();
    banner->enterCity();
    EXPECT_EQ(input->getSelectedEntity(), nullptr);
    EXPECT_EQ(reports().size(), before);
}

}  // namespace

// Runs on a bare engine without a map, a player or a canvas, so the labels can come only from the
// city passed in. It needs a suite name of its own, since googletest does not allow TEST and
// TEST_F in one suite.
TEST(CityContainerUI, TheLabelsShowTheShownTicksCity) {
    rulestest::loadFixtureConfig();
    engine::Engine eng;
    CityContainerUI::registerTemplate(eng);
    engine::GameObject* banner = eng.instantiate(CityContainerUI::TEMPLATE, nullptr);
    auto* ui = banner->getComponent<CityContainerUI>();
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(banner->child(0)->getComponent<engine::Button>(), nullptr);
    City city;
    city.t = PlayerEntityType::CITY;
    city.name = "Aldmoor";
    city.pp = 12;
    city.pt = 340;
    city.h = 25;
    city.iCa = true;
    ui->onTickChange(city);
    EXPECT_EQ(ui->cityName->label()->text, "Aldmoor");
    EXPECT_EQ(ui->population->label()->text, "12");
    EXPECT_EQ(ui->cityHealthText->label()->text, "25 / " + std::to_string(city.getMaxHp()));
    EXPECT_EQ(ui->points->label()->text, "340");
    EXPECT_EQ(ui->cityIcon->spriteName, ui->mainCityIcon);
    // The same banner and city are shown again with only this flag changed, so the icon has to be
    // set on each call and not just when it is true.
    city.iCa = false;
    ui->onTickChange(city);
    EXPECT_EQ(ui->cityIcon->spriteName, ui->notMainCityIcon);
}

TEST_F(CityContainerUITest, ACityNameReachesTheBannerAsTyped) {
    banner->onTickChange(city(901, ENEMY_ID, "<b>Ember</b>", 40));
    // The second check keeps the first from passing by accident if escape() returned its input
    // unchanged.
    EXPECT_EQ(text(banner->cityName), RichTextEscape::escape("<b>Ember</b>"));
    EXPECT_NE(text(banner->cityName), "<b>Ember</b>");
}
