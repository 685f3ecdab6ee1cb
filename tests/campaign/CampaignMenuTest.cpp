/*
 * Drives the campaign level menu, the outcome screen and the chest opening window inside a built
 * scene and checks what they display: sprites, texts, colours, active flags, sounds and layout.
 * One fixture supplies the scene, a world config with a chosen number of levels and an account
 * star record, and two further fixtures build on it for outcomes and chests. A menu test loads
 * levels and stars first, then shows the menu, because the selection and the star totals are
 * checked right after it is shown. Time passes only through explicit engine steps and clock
 * advances, so animations and repeated sounds are repeatable. Many checks reach parts by child
 * index, which ties them to the child order of the prefabs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "CampaignFixture.h"
#include "campaign/CampaignFinishedUI.h"
#include "campaign/CampaignMenu.h"
#include "campaign/FlagPackCampaignOpeningWindow.h"
#include "campaign/LevelObject.h"
#include "campaign/RewardItem.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Animator.h"
#include "engine/AudioLog.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutCheck.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace {

using json = nlohmann::json;

// A null component or a missing label gives an empty string, so a comparison fails with a readable
// difference instead of crashing. An expected "" therefore cannot tell an empty label from a
// missing one.
std::string textOf(const SmartText* t) {
    return t && t->label() ? t->label()->text : std::string();
}
// Finds the SmartText on the object itself, not on its children, and hands it to the overload
// above. A null object also reads as "".
std::string textOf(engine::GameObject* o) {
    return o && o->getComponent<SmartText>() ? textOf(o->getComponent<SmartText>()) : "";
}

// The campaign scene without servers, with the bundled texts, an account record and campaigns of
// any length made from the fixture's levels.
class CampaignMenuScreen : public CampaignSceneFixture {
protected:
    // The language object stays inactive until its list is filled, so the component has its
    // languages by the time it is activated. The base SetUp must run first because it provides
    // eng, g and cs.
    void SetUp() override {
        CampaignSceneFixture::SetUp();
        engine::GameObject* languages = eng->createObject("Languages");
        languages->setActive(false);
        g->languageStorage = languages->addComponent<LanguageStorage>();
        g->languageStorage->languages =
            LanguageStorage::shippedLanguages(std::filesystem::path(SOURCE_DIR) / "data" / "lang");
        languages->setActive(true);
        // An empty scene is enough here: the chest tests only compare the name of the active scene
        // after the window closes.
        eng->registerScene("ServerSelectScene", [](engine::Engine&) {});
        menu = cs->campaignMenu;
    }
    // A campaign of `count` levels, each the fixture's level (id mod 5) with its own minTotalStars.
    void loadLevels(size_t count, const std::function<void(json&, size_t)>& edit = nullptr) {
        // Builds the levels by repeating the fixture's own: with 20 levels, level 7 is a copy of
        // level 2 with id 7. Ids run from 0 without gaps, and the tests use them as indexes into
        // levelSelectors.
        json doc = testserver::CampaignRoutes::campaignDocument();
        const json base = doc["campaignLevels"];
        json levels = json::array();
        for (size_t i = 0; i < count; ++i) {
            json l = base[i % base.size()];
            l["id"] = i;
            // The edit runs after the id is set and before the level is stored, so it sees the
            // final id and may replace any field. An empty function, the default, leaves the copy
            // alone.
            if (edit) edit(l, i);
            levels.push_back(l);
        }
        doc["campaignLevels"] = levels;
        std::string error;
        // A fatal assertion in a helper returns only from the helper. The test is marked as failed
        // but carries on with its next line.
        ASSERT_TRUE(ConfigManager::initWorldConfig(doc, -1, &error)) << error;
    }
    // Entry i is the number of stars of level i. The whole record is replaced, so nothing from an
    // earlier case in the same test remains in it.
    void setStars(std::vector<int32_t> stars) {
        GlobalMeManager::GlobalMe me;
        me.campaignProgress = std::move(stars);
        g->globalMeManager->setGlobalMe(me);
    }
    // Switching the object off and on makes an already open menu take up the current config and
    // stars. The zero-length step then runs one frame without moving time on.
    void showMenu() {
        menu->gameObject().setActive(false);
        menu->gameObject().setActive(true);
        eng->step(0);
    }
    // Gives -1 when nothing is selected, which no level id can equal.
    int32_t selected() const {
        auto* s = menu->levelFrame->getSelected<LevelObject>();
        return s ? s->getIndex() : -1;
    }
    // Goes through the frame's own selection. An id outside the loaded levels throws from at(),
    // and so does a negative one, since the cast turns it into a huge index.
    void select(int32_t id) {
        menu->levelFrame->selectThis(menu->levelSelectors.at(static_cast<size_t>(id)));
    }

    CampaignMenu* menu = nullptr;
};

TEST_F(CampaignMenuScreen, UnlockStarsAndTheFurthestReachableLevel) {
    loadLevels(5);  // minTotalStars 0, 2, 3, 5, 7
    struct Case {
        std::vector<int32_t> stars;
        int32_t level;
        bool unlocked;
        int32_t starsOfLevel;
    };
    // The expected values combine two conditions: the level before needs at least one star, and
    // the sum of all stars must reach minTotalStars. Record {1,1,0,0,0} passes the first for level
    // 2 but has only 2 of 3 stars, while {3,0,0,0,0} has the 3 stars but none in level 1. Level 3
    // opens with {3,3,1,0,0}, as 7 covers its 5 and level 2 has a star.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0, true, 0},
        {{1, 1, 0, 0, 0}, 1, true, 1},
        {{1, 1, 0, 0, 0}, 2, false, 0},
        {{3, 0, 0, 0, 0}, 1, true, 0},
        {{3, 0, 0, 0, 0}, 2, false, 0},  // the level before has no star
        {{1, 1, 1, 2, 0}, 4, false, 0},  // 2 stars before, 5 of 7 in all
        {{3, 3, 1, 0, 0}, 3, true, 0},
        {{3}, 1, true, 0},  // a short record: 0 for the rest
        {{3}, 2, false, 0},
        {{3, 3, 3, 3, 3}, 5, false, 0},  // beyond the levels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " of " << testing::PrintToString(c.stars));
        setStars(c.stars);
        EXPECT_EQ(CampaignMenu::isCampaignLevelUnlocked(c.level), c.unlocked);
        EXPECT_EQ(CampaignMenu::getCampaignLevelStars(c.level), c.starsOfLevel);
    }

    setStars({1, 0, 0, 0, 0});
    // With the fixture's thresholds level 1 would need 2 stars and stay locked. Here the single
    // star of level 0 opens level 1, and level 2 needs 2, so the selection must stop at 1.
    loadLevels(5, [](json& l, size_t i) { l["minTotalStars"] = i; });  // level 1 needs 1 star
    showMenu();
    EXPECT_EQ(selected(), 1) << "the furthest level without a gap";
    // The total counts three stars for each of the five levels, while the earned text covers just
    // the selected level, which has none yet.
    EXPECT_EQ(textOf(menu->totalStarsText), "1 / 15");
    EXPECT_EQ(textOf(menu->earnedStarsText), "0 / 3");
}

TEST_F(CampaignMenuScreen, ALockedFifthLevelAndAFullyClaimedOne) {
    loadLevels(5);
    // The sum is 5, which is exactly what level 3 needs and 2 short of the 7 for level 4. One
    // record thus gives a reached and an unreached level side by side.
    setStars({1, 1, 1, 2, 0});
    showMenu();
    select(4);
    menu->showLevelRules(true);
    LevelObject* fifth = menu->levelSelectors.at(4);
    // The label is one-based: id 4 reads "5".
    EXPECT_EQ(textOf(fifth->level), "5");
    EXPECT_FALSE(menu->startButton->button()->interactable);
    // The fifth level has a not-reached banner sprite of its own kind, whereas its ground uses the
    // common not-reached sprite.
    EXPECT_EQ(fifth->bannerBackground->spriteName, fifth->bannerBackgroundNotReachedHyperLevelSprite);
    EXPECT_EQ(fifth->ground->spriteName, fifth->groundNotReachedSprite);
    EXPECT_EQ(menu->levelSelectors.at(3)->bannerBackground->spriteName,
              menu->levelSelectors.at(3)->bannerBackgroundReachedSprite);
    EXPECT_TRUE(menu->neededTotalStars->activeSelf());
    EXPECT_EQ(textOf(menu->neededTotalStarsText), "5 / 7");
    EXPECT_EQ(menu->neededTotalStarsText->label()->color, g->uiStorage->cannotAffordCostColor);
    EXPECT_FALSE(menu->rewardsAlreadyClaimed->activeSelf());
    EXPECT_EQ(textOf(menu->winWithinTurnsText), "Win within 8 rounds");

    // The level before with 2 of its stars, and 3 stars in level 4: claimed everywhere.
    setStars({3, 3, 3, 3, 3});
    // The menu must be shown again before selecting, since the record changed underneath it. The
    // 15 stars now exceed the 5 that level 3 needs, which turns the cost colour.
    showMenu();
    select(3);
    menu->showLevelRules(true);
    EXPECT_TRUE(menu->startButton->button()->interactable);
    EXPECT_TRUE(menu->rewardsAlreadyClaimed->activeSelf());
    EXPECT_EQ(menu->neededTotalStarsText->label()->color, g->uiStorage->canAffordCostColor);
    // A row marked as destroyed can still be a child of the parent. Only live rows are collected,
    // so leftovers of the earlier rules do not spoil the count of three.
    std::vector<RewardItem*> rows;
    for (engine::GameObject* row : menu->rewardsParent->children())
        if (!row->isDestroyed()) rows.push_back(row->getComponent<RewardItem>());
    ASSERT_EQ(rows.size(), 3u);
    // Child 4 of a reward row is its claimed mark.
    for (RewardItem* row : rows) EXPECT_TRUE(row->gameObject().child(4)->activeSelf());
    for (int32_t k = 0; k < 3; ++k) EXPECT_TRUE(menu->earnedStars[static_cast<size_t>(k)]->activeSelf());

    // Level 0 has no needed stars and a recommended unit.
    select(0);
    menu->showLevelRules(true);
    EXPECT_FALSE(menu->neededTotalStars->activeSelf());
    EXPECT_TRUE(menu->neededOrRecommendedInfo->activeSelf());
    EXPECT_FALSE(textOf(menu->unitName).empty());
}

TEST_F(CampaignMenuScreen, PagesShowTheNextButtonWhileALevelLiesBeyond) {
    struct Case {
        size_t levels;
        std::vector<bool> nextOnPage;  // by page
    };
    // 20 levels reach their last five through page 1.
    const Case cases[] = {{15, {false}}, {20, {true, false}}, {30, {true, false}}};
    setStars({0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        loadLevels(c.levels);
        // The page number outlives a case, so it goes back to the first page before the menu is
        // shown with another level count.
        menu->currentMap = 0;
        showMenu();
        EXPECT_EQ(menu->levelSelectors.size(), c.levels);
        for (size_t page = 0; page < c.nextOnPage.size(); ++page) {
            SCOPED_TRACE(page);
            EXPECT_EQ(menu->swapToNextMapButton->gameObject().activeSelf(), c.nextOnPage[page]);
            // The previous button depends on the page alone: hidden on page 0 and shown on every
            // later one, however many levels there are.
            EXPECT_EQ(menu->swapToPreviousMapButton->gameObject().activeSelf(), page > 0);
            // Passing false moves one page forward. The switch is skipped after the last listed
            // page, where no next button is expected.
            if (page + 1 < c.nextOnPage.size()) menu->switchMap(false);
        }
    }
}

TEST_F(CampaignMenuScreen, PagesSlideTowardsTheirTarget) {
    loadLevels(30);
    setStars({0});
    menu->currentMap = 0;
    showMenu();
    engine::RectTransform* row = menu->mapsGridTransform;
    const float start = row->anchoredPosition.x;
    menu->switchMap(false);
    const float target = menu->targetLocalPosition.x;
    EXPECT_FLOAT_EQ(target, 0.f) << "page 1 at width x (1 - 1)";
    eng->step(0.02f);
    // A frame of 0.02 s covers 26 % of the remaining distance. A row 1000 units from its target
    // would be 740 away after one frame and about 548 after two.
    EXPECT_NEAR(row->anchoredPosition.x, start + (target - start) * 0.26f, 0.01f);
    // Each frame takes a share of what is left, so the row nears the target without hitting it
    // exactly. From 1000 units away, 0.01 is reached after about 39 frames; the limit of 200 only
    // ends the loop if the row never arrives.
    for (int i = 0; i < 200 && std::abs(row->anchoredPosition.x - target) > 0.01f; ++i) eng->step(0.02f);
    EXPECT_NEAR(row->anchoredPosition.x, target, 0.01f);
    // The exact comparisons that follow are deliberate: once within 0.01 the row must not change
    // at all, not even by a rounding error.
    const float stopped = row->anchoredPosition.x;
    eng->step(0.02f);
    EXPECT_EQ(row->anchoredPosition.x, stopped) << "within 0.01 it stays";
    eng->step(1.f);  // a long frame lands on the target, never beyond
    EXPECT_EQ(row->anchoredPosition.x, stopped);
}

TEST_F(CampaignMenuScreen, RewardRowsOfChestsGemsAndNothing) {
    using Loot = ConfigManager::CampaignLevel::Loot;
    // The loot holds an optional pair of chest count and chest tier, then an amount of gems. For
    // chests the expected loot tier is the chest tier plus 2, so tier 1 gives 3 and tier 9 gives
    // 11; gems sit at 3.
    struct Case {
        const char* what;
        Loot loot;
        std::string icon, amount, name;
        int32_t lootTier;  // -1: the row stays as made
    };
    const Case cases[] = {
        {"a chest", Loot{std::pair{2, 1}, 0}, g->uiStorage->flagChestSprites[1], "2", "Silver flag chest", 3},
        {"gems", Loot{std::nullopt, 15}, g->uiStorage->globalResourceSprites[4], "15", "Diamonds", 3},
        {"neither", Loot{std::nullopt, 0}, "", "", "", -1},
        {"a tier beyond the pictures", Loot{std::pair{1, 9}, 0}, "", "1", "chestflag9", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::GameObject* row = eng->instantiate(menu->rewardPrefab, menu->rewardsParent);
        ASSERT_TRUE(row);
        row->getComponent<RewardItem>()->setInfo(c.loot, true);
        // The checks rely on the child order of the reward prefab: 0 the frames, 1 the icon, 2 the
        // amount, 3 the name, 4 the claimed mark.
        EXPECT_EQ(row->child(1)->getComponent<engine::Image>()->spriteName, c.icon);
        EXPECT_EQ(textOf(row->child(2)), c.amount);
        // Only tiers 0 to 5 are used as an index into lootTierColors. The cases with -1 and 11
        // skip the name and colour checks together.
        if (c.lootTier >= 0 && c.lootTier < 6) {
            EXPECT_EQ(textOf(row->child(3)), c.name);
            EXPECT_EQ(row->child(3)->getComponent<SmartText>()->label()->color,
                      g->uiStorage->lootTierColors[static_cast<size_t>(c.lootTier)]);
        }
        // At most one frame may be on, the one whose index is the loot tier. With -1 no index
        // matches, so every frame must be off.
        for (int32_t k = 0; k < row->child(0)->childCount(); ++k)
            EXPECT_EQ(row->child(0)->child(k)->activeSelf(), k == c.lootTier) << "frame " << k;
        EXPECT_TRUE(row->child(4)->activeSelf());
    }
}

// The outcome screen over a level of maxTurnsForStar 4.
class CampaignOutcome : public CampaignMenuScreen {
protected:
    void SetUp() override {
        CampaignMenuScreen::SetUp();
        // All five levels get the same limit of 4 rounds. The config has to be loaded before
        // setLevelId, so that id 1 refers to one of these levels.
        loadLevels(5, [](json& l, size_t) { l["maxTurnsForStar"] = 4; });
        view->setLevelId(1);
        ui = view->campaignFinishedUI;
    }
    // The status is the number behind CampaignFightStatus; the cases below use 1 for a won and 2
    // for a lost fight. Fields not set here, such as the earned loot, keep their defaults.
    static CampaignView::CampaignRound ended(int status, int32_t round, int32_t died, int32_t stars) {
        CampaignView::CampaignRound r;
        r.fightStatus = static_cast<CampaignView::CampaignFightStatus>(status);
        r.round = round;
        r.ownUnitsDied = died;
        r.earnedStars = stars;
        return r;
    }
    // Reads the three marks in display order. Any sprite other than the checkmark counts as a
    // cross, including an empty one.
    std::vector<std::string> marks() const {
        std::vector<std::string> out;
        for (auto* image : ui->checksOrCrosses)
            out.push_back(image->spriteName == g->uiStorage->checkmark ? "check" : "cross");
        return out;
    }
    CampaignFinishedUI* ui = nullptr;
};

TEST_F(CampaignOutcome, StarConditionsOfWonAndLostRounds) {
    struct Case {
        const char* what;
        CampaignView::CampaignRound round;
        std::vector<std::string> marks;
    };
    // The marks stand for winning at all, losing no own unit, and winning within the round limit.
    // The limit is inclusive: with 4 allowed, round 4 gets a check and round 5 a cross. A lost
    // fight gets three crosses even though round 3 and no losses would meet the other two
    // conditions.
    const Case cases[] = {
        {"lost", ended(2, 3, 0, 0), {"cross", "cross", "cross"}},
        {"won in round 5, none lost", ended(1, 5, 0, 2), {"check", "check", "cross"}},
        {"won in round 4, one lost", ended(1, 4, 1, 2), {"check", "cross", "check"}},
        {"won in round 4, none lost", ended(1, 4, 0, 3), {"check", "check", "check"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui->showLevelOutcome(c.round);
        EXPECT_EQ(marks(), c.marks);
        // The stars follow the count in the round and fill from the left, independent of which
        // marks are checks. Check, cross, check with 2 stars lights the first two.
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(ui->stars[static_cast<size_t>(k)]->activeSelf(), k < c.round.earnedStars);
    }
    // Conditions are numbered 0 to 2, so index 3 yields no star even for a perfect round.
    EXPECT_FALSE(CampaignFinishedUI::gotStar(3, ended(1, 1, 0, 3), view->getCampaignLevel()));
}

TEST_F(CampaignOutcome, ALostRoundShowsTheLoseBannerAndNoLoot) {
    ui->showLevelOutcome(ended(2, 3, 0, 0));
    EXPECT_TRUE(ui->gameObject().activeSelf());
    EXPECT_TRUE(ui->loseBanner->activeSelf());
    EXPECT_FALSE(ui->victoryBanner->activeSelf());
    EXPECT_TRUE(ui->noLootParent->activeSelf());
    EXPECT_FALSE(ui->gotLootParent->activeSelf());
    EXPECT_EQ(textOf(ui->wonWithinTurnsText), "Win within 4 rounds");

    CampaignView::CampaignRound won = ended(1, 2, 0, 2);
    won.earnedLoot =
        std::vector<ConfigManager::CampaignLevel::Loot>{{std::nullopt, 15}, {std::pair{1, 1}, 0}};
    // The same screen is reused straight after a loss, so showing a win must also switch off the
    // lose banner and the no-loot part.
    ui->showLevelOutcome(won);
    EXPECT_TRUE(ui->victoryBanner->activeSelf());
    EXPECT_FALSE(ui->loseBanner->activeSelf());
    EXPECT_TRUE(ui->gotLootParent->activeSelf());
    EXPECT_FALSE(ui->noLootParent->activeSelf());
    eng->step(0);
    ASSERT_EQ(ui->lootListParent->childCount(), 2);
    // Rows keep the order of the loot: the gems come first, the tier 1 chest second.
    EXPECT_EQ(textOf(ui->lootListParent->child(1)->child(3)), "Silver flag chest");
    EXPECT_TRUE(ui->lootListParent->child(0)->child(4)->activeSelf()) << "earned loot is claimed";
}

TEST_F(CampaignOutcome, TheSoundsFollowTheOutcomeAndTheEarnedStars) {
    engine::GameObject& keep = g->gameObject();
    // The sounds are built in this test alone, and before the first outcome is shown, as the
    // outcome itself plays the win or loss sound.
    g->soundStorage = SoundStorage::build(keep);
    g->mainSoundSystem = MainSoundSystem::build(keep);
    const SoundStorage& s = *g->soundStorage;
    // Counts the log entries whose clip name matches the sound's clip. A sound without a clip
    // counts as 0, so an expected 1 also proves that the clip exists.
    const auto heard = [](const SoundStorage::Sound& sound) {
        const auto& log = engine::AudioLog::entries();
        return std::count_if(log.begin(), log.end(),
                             [&](const auto& e) { return sound.clip_DE && e.clip == sound.clip_DE->name; });
    };
    engine::AudioLog::clear();
    ui->showLevelOutcome(ended(2, 3, 0, 0));
    EXPECT_EQ(heard(s.campaignSoundLoss), 1);
    EXPECT_EQ(heard(s.campaignSoundWin), 0);
    // Without this the loss sound of the previous outcome would still be in the log and the counts
    // would mix both.
    engine::AudioLog::clear();
    ui->showLevelOutcome(ended(1, 3, 0, 2));
    EXPECT_EQ(heard(s.campaignSoundWin), 1);
    // With 2 earned stars, places 0 and 1 play the star sound and place 2 the other one. The log
    // is not cleared before the loop, so the exact counts also rule out star sounds played by
    // showLevelOutcome itself.
    for (int32_t star = 0; star < 3; ++star) {
        ui->playStarSound(star);
        eng->advanceClock(200);  // the same clip again within 100 ms would be one sound
    }
    EXPECT_EQ(heard(s.campaignSoundStar), 2);
    EXPECT_EQ(heard(s.campaignSoundNoStar), 1);
}

// The chest window over the level menu.
class CampaignChests : public CampaignMenuScreen {
protected:
    using Chest = FlagPackCampaignOpeningWindow::Chest;
    // Every flag has type 0; the tests vary only the tiers.
    static Chest chest(int32_t tier, std::vector<int32_t> flagTiers) {
        Chest c{tier, {}};
        for (int32_t t : flagTiers) c.second.emplace_back(static_cast<PlayerFlagType>(0), t);
        return c;
    }
    // Steps until the window reaches the stage, at most ten seconds of frames.
    testing::AssertionResult until(FlagPackCampaignOpeningWindow::AnimationStage stage) {
        // The stage is checked before each step, so a stage already reached costs no frame and the
        // window is not carried past it.
        for (int i = 0; i < 200 && w->stage != stage; ++i) eng->step(0.05f);
        if (w->stage == stage) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "stage " << static_cast<int>(stage) << " never came";
    }
    FlagPackCampaignOpeningWindow* w = nullptr;
};

TEST_F(CampaignChests, TapsOpenChestAfterChestAndTheLastHidesTheWindow) {
    w = cs->flagPackOpeningWindow;
    w->openFlagChests({chest(1, {3, 8, 0, 5}), chest(0, {1, 1, 1}), chest(0, {1, 1, 1}), chest(2, {1})},
                      false);
    ASSERT_TRUE(w->gameObject().activeSelf());
    EXPECT_EQ(w->stage, FlagPackCampaignOpeningWindow::AnimationStage::READY);
    EXPECT_EQ(w->flagChestImage->spriteName, g->uiStorage->flagChestSprites[1]);
    // The counters cover only the chests after the current one. Behind the tier 1 chest wait two
    // of tier 0 and one of tier 2, so the tier 1 counter is hidden.
    EXPECT_TRUE(w->nextChestsPerTierParents[0]->activeSelf());
    EXPECT_EQ(textOf(w->nextChestsPerTierCounts[0]), "2");
    EXPECT_FALSE(w->nextChestsPerTierParents[1]->activeSelf());
    EXPECT_TRUE(w->nextChestsPerTierParents[2]->activeSelf());
    EXPECT_EQ(textOf(w->nextChestsPerTierCounts[2]), "1");

    // A chest runs through READY, CHESTBOUNCING, FLAGSSHOWING and FINISHED. Taps start the first
    // change and leave the last stage; the animator event and passing time do the rest.
    w->onTap();
    EXPECT_EQ(w->stage, FlagPackCampaignOpeningWindow::AnimationStage::CHESTBOUNCING);
    EXPECT_TRUE(w->flagChestAnimator->getTrigger("StartAnimation"));
    w->onTap();
    EXPECT_EQ(w->stage, FlagPackCampaignOpeningWindow::AnimationStage::CHESTBOUNCING)
        << "taps wait for the chest";
    // The test fires the animation event itself rather than waiting for the clip to get there.
    w->flagChestAnimator->fireEvent("enterSecondScene");
    EXPECT_EQ(w->stage, FlagPackCampaignOpeningWindow::AnimationStage::FLAGSSHOWING);
    EXPECT_FALSE(w->firstSceneParent->activeSelf());
    EXPECT_TRUE(w->secondSceneParent->activeSelf());
    ASSERT_TRUE(until(FlagPackCampaignOpeningWindow::AnimationStage::FINISHED));
    // Four flags, three places: the first three show, with their effect tiers 1, 4 and 0.
    const int32_t effects[] = {1, 4, 0};
    for (size_t i = 0; i < 3; ++i)
        for (int32_t k = 0; k < 5; ++k)
            EXPECT_EQ(w->effectParents[i]->child(k)->activeSelf(), k == effects[i])
                << "place " << i << " effect " << k;
    EXPECT_EQ(FlagPackCampaignOpeningWindow::getEffectTier(3), 1);
    EXPECT_EQ(FlagPackCampaignOpeningWindow::getEffectTier(8), 4);

    // The tap on a finished chest removes it from lootList and makes the next one ready. The ready
    // chest still counts, so the sizes are 3, 2 and 1.
    for (size_t left = 3; left > 0; --left) {
        w->onTap();
        EXPECT_EQ(w->lootList.size(), left);
        ASSERT_EQ(w->stage, FlagPackCampaignOpeningWindow::AnimationStage::READY);
        w->onTap();
        w->flagChestAnimator->fireEvent("enterSecondScene");
        ASSERT_TRUE(until(FlagPackCampaignOpeningWindow::AnimationStage::FINISHED));
    }
    // The last chest had one flag: the other places stay empty.
    EXPECT_EQ(w->objectsSpawnParents[1]->childCount(), 0);
    w->onTap();
    EXPECT_FALSE(w->gameObject().activeSelf()) << "back over the level menu";
    EXPECT_NE(eng->activeSceneName(), "ServerSelectScene");
}

TEST_F(CampaignChests, BonusLabelsRoundInSinglePrecisionHalvesToEven) {
    json doc = testserver::CampaignRoutes::campaignDocument();
    // The edited levels belong to the first flag entry, the type that chest() puts into every
    // flag, and are indexed by flag tier.
    json& levels = doc["flags"][0]["levels"];
    // The label shows (bonus - 1) x 100. Rounding halves up would turn 12.5 into 13, and
    // truncating would turn 37.5 into 37, so the first two values pin down half to even. An exact
    // 13.5 would become 14, which is how the third value shows the float arithmetic.
    levels[0]["bonus"] = 1.125;  // 12.5 -> 12
    levels[1]["bonus"] = 1.375;  // 37.5 -> 38
    levels[2]["bonus"] = 1.135;  // 13.499999 in float -> 13
    std::string error;
    ASSERT_TRUE(ConfigManager::initWorldConfig(doc, -1, &error)) << error;
    w = cs->flagPackOpeningWindow;
    // Tiers 0, 1 and 2 go into places 0, 1 and 2, so one index serves both. No tap follows: the
    // labels must already be filled when the window opens.
    w->openFlagChests({chest(0, {0, 1, 2})}, false);
    const char* want[] = {"+12% ", "+38% ", "+13% "};
    for (size_t i = 0; i < 3; ++i) {
        engine::GameObject* place = w->objectsSpawnParents[i]->parent();
        // rfind from position 0 compared with 0 means "starts with". The text after the percentage
        // is left unchecked.
        EXPECT_EQ(place->child(2)->getComponent<engine::RichText>()->text.rfind(want[i], 0), 0u)
            << place->child(2)->getComponent<engine::RichText>()->text;
        EXPECT_EQ(place->child(1)->getComponent<engine::RichText>()->text,
                  g->languageStorage->getText("flagtier" + std::to_string(i)));
    }
}

TEST_F(CampaignChests, AfterLevelZeroTheLastTapLeavesForTheWorldSelection) {
    w = cs->flagPackOpeningWindow;
    // The second argument is what separates this ending from the one that returns to the menu:
    // with true, the tap after the last chest changes the scene.
    w->openFlagChests({chest(0, {0, 0, 0})}, true);
    w->onTap();
    w->flagChestAnimator->fireEvent("enterSecondScene");
    ASSERT_TRUE(until(FlagPackCampaignOpeningWindow::AnimationStage::FINISHED));
    w->onTap();
    // The scene name is read only after a further frame has run.
    eng->step(0);
    EXPECT_EQ(eng->activeSceneName(), "ServerSelectScene");
}

TEST_F(CampaignMenuScreen, TheMenuTheRulesTheOutcomeAndTheChestsLayOutCleanly) {
    loadLevels(20);
    setStars({3, 1, 0, 0, 0});
    showMenu();
    menu->showLevelRules(true);
    const auto clean = [this](const char* what) {
        SCOPED_TRACE(what);
        // Two sizes are 16:9 and the third is the wider 20:9. The expectation is not fatal, so
        // each size reports its own findings.
        for (const auto& [w, h] : {std::pair{1280, 720}, {1600, 900}, {2400, 1080}}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const auto findings = engine::LayoutCheck::run(*eng, w, h);
            EXPECT_TRUE(findings.empty()) << engine::LayoutCheck::describe(findings);
        }
    };
    clean("the menu and its rules");
    menu->showLevelRules(false);
    eng->step(0.5f);
    // The menu is hidden while the outcome is measured, so its elements are not laid out beneath
    // it.
    cs->fullScreenMenuParent->setActive(false);
    CampaignView::CampaignRound won;
    won.fightStatus = CampaignView::CampaignFightStatus::WON;
    won.earnedStars = 3;
    won.earnedLoot =
        std::vector<ConfigManager::CampaignLevel::Loot>{{std::nullopt, 15}, {std::pair{1, 1}, 0}};
    view->campaignFinishedUI->showLevelOutcome(won);
    eng->step(0);
    clean("the outcome");
    view->campaignFinishedUI->gameObject().setActive(false);
    // The chests open over the level menu, as after a closed outcome.
    cs->fullScreenMenuParent->setActive(true);
    auto* chests = cs->flagPackOpeningWindow;
    // The second chest is empty and is never opened; it keeps one chest waiting, so the counter
    // for further chests is part of the layout.
    chests->openFlagChests(
        {{1, {{PlayerFlagType{}, 3}, {PlayerFlagType{}, 8}, {PlayerFlagType{}, 0}}}, {0, {}}}, false);
    clean("the chest");
    chests->onTap();
    chests->flagChestAnimator->fireEvent("enterSecondScene");
    // One long frame carries the flag display forward by a second before it is measured.
    eng->step(1.f);
    clean("the flags");
}

}  // namespace
