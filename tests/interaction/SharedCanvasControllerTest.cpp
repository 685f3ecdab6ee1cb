/*
 * Checks the heads-up display: the countdown to the next round with its gong, the resource bar,
 * flying icons, the morale smiley, the menu button row and the research bar. The tests change the
 * loader's state, the player's record or the stored resources, move time with step or
 * advanceClock, and read the widgets. The idle resource bar is rewritten once per second and the
 * morale tests call start to have a new value shown, so the length of a step and the calls to
 * start matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HudFixture.h"
#include "core/types/GlobalResource.h"
#include "core/ui/OverlayMenu.h"
#include "engine/Animator.h"
#include "engine/ui/Image.h"
#include "map/objects/FlyingUI.h"
#include "world/model/ResourceManager.h"

namespace {

class HUD : public HudFixture {
protected:
    GameStateLoader::State& state() { return *GameStateLoader::currState; }
    // Replaces the whole storage, because the setter takes the six amounts at once; the other five
    // are read first and passed back unchanged.
    void setGold(float gold) {
        std::vector<float> storages(6, 0.f);
        for (int r = 0; r < 6; ++r)
            storages[static_cast<size_t>(r)] =
                ResourceManager::getGlobalResStorage(static_cast<GlobalResource>(r));
        storages[0] = gold;
        ResourceManager::setGlobalResourceStorage(storages, Utils::Now(), true);
    }
    OverlayMenu* newMenu(const char* name) {
        engine::GameObject* o = eng->createObject(name);
        o->setActive(false);
        return o->addComponent<OverlayMenu>();
    }
};

TEST_F(HUD, TheGongPlaysOnceElevenAndAHalfSecondsBeforeTheRound) {
    struct Case {
        int64_t beforeRoundMs;
        bool gong;
    };
    for (const Case c : {Case{11'500, true}, Case{12'000, false}, Case{10'999, false}}) {
        SCOPED_TRACE(c.beforeRoundMs);
        // The flag and the colour would carry over from the case before and hide or fake a gong,
        // so both are reset.
        hud->gongstarted = false;
        hud->nextRoundIn->label()->color = engine::Color::white;
        engine::AudioLog::clear();
        state().nextRoundAt = Utils::Now() + c.beforeRoundMs;
        // Two frames at the same instant: in the second one the time left still fits, and the gong
        // must not sound again.
        eng->step(0);
        eng->step(0);
        EXPECT_EQ(heard("countdown"), c.gong ? 1 : 0);
        EXPECT_EQ(hud->nextRoundIn->label()->color == (engine::Color{1, 0, 0, 1}), c.gong);
    }
    // Each gong waits for the next scene.
    EXPECT_EQ(text(hud->nextRoundIn), Utils::formatTime(10'999 - 1'000));
}

TEST_F(HUD, APausePreventingMenuSilencesTheGongButTheCountdownTurnsRed) {
    OverlayMenu* menu = newMenu("Blocking");
    menu->preventsSceneLeave = true;
    menu->open(false);
    ASSERT_TRUE(menu->isOpen());
    state().nextRoundAt = Utils::Now() + 11'500;
    eng->step(0);
    EXPECT_EQ(heard("countdown"), 0);
    // The flag is set even though nothing was heard, so the gong does not come late once the menu
    // closes.
    EXPECT_TRUE(hud->gongstarted);
    EXPECT_EQ(hud->nextRoundIn->label()->color, (engine::Color{1, 0, 0, 1}));
    OverlayMenu::closeAll();
}

TEST_F(HUD, ErrorModeKeepsThePausedText) {
    state().serverState = GameServerStatus::ERROR_MODE;
    state().nextRoundAt = Utils::Now() + 60'000;
    hud->start();
    eng->step(1.f);
    EXPECT_EQ(hud->nextRoundIn->taggedText, "§round-calculation-paused-error-mode§");
    EXPECT_NE(text(hud->nextRoundIn), Utils::formatTime(59'000 - 1'000));
}

TEST_F(HUD, AShakeCountsUpOverOneAndAHalfSecondsAndASecondOneRestarts) {
    // The bar shows the stored amount minus what is still to be counted up, so the new amount is
    // stored first. It starts at 5300 - 300 = 5000, and after half of the 1.5 s it shows 5000 +
    // 150 = 5150.
    setGold(5300);
    hud->rattleResource(GlobalResource::GOLD, 300);
    eng->step(0);
    EXPECT_EQ(text(hud->globalGoldValue), "5000");
    eng->step(0.75f);
    EXPECT_EQ(text(hud->globalGoldValue), "5150");
    eng->step(0.75f);
    EXPECT_EQ(text(hud->globalGoldValue), "5300");

    // Halfway through, another +300: the remaining 150 and the new 300 count up over a fresh 1.5 s.
    setGold(5600);
    hud->rattleResource(GlobalResource::GOLD, 300);
    eng->step(0.75f);
    // The open 450 count up from 5900 - 450 = 5450, so the bar does not jump at the restart;
    // halfway it shows 5450 + 225 = 5675.
    setGold(5900);
    hud->rattleResource(GlobalResource::GOLD, 300);
    eng->step(0);
    EXPECT_EQ(text(hud->globalGoldValue), "5450");
    eng->step(0.75f);
    EXPECT_EQ(text(hud->globalGoldValue), "5675");
    eng->step(0.75f);
    EXPECT_EQ(text(hud->globalGoldValue), "5900");
    EXPECT_EQ(hud->rattlingResources[0], 0.f);
}

TEST_F(HUD, WithoutACountUpTheBarIsRewrittenOncePerSecond) {
    // A full second completes the bar's current period, so the first 0.5 s below fall inside the
    // next one and the second 0.5 s complete it.
    eng->step(1.f);
    const std::string before = text(hud->globalGoldValue);
    setGold(4321);
    eng->step(0.5f);
    EXPECT_EQ(text(hud->globalGoldValue), before);
    eng->step(0.5f);
    EXPECT_EQ(text(hud->globalGoldValue), "4321");
}

TEST_F(HUD, RatesShowFourResourcesPerHourInGreen) {
    eng->step(1.f);
    hud->changeShowRates();
    EXPECT_EQ(text(hud->globalGoldValue), "<color=green>0</color>/ h");
    EXPECT_EQ(text(hud->globalScienceValue), "<color=green>0</color>/ h");
    EXPECT_EQ(text(hud->globalDiamondsValue), "500");
    EXPECT_EQ(text(hud->globalCrownsValue), "0");
}

TEST_F(HUD, FlyingIconsSpreadWithTheirNumber) {
    struct Case {
        int32_t amount;
        size_t icons;
        float spread;
    };
    // An amount of 0 still sends one icon. The start points lie around the origin within the
    // spread, with the lower bound included and the upper one not.
    for (const Case c : {Case{100, 35, 210.f}, Case{0, 1, 150.f}}) {
        SCOPED_TRACE(c.amount);
        engine::GameObject* origin = eng->createObject("Origin");
        origin->transform().localPosition = {300.f, 400.f, 0.f};
        hud->spawnAndFlyInResource(GlobalResource::GOLD, std::nullopt, *origin, c.amount);
        size_t flying = 0;
        for (engine::GameObject* icon : hud->gameObject().children()) {
            auto* f = icon->getComponent<FlyingUI>();
            if (!f || !f->useFirstPos) continue;
            ++flying;
            EXPECT_EQ(icon->getComponent<engine::Image>()->spriteName,
                      g->uiStorage->globalResourceSprites[0]);
            EXPECT_GE(f->firstPos.x, 300.f - c.spread);
            EXPECT_LT(f->firstPos.x, 300.f + c.spread);
            EXPECT_GE(f->firstPos.y, 400.f - c.spread);
            EXPECT_LT(f->firstPos.y, 400.f + c.spread);
            EXPECT_EQ(f->endPos, hud->globalGoldValue->gameObject().transform().position());
        }
        EXPECT_EQ(flying, c.icons);
        // They arrive and are gone.
        eng->runFrames(120);
        for (engine::GameObject* icon : hud->gameObject().children())
            EXPECT_FALSE(icon->getComponent<FlyingUI>());
    }
}

TEST_F(HUD, MoraleShowsItsSmiley) {
    struct Case {
        int32_t happiness;
        std::string UiStorage::*sprite;
        bool golden;
    };
    // Golden starts above 700, so 701 has it and 700 does not. Each case names its sprite by a
    // pointer to member, which the check applies to the storage.
    for (const Case c :
         {Case{701, &UiStorage::goldenSmiley, true}, Case{700, &UiStorage::neutralSmiley, false},
          Case{-1, &UiStorage::angrySmiley, false}}) {
        SCOPED_TRACE(c.happiness);
        me().happiness = c.happiness;
        hud->start();
        EXPECT_EQ(text(hud->moralValue), std::to_string(c.happiness));
        EXPECT_EQ(hud->moralSmiley->spriteName, g->uiStorage->*c.sprite);
        EXPECT_EQ(hud->goldenMoralSmileyEffect->activeSelf(), c.golden);
    }
}

TEST_F(HUD, AMenuAskedRightAfterTheRowMovedStaysClosed) {
    OverlayMenu* menu = newMenu("Menu");
    click(hud->buttonRowOpenButton);
    EXPECT_TRUE(hud->isMenuButtonRowOpen());
    EXPECT_TRUE(hud->menuButtons->getBool("Open"));
    // The row's movement blocks menus for about 300 ms: after 299 ms open is ignored, after 301 ms
    // it works. Closing the row starts the wait anew.
    eng->advanceClock(299);
    menu->open(false);
    EXPECT_FALSE(menu->isOpen());
    eng->advanceClock(2);
    menu->open(false);
    EXPECT_TRUE(menu->isOpen());
    // The menu must be closed here, or the refused open further down could not be told from a menu
    // that was left open.
    OverlayMenu::closeAll();

    hud->closeMenuButtonRow();
    EXPECT_FALSE(hud->isMenuButtonRowOpen());
    EXPECT_TRUE(hud->menuButtons->getBool("Close"));
    menu->open(false);
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(HUD, TheRunningResearchFillsByItsTimeLeft) {
    eng->step(0);
    EXPECT_FALSE(hud->ifResearchActive->activeSelf());
    const int32_t level = research->getScienceLevel(1) + 1;
    const int64_t duration =
        ConfigManager::getResearchConfig(1).levels.at(static_cast<size_t>(level)).duration;
    // The bar fills by the share of time left, so a quarter of the duration gives 0.25. The
    // tolerance takes up the rounding of the integer division.
    me().runningResearch = {{1, Utils::Now() + duration / 4, level}};
    eng->step(0);
    EXPECT_TRUE(hud->ifResearchActive->activeSelf());
    EXPECT_NEAR(hud->activeResearchFill->fillAmount, 0.25f, 1e-4f);
}

}  // namespace
