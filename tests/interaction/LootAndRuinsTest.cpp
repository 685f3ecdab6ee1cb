/*
 * Takes explorers and looted pirate bases through the three places where a player meets them: the
 * event bar's buttons, the loot window and the ruin panel. A test writes a player record to client
 * and server, opens a menu or taps a button, and checks the labels, the changed record and the
 * requests that reach the test server. The record is the shared state: showing loot takes it out
 * of the record, and the bar rebuilds its buttons from what is left. Times are offsets from the
 * engine's clock, which the tests move themselves.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SelectableElementFrame.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "guidance/TutorialManager.h"
#include "support/TutorialStages.h"
#include "interaction/EventBar.h"
#include "interaction/HudFixture.h"
#include "interaction/LootMenu.h"
#include "interaction/RuinenMenu.h"
#include "interaction/TuppesElement.h"
#include "menus/social/InviteFriendsMenu.h"
#include "menus/social/RateUsMenu.h"
#include "world/model/Ruine.h"

namespace {

using nlohmann::json;
using Button = EventBar::EventButton;
using Kind = EventBar::EventKind;

// The HUD fixture with the loot window on a menu canvas and the ruin panel in the map view; my two
// cities stand at 12-7 and 20-21, the rules' ruin distance is 8.
class LootAndRuins : public HudFixture {
protected:
    static constexpr const char* NEAR_RUIN = "14-9";  // 2 hexes from the capital
    static constexpr const char* FAR_RUIN = "21-7";   // 9 hexes from the capital, farther from the town

    // The in-game object from the base set-up must exist first, as the windows built here are
    // registered on it; the event bar's clicks reach the loot window that way.
    void SetUp() override {
        HudFixture::SetUp();
        engine::GameObject* menus = eng->createObject("MenuCanvas");
        menus->addComponent<engine::RectTransform>();
        loot = LootMenu::build(*menus);
        ig->lootMenu = loot;
        ruins = RuinenMenu::build(*eng->createObject("MapView"));
        ig->ruinenMenu = ruins;
        tutorial = TutorialAllowances{}.install(*eng);
        // -1 stands for no running tutorial. A running one would hold back notices on the event
        // bar.
        tutorial->activeTutorial = -1;
        eng->step(0);
    }

    void TearDown() override {
        HudFixture::TearDown();
    }

    // The finish time is relative to the engine's clock: negative means already back, positive
    // still travelling. The loot holds one count per kind of chest, and null stands for an
    // explorer without loot, who waits at home.
    json explorer(int id, int64_t finishInMs, json chestLoot, const std::string& ruin = NEAR_RUIN,
                  int level = 0, int xp = 0) const {
        return {{"id", id},
                {"xp", xp},
                {"level", level},
                {"finishAt", eng->nowMs() + finishInMs},
                {"destination", ruin},
                {"chestLoot", std::move(chestLoot)}};
    }
    // My explorers (and the research level that unlocks them: 2 unlocks three) on the client and the
    // server; looted pirate bases as (configuration index, type).
    void useExplorers(const std::vector<json>& explorers, int researchLevel = 2,
                      const std::vector<int>& lootedBases = {}) {
        // Starts from the standard record and overrides three parts of it, so whatever a test does
        // not mention keeps its usual value. Calling this again replaces the explorers of an
        // earlier case completely.
        json record = myRecord(eng->nowMs());
        record["tuppi"] = explorers;
        record["scienceLevel"][2] = researchLevel;
        record["lootedPirateBases"] = json::array();
        for (int base : lootedBases) record["lootedPirateBases"].push_back({{"Item1", base}, {"Item2", 18}});
        useRecord(record);
    }

    // Destroyed children can still be listed under their parent for a while, so they are filtered
    // out; otherwise rows of an earlier page would be counted.
    static std::vector<engine::GameObject*> live(engine::GameObject* parent) {
        std::vector<engine::GameObject*> out;
        for (engine::GameObject* c : parent->children())
            if (!c->isDestroyed()) out.push_back(c);
        return out;
    }
    // The child must exist and carry a RichText, as neither is checked.
    static std::string childText(engine::GameObject* o, int child) {
        return o->child(child)->getComponent<engine::RichText>()->text;
    }
    // The counts of the loot window's chest row.
    std::vector<std::string> chestCounts() const {
        std::vector<std::string> out;
        for (engine::GameObject* chest : live(loot->chestListParent)) out.push_back(childText(chest, 1));
        return out;
    }
    // The ruin panel's loot rows as "minimum chance", the closing item row as "items".
    std::vector<std::string> lootRows() const {
        std::vector<std::string> out;
        // The rows are told apart by their number of children: a loot row has at least three, the
        // closing item row fewer.
        for (engine::GameObject* row : live(ruins->lootParent))
            out.push_back(row->childCount() >= 3 ? childText(row, 1) + " " + childText(row, 2) : "items");
        return out;
    }
    // Keeps the order of the cards in the list, which the sorting test relies on.
    std::vector<int32_t> cardIds() const {
        std::vector<int32_t> out;
        for (engine::GameObject* card : live(&ruins->tuppesListParent->gameObject()))
            out.push_back(card->getComponent<TuppesElement>()->getTuppesId());
        return out;
    }
    // The hex must be a valid "x-y" text, since the parse result is used unchecked.
    static Ruine ruin(const std::string& hex, int32_t preset = 0) {
        Ruine r;
        r.p = *Int2D::tryParse(hex);
        r.pS = preset;
        return r;
    }
    // The object is switched off before the menu is added, so the menu starts out closed. It
    // becomes a sibling of the loot window.
    template <class Menu>
    Menu* closedMenu(const char* name) {
        engine::GameObject* o = eng->createObject(name, loot->gameObject().parent());
        o->addComponent<engine::RectTransform>();
        o->setActive(false);
        return o->addComponent<Menu>();
    }
    // Matches a part of the message, so tests can look for the relevant words and ignore unrelated
    // reports.
    size_t reportsContaining(const std::string& part) const {
        size_t n = 0;
        for (const auto& r : reports()) n += r.message.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    LootMenu* loot = nullptr;
    RuinenMenu* ruins = nullptr;
    TutorialManager* tutorial = nullptr;  // holds the flags the loot window raises
};

// ---- loot window

TEST_F(LootAndRuins, AnExplorersChestsShowOnARowOfTheirWidthAndAddToMine) {
    // Explorer 0 returned a second ago with chests of the first and third kind; explorer 1 is at
    // home without loot.
    useExplorers({explorer(0, -1'000, {2, 0, 1}), explorer(1, 0, nullptr)});
    loot->showTuppesLoot(0);
    ASSERT_TRUE(loot->isOpen());
    // The kind with a count of 0 gets no chest in the row.
    EXPECT_EQ(chestCounts(), (std::vector<std::string>{"2", "1"}));
    EXPECT_FLOAT_EQ(loot->chestsBackground->rect().width, 385.0f);
    EXPECT_EQ(me().chests, (std::vector<int32_t>{2, 0, 1}));
    // The loot is taken from the explorer as it is shown, so showing it again cannot add it a
    // second time.
    EXPECT_FALSE(me().tuppi[0].chestLoot);
    EXPECT_TRUE(tutorial->ruineLootWindowOpened);
    EXPECT_EQ(text(loot->lootKind), "tuppesname0 is_back!");

    // Closed by the stack, not by its buttons: the next explorer's page holds only its own chests.
    loot->close();
    // Gives the second explorer loot on the client alone, enough to open another page.
    me().tuppi[1].chestLoot = std::vector<int32_t>{0, 3, 0};
    loot->showTuppesLoot(1);
    EXPECT_EQ(chestCounts(), (std::vector<std::string>{"3"}));
    // {2, 0, 1} from the first page plus {0, 3, 0} from this one.
    EXPECT_EQ(me().chests, (std::vector<int32_t>{2, 3, 1}));
}

TEST_F(LootAndRuins, ResendNeedsAFreeRuinAndACityInReach) {
    struct Case {
        const char* name;
        std::string ruin;
        std::string otherRuin;
        int64_t otherFinishIn;
        bool enabled;
    };
    // An explorer blocks a ruin while still travelling there; one that is already back no longer
    // counts. The far ruin lies 9 hexes from the nearest city, one more than the allowed 8.
    const Case cases[] = {
        {"free ruin in reach", NEAR_RUIN, "30-30", 60'000, true},
        {"another explorer on its way there", NEAR_RUIN, NEAR_RUIN, 60'000, false},
        {"another explorer back from there", NEAR_RUIN, NEAR_RUIN, -60'000, true},
        {"no city within reach", FAR_RUIN, "30-30", 60'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is set up again for each case because opening the window uses up the
        // explorer's loot.
        useExplorers(
            {explorer(0, -1'000, {1, 0, 0}, c.ruin), explorer(1, c.otherFinishIn, {1, 0, 0}, c.otherRuin)});
        loot->showTuppesLoot(0);
        ASSERT_TRUE(loot->isOpen());
        EXPECT_EQ(loot->restartButton->button()->interactable, c.enabled);
        loot->close();
    }
}

TEST_F(LootAndRuins, TheLevelBarIsFullAtTheLastLevelAndOutsideTheLevels) {
    struct Case {
        int level, xp;
        bool xpShown;
        std::string xpText, current, next;
        float bar;
    };
    // Levels count from 0 in the record and from 1 on screen, so level 1 reads "Lvl. 2". 50 of 250
    // points fill 0.2 of the bar. At or beyond the last level the next level's label stays at
    // "Lvl. 5" and the points are hidden.
    const Case cases[] = {
        {1, 50, true, "50/250", "Lvl. 2", "Lvl. 3", 0.2f},
        {4, 70, false, "", "Lvl. 5", "Lvl. 5", 1.0f},   // the highest of the five levels
        {9, 70, false, "", "Lvl. 10", "Lvl. 5", 1.0f},  // outside the rules
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        useExplorers({explorer(0, -1'000, {1, 0, 0}, NEAR_RUIN, c.level, c.xp)});
        loot->showTuppesLoot(0);
        ASSERT_TRUE(loot->isOpen());
        EXPECT_EQ(loot->xp->gameObject().activeSelf(), c.xpShown);
        if (c.xpShown) {
            EXPECT_EQ(text(loot->xp), c.xpText);
        }
        EXPECT_EQ(text(loot->currentlevel), c.current);
        EXPECT_EQ(text(loot->nextlevel), c.next);
        EXPECT_FLOAT_EQ(loot->xpSlider->value(), c.bar);
        loot->close();
    }
}

TEST_F(LootAndRuins, TappingAnExplorerThenCollectingFliesTheChestsInAndRebuildsTheBar) {
    useExplorers({explorer(0, -1'000, {2, 0, 1}), explorer(1, 0, nullptr)});
    // Just explorer 0 gets a button, as explorer 1 has brought nothing back.
    ig->eventBar->resetEventQueue();
    ASSERT_EQ(ig->eventBar->buttons(), (std::vector<Button>{{Kind::TUPPES_RETURNED, 0}}));
    click(ig->eventBar->findButton({Kind::TUPPES_RETURNED, 0}));
    EXPECT_TRUE(loot->isOpen());
    // The button goes as soon as the loot is shown, before anything is collected.
    EXPECT_TRUE(ig->eventBar->buttons().empty());
    EXPECT_FALSE(ig->eventBar->isTuppesDisplayed(0));

    click(loot->collectButton);
    EXPECT_FALSE(loot->isOpen());
    EXPECT_TRUE(live(loot->chestListParent).empty());
    EXPECT_TRUE(hud->newItemsIndicator->activeSelf());
    // The checks that follow depend on the server's answer, which arrives later than the click.
    ASSERT_TRUE(waitForAnswers("collectTuppes", 1));
    EXPECT_EQ(bodies("collectTuppes"), (std::vector<json>{{{"Item1", 0}}}));
    // The answer replaced my chests with the server's (which counts the collected ones once).
    EXPECT_EQ(me().chests, (std::vector<int32_t>{2, 0, 1}));
    // The answer does not bring the button back, because the collected loot is gone from the
    // server's record too.
    EXPECT_TRUE(ig->eventBar->buttons().empty());
}

// The resend button closes the window and sends the same explorer off again: Item1 is the ruin it
// came from, Item2 its id.
TEST_F(LootAndRuins, ResendingSendsTheExplorerBackToItsRuin) {
    useExplorers({explorer(0, -1'000, {1, 0, 0})});
    loot->showTuppesLoot(0);
    click(loot->restartButton);
    EXPECT_FALSE(loot->isOpen());
    // Waits for the request to arrive and not for its answer, since its content is what counts
    // here.
    ASSERT_TRUE(servers->worldServer().waitForRequests("sendTuppes", 1, std::chrono::seconds(5)));
    EXPECT_EQ(bodies("sendTuppes"), (std::vector<json>{{{"Item1", NEAR_RUIN}, {"Item2", 0}}}));
}

TEST_F(LootAndRuins, EachPirateLootButtonShowsTheOldestRemainingBase) {
    useExplorers({}, 2, {1, 2});
    ig->eventBar->resetEventQueue();
    ASSERT_EQ(ig->eventBar->buttons(),
              (std::vector<Button>{{Kind::PIRATEBASE_LOOTED, 1}, {Kind::PIRATEBASE_LOOTED, 2}}));
    // Tapped in reverse order: each shows the oldest entry.
    click(ig->eventBar->findButton({Kind::PIRATEBASE_LOOTED, 2}));
    ASSERT_TRUE(loot->isOpen());
    // The button of base 2 was tapped, yet base 1 is shown: a tap takes the first entry of the
    // record, whichever base the button names.
    EXPECT_EQ(text(loot->pirateBaseDifficulty), "piratebaseland1 piratebase-difficulty1");
    EXPECT_EQ(chestCounts(), (std::vector<std::string>{"2", "1"}));
    EXPECT_TRUE(tutorial->pirateLootWindowOpened);
    loot->btn_close();  // the close control
    click(ig->eventBar->findButton({Kind::PIRATEBASE_LOOTED, 1}));
    EXPECT_EQ(text(loot->pirateBaseDifficulty), "piratebaseland2 piratebase-difficulty2");
    EXPECT_EQ(chestCounts(), (std::vector<std::string>{"2", "1", "1"}));
    // Each opening removed one entry, so two taps empty the list and the bar.
    EXPECT_TRUE(me().lootedPirateBases.empty());
    EXPECT_TRUE(ig->eventBar->buttons().empty());
    EXPECT_TRUE(servers->worldServer().waitForRequests("collectPirateLoot", 2, std::chrono::seconds(5)));
    EXPECT_EQ(me().chests, (std::vector<int32_t>{0, 0, 0}));  // until the next record from the world
}

// Covers an empty list and a base index that the rules do not know. In both cases one report is
// written and the window stays closed.
TEST_F(LootAndRuins, PirateLootWithoutABaseOrWithAnUnknownOneShowsNothing) {
    for (const std::vector<int>& bases : {std::vector<int>{}, std::vector<int>{9}}) {
        SCOPED_TRACE(bases.size());
        useExplorers({}, 2, bases);
        const size_t before = reportsContaining("loot window");
        loot->showPirateLoot();
        settle();  // shows nothing opens nor is sent: it would come within this
        EXPECT_FALSE(loot->isOpen());
        EXPECT_EQ(reportsContaining("loot window"), before + 1);
        // The unknown base stays in the record; it is not used up by the failed attempt.
        EXPECT_EQ(me().lootedPirateBases.size(), bases.size());
    }
}

// ---- event bar and the tutorial

struct RefusingTutorial final : MenuStackTutorial {
    // Refuses every overlay menu and counts how often the player is told so.
    bool isOverlayMenuAllowed(const OverlayMenu&) const override { return false; }
    void showTutorialBlockedFeatureWarning() override { ++warnings; }
    int warnings = 0;
};

TEST_F(LootAndRuins, ATutorialThatRefusesTheLootWindowKeepsTheExplorerButton) {
    useExplorers({explorer(0, -1'000, {1, 0, 0})});
    ig->eventBar->resetEventQueue();
    RefusingTutorial tutorial;
    // The tutorial is a local object, so it is taken out again below before it goes out of scope
    // and before the tear-down closes the menus.
    OverlayMenuServices::setTutorial(&tutorial, ig->lifeToken());
    click(ig->eventBar->findButton({Kind::TUPPES_RETURNED, 0}));
    eng->step(0);
    OverlayMenuServices::setTutorial(nullptr, {});
    EXPECT_EQ(tutorial.warnings, 1);
    EXPECT_FALSE(loot->isOpen());
    // A refused window must not cost the player the loot: the button, its displayed state and the
    // chests in the record are all still there.
    EXPECT_EQ(ig->eventBar->buttons(), (std::vector<Button>{{Kind::TUPPES_RETURNED, 0}}));
    EXPECT_TRUE(ig->eventBar->isTuppesDisplayed(0));
    EXPECT_TRUE(me().tuppi[0].chestLoot);
}

TEST_F(LootAndRuins, InvitationAndRatingButtonsOnTheClock) {
    // The process id in the folder name keeps test runs at the same time from sharing their
    // settings.
    const auto home =
        std::filesystem::temp_directory_path() / ("event-bar-test-" + std::to_string(::getpid()));
    // The path has to be set before DiskUtils::init, so that the settings written below land in
    // the temporary folder.
    eng->app().persistentDataPath = home.string();
    DiskUtils::init();
    useExplorers({});
    ig->friendInviteMenu = closedMenu<InviteFriendsMenu>("InviteFriendsMenu");
    ig->rateUsMenu = closedMenu<RateUsMenu>("RateUsMenu");
    constexpr int64_t MINUTE = 60'000, HOUR = 60 * MINUTE, DAY = 24 * HOUR;
    struct Case {
        const char* name;
        int64_t accountAge;
        int32_t invitations;
        int64_t lastInvite, lastRating;  // ago; -1 never
        int32_t kills;
        bool ratingDone;
        std::vector<Button> want;
    };
    const Button invite{Kind::INVITE_FRIEND, 0}, rate{Kind::RATE_US, 0};
    // The cases sit on both sides of the limits: an account age of one hour, five invitations,
    // five days since the last invitation, one day since the last rating. The rating cases use a
    // 30 minute old account, too young for an invitation, and the invitation cases have no kills,
    // so the two buttons do not mix.
    const Case cases[] = {
        {"59 minutes old", 59 * MINUTE, 0, -1, -1, 0, false, {}},
        {"61 minutes old, 4 invitations", 61 * MINUTE, 4, -1, -1, 0, false, {invite}},
        {"5 invitations", 30 * DAY, 5, -1, -1, 0, false, {}},
        {"invitation shown 4 days ago", 30 * DAY, 0, 4 * DAY, -1, 0, false, {}},
        {"invitation shown 5 days and a minute ago", 30 * DAY, 0, 5 * DAY + MINUTE, -1, 0, false, {invite}},
        {"one kill", 30 * MINUTE, 0, -1, -1, 1, false, {rate}},
        {"one kill, rated 23 hours ago", 30 * MINUTE, 0, -1, 23 * HOUR, 1, false, {}},
        {"one kill, rating done", 30 * MINUTE, 0, -1, -1, 1, true, {}},
    };
    const int64_t now = eng->nowMs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalMeManager::GlobalMe account;
        account.registeredAt = now - c.accountAge;
        account.inviteAmount = c.invitations;
        account.storeRatingDone = c.ratingDone;
        g->globalMeManager->setGlobalMe(account);
        // -1 is stored as 0, a time so far back that the waiting period has long passed.
        SettingsManager::writeGlobalDiskSetting(EventBar::LAST_FRIEND_INVITE_KEY,
                                                c.lastInvite < 0 ? 0 : now - c.lastInvite);
        SettingsManager::writeGlobalDiskSetting(EventBar::LAST_RATE_US_KEY,
                                                c.lastRating < 0 ? 0 : now - c.lastRating);
        me().statistic.totalUnitsKilled = c.kills;
        // The bar reads the account, the settings and the kills during the rebuild, so this comes
        // after all of them are set.
        ig->eventBar->resetEventQueue();
        EXPECT_EQ(ig->eventBar->buttons(), c.want);
    }

    // Tapped, each opens its menu and waits its time again: the rating a day, the invitation 5 days.
    GlobalMeManager::GlobalMe account;
    // The one kill of the last case is still in the record, which is why the rating button is
    // expected here as well.
    account.registeredAt = now - 30 * DAY;
    g->globalMeManager->setGlobalMe(account);
    SettingsManager::writeGlobalDiskSetting(EventBar::LAST_FRIEND_INVITE_KEY, 0);
    SettingsManager::writeGlobalDiskSetting(EventBar::LAST_RATE_US_KEY, 0);
    ig->eventBar->resetEventQueue();
    ASSERT_EQ(ig->eventBar->buttons(), (std::vector<Button>{invite, rate}));
    click(ig->eventBar->findButton(invite));
    EXPECT_TRUE(ig->friendInviteMenu->isOpen());
    click(ig->eventBar->findButton(rate));
    EXPECT_TRUE(ig->rateUsMenu->isOpen());
    EXPECT_FALSE(ig->friendInviteMenu->isOpen());  // not stacked
    EXPECT_TRUE(ig->eventBar->buttons().empty());
    // The tap stored the current time, and the waiting period runs from there.
    EXPECT_EQ(SettingsManager::readGlobalDiskSettingAs<int64_t>(EventBar::LAST_RATE_US_KEY), now);
    // One day and a millisecond later the rating is due again, while the invitation still has
    // almost four days to wait.
    stepMs(DAY + 1);
    ig->eventBar->resetEventQueue();
    EXPECT_EQ(ig->eventBar->buttons(), (std::vector<Button>{rate}));
}

// ---- ruin panel

TEST_F(LootAndRuins, TheWoodenChestsLootOfThePresetLeavesOutTheHiddenEntry) {
    useExplorers({explorer(0, 0, nullptr)});
    ruins->open(ruin(NEAR_RUIN));
    ASSERT_TRUE(ruins->isOpen());
    // A row reads "minimum chance". Three entries are shown, followed by the closing row for
    // items.
    EXPECT_EQ(lootRows(), (std::vector<std::string>{"100+ 80%", "200+ 50%", "1+ 60%", "items"}));
    EXPECT_EQ(text(ruins->presetName), "ruinepresetname0");
    EXPECT_TRUE(ruins->lootViewParent->activeSelf());
    EXPECT_FALSE(ruins->tuppesSelectParent->activeSelf());
    EXPECT_TRUE(ruins->canStart->activeSelf());
    EXPECT_FALSE(ruins->cannotStart->activeSelf());
    EXPECT_FALSE(ruins->ruinTooFarAwayLA->gameObject().activeSelf());
    // The panel floats above the ruin's hex, so its position follows from the coordinates and the
    // fixed panel height.
    const engine::Vector3 at = ruins->gameObject().transform().position();
    const engine::Vector3 want = Utils::coordToVec(*Int2D::tryParse(NEAR_RUIN), RuinenMenu::PANEL_HEIGHT);
    EXPECT_FLOAT_EQ(at.x, want.x);
    EXPECT_FLOAT_EQ(at.y, want.y);
    EXPECT_FLOAT_EQ(at.z, want.z);

    // Chances round half to even.
    config["ruinenpresets"][0]["chests"][0]["resourceContent"][0]["chance"] = 0.125;
    config["ruinenpresets"][0]["chests"][0]["resourceContent"][1]["chance"] = 0.25;
    std::string error;
    // The edited configuration takes effect once the rules are initialised from it. 0.125 has an
    // exact binary form, so 12.5 % is a true half and rounds to the even 12, not to 13.
    ASSERT_TRUE(ConfigManager::initWorldConfig(config, 1, &error)) << error;
    ruins->open(ruin(NEAR_RUIN));
    EXPECT_EQ(lootRows(), (std::vector<std::string>{"100+ 12%", "200+ 25%", "1+ 60%", "items"}));
}

TEST_F(LootAndRuins, AnUnknownPresetOpensAnEmptyPanel) {
    useExplorers({});
    // Preset 40 is not in the rules. The panel opens all the same, without even the closing item
    // row.
    ruins->open(ruin(NEAR_RUIN, 40));
    EXPECT_TRUE(ruins->isOpen());
    EXPECT_TRUE(lootRows().empty());
    // The report may arrive after the call returns, so the test waits for it before checking that
    // there is exactly one.
    EXPECT_TRUE(
        waitFor("the report of the unknown preset", [&] { return reportsContaining("ruin preset 40") > 0; }));
    EXPECT_EQ(reportsContaining("ruin preset 40"), 1u);
}

TEST_F(LootAndRuins, TheStartAreaFollowsReachAndTheExplorerAlreadyOnItsWay) {
    struct Case {
        const char* name;
        std::string ruin;
        std::string busyRuin;
        bool tooFar, canStart, cannotStart;
    };
    // One of three areas shows at a time. Being too far away hides both the start area and the
    // notice about the explorer on its way.
    const Case cases[] = {
        {"free and near", NEAR_RUIN, "30-30", false, true, false},
        {"an explorer on its way there", NEAR_RUIN, NEAR_RUIN, false, false, true},
        {"beyond reach of every city", FAR_RUIN, "30-30", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Explorer 0 is at home in each case, so the outcome depends on the ruin and on where
        // explorer 1 is heading.
        useExplorers({explorer(0, 0, nullptr), explorer(1, 60'000, {1, 0, 0}, c.busyRuin)});
        ruins->open(ruin(c.ruin));
        EXPECT_EQ(ruins->ruinTooFarAwayLA->gameObject().activeSelf(), c.tooFar);
        EXPECT_EQ(ruins->canStart->activeSelf(), c.canStart);
        EXPECT_EQ(ruins->cannotStart->activeSelf(), c.cannotStart);
        if (c.cannotStart) {
            // The notice names the explorer that is travelling there, not the free one.
            EXPECT_EQ(ruins->alreadyInUseTuppes->getTuppesId(), 1);
        }
    }
}

TEST_F(LootAndRuins, ExplorersAtHomeComeFirstTheHighestSelected) {
    useExplorers({explorer(0, 0, nullptr), explorer(1, 60'000, {1, 0, 0}, "30-30"), explorer(2, 0, nullptr)});
    ruins->open(ruin(NEAR_RUIN));
    ruins->onStartClicked();
    eng->step(0);
    // Those at home are listed first, the higher id before the lower, and the travelling explorer
    // 1 comes last.
    EXPECT_EQ(cardIds(), (std::vector<int32_t>{2, 0, 1}));
    auto* selected = ruins->tuppesListParent->getSelected<TuppesElement>();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->getTuppesId(), 2);
    EXPECT_TRUE(ruins->sendTuppesButton->button()->interactable);
    // The route takes an hour, 3,600,000 ms, which is also the full length of the bar checked
    // below.
    EXPECT_EQ(text(ruins->selectedRouteTimeText), Utils::formatTime(3'600'000));
    EXPECT_EQ(text(ruins->selectedRouteFactorText), "x1 chests");
    EXPECT_FALSE(ruins->noTuppesResearchedHint->gameObject().activeSelf());

    // The travelling explorer's card runs its clock; selected, it cannot be sent.
    auto* away = live(&ruins->tuppesListParent->gameObject()).back()->getComponent<TuppesElement>();
    EXPECT_TRUE(away->isOrWasOnMission());
    EXPECT_FALSE(away->isCollectable());
    stepMs(30'000);
    // It had 60 s to go and 30 s have passed, so 30 s of the hour remain: 1 - 30,000 / 3,600,000
    // is about 0.992.
    EXPECT_FLOAT_EQ(away->timeleftSlider->value(), 1.0f - 30'000.0f / 3'600'000.0f);
    ruins->tuppesListParent->selectThis(away);
    EXPECT_FALSE(ruins->sendTuppesButton->button()->interactable);

    // Back to the explorer at home, since sending is off while a travelling one is selected.
    ruins->tuppesListParent->selectThis(selected);
    click(ruins->sendTuppesButton);
    EXPECT_FALSE(ruins->isOpen());
    ASSERT_TRUE(servers->worldServer().waitForRequests("sendTuppes", 1, std::chrono::seconds(5)));
    EXPECT_EQ(bodies("sendTuppes"), (std::vector<json>{{{"Item1", NEAR_RUIN}, {"Item2", 2}}}));
}

TEST_F(LootAndRuins, WithoutUnlockedExplorersTheListIsEmptyAndSendingOff) {
    // A research level of -1 unlocks nobody, so the two explorers in the record do not appear.
    useExplorers({explorer(0, 0, nullptr), explorer(1, 0, nullptr)}, -1);
    // The list is already filled when the panel opens; the start button is not needed for these
    // checks.
    ruins->open(ruin(NEAR_RUIN));
    EXPECT_TRUE(cardIds().empty());
    EXPECT_TRUE(ruins->noTuppesResearchedHint->gameObject().activeSelf());
    EXPECT_FALSE(ruins->sendTuppesButton->button()->interactable);
}

TEST_F(LootAndRuins, SelectingAReturnedExplorerOpensItsLoot) {
    useExplorers({explorer(0, -1'000, {0, 2, 0}), explorer(1, 60'000, {1, 0, 0}, "30-30")});
    ruins->open(ruin(NEAR_RUIN));
    ruins->onStartClicked();
    eng->step(0);
    // The returned explorer comes before the travelling one, so its card is the first.
    auto* back = live(&ruins->tuppesListParent->gameObject()).front()->getComponent<TuppesElement>();
    ASSERT_EQ(back->getTuppesId(), 0);
    EXPECT_TRUE(back->isCollectable());
    EXPECT_EQ(text(back->timeleft), "finished!");
    // Selecting a card normally chooses who to send. For a returned explorer with loot it opens
    // the loot window instead, and sending stays off.
    ruins->tuppesListParent->selectThis(back);
    EXPECT_TRUE(loot->isOpen());
    EXPECT_EQ(chestCounts(), (std::vector<std::string>{"2"}));
    EXPECT_FALSE(ruins->sendTuppesButton->button()->interactable);
}

TEST_F(LootAndRuins, AnExplorerCardsBonusLevelAndBar) {
    struct Case {
        int level;
        std::string bonus, lvl;
        float bar;
    };
    // Level 2 multiplies by 1.2; level 7 is outside the rules: no bonus and a full bar.
    const Case cases[] = {{2, "+20% loot", "Lvl. 3", 0.5f}, {7, "+0% loot", "Lvl. 8", 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        useExplorers({explorer(0, 5'400'000, {1, 0, 0}, "30-30", c.level)});
        // Borrows the panel's own card and fills it directly, without opening a ruin.
        TuppesElement* card = ruins->alreadyInUseTuppes;
        card->setInfo(0);
        EXPECT_EQ(text(card->bonus), c.bonus);
        EXPECT_EQ(text(card->lvl), c.lvl);
        EXPECT_EQ(text(card->timeleft), Utils::formatTime(5'400'000));
        EXPECT_FLOAT_EQ(card->timeleftSlider->value(), c.bar);
        EXPECT_TRUE(card->onlyOnExpedition->activeSelf());
        EXPECT_FALSE(card->onlyReady->activeSelf());
    }
}

}  // namespace
