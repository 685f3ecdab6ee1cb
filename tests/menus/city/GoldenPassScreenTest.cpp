/*
 * Checks the golden pass screen as the player sees it: claim buttons, locked marks, sliders, texts
 * and the requests that a claim sends. The tests set the pass values and the account, then call
 * rebuild to create the row elements and open to show them, and read the widgets by child number.
 * The paid row has one element more than there are levels; the last one stands for the endless
 * reward beyond the final level. The static mark and its widget on the screen have to agree.
 */
#include "menus/city/GoldenPassMenu.h"

#include "ShopFixture.h"

#include <gtest/gtest.h>

#include "core/ui/SmartText.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"

namespace {

// Milliseconds, to match the engine's clock.
constexpr int64_t DAY = 86'400'000;
using M = GoldenPassMenu;

// The fixture's pass rules: 10 levels of 100 points, level 7 without a free reward, resource rewards
// multiplied by 2 per pass multiplier; level 0 gives 200 GOLD free and 20 DIAMOND paid.
class GoldenPassScreenTest : public ShopFixture {
protected:
    void SetUp() override {
        ShopFixture::SetUp();
        menu = ig->goldenPassMenu;
    }
    // Fills the pass tuple in its fixed order: multiplier, last free level claimed, points, last
    // paid level claimed, and the round in which the season ends. The paid pass itself belongs to
    // the account, not to the tuple.
    void setPass(int32_t multiplier, int32_t lastFree, int32_t points, int32_t lastPaid, bool active) {
        me().pass = {multiplier, lastFree, points, lastPaid, 30};
        setAccount({{"goldenPassUntil", active ? eng->nowMs() + DAY : 0}});
    }
    // A null element or a child number out of range gives false, so a missing widget reads as
    // hidden. The text helper below has no such check and needs an existing child.
    static bool on(engine::GameObject* element, int32_t child) {
        return element && child < element->childCount() && element->child(child)->activeSelf();
    }
    static std::string text(engine::GameObject* element, int32_t child) {
        return element->child(child)->getComponent<engine::RichText>()->text;
    }
    // Level indices whose element shows that child.
    std::vector<int32_t> showing(const std::vector<engine::GameObject*>& row, int32_t child,
                                 size_t count) const {
        std::vector<int32_t> out;
        for (size_t k = 0; k < count && k < row.size(); ++k)
            if (on(row[k], child)) out.push_back(static_cast<int32_t>(k));
        return out;
    }

    GoldenPassMenu* menu = nullptr;
};

TEST_F(GoldenPassScreenTest, ClaimButtonsLockedMarksAndTheMark) {
    struct Case {
        const char* name;
        int32_t lastFree, points, lastPaid;
        bool active;
        std::vector<int32_t> freeButtons, paidButtons;
        size_t lockedPaid;
        bool endlessButton, endlessLocked;
        const char* endlessCount;
        bool mark;
    };
    // At 100 points per level, 350 points reach levels 0 to 2 and 900 reach levels 0 to 8. 1300
    // points are worth 13 levels, three more than the 10 there are, and those three are endless
    // rewards. They are counted on in the last paid level: 9 means none taken, 12 means 12 - 9 = 3
    // taken. Without the paid pass the endless reward stays locked and does not raise the mark.
    const Case cases[] = {
        {"no pass, 3 levels reached", -1, 350, -1, false, {0, 1, 2}, {}, 10, false, true, "0", true},
        {"pass, 3 levels reached", -1, 350, -1, true, {0, 1, 2}, {0, 1, 2}, 0, false, false, "0", true},
        {"pass, all reached claimed", 2, 350, 2, true, {}, {}, 0, false, false, "0", false},
        {"level 7 has no free reward", 6, 900, -1, false, {8}, {}, 10, false, true, "0", true},
        {"beyond the last level", 9, 1300, 9, true, {}, {}, 0, true, false, "0", true},
        {"endless rewards taken", 12, 1300, 12, true, {}, {}, 0, false, false, "3", false},
        {"no pass, beyond the last level", 9, 1300, 9, false, {}, {}, 0, false, true, "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPass(1, c.lastFree, c.points, c.lastPaid, c.active);
        // The rows are built again for each case, because the pass and the account have changed
        // since the last one.
        menu->rebuild();
        menu->open(false);
        menu->redisplay();
        // Ten levels and the endless reward. This is an ASSERT because the lines below index
        // element 10 directly.
        ASSERT_EQ(menu->payElements().size(), 11u);
        EXPECT_EQ(showing(menu->freeElements(), M::CLAIM_BUTTON, 10), c.freeButtons);
        EXPECT_EQ(showing(menu->payElements(), M::CLAIM_BUTTON, 10), c.paidButtons);
        EXPECT_EQ(showing(menu->payElements(), M::LOCKED_MARK, 10).size(), c.lockedPaid);
        EXPECT_EQ(on(menu->payElements()[10], M::CLAIM_BUTTON), c.endlessButton);
        EXPECT_EQ(on(menu->payElements()[10], M::LOCKED_MARK), c.endlessLocked);
        EXPECT_EQ(menu->infiniteCheckPointCounterText->label()->text, c.endlessCount);
        EXPECT_EQ(M::lootAvailableIndicatorShown, c.mark);
        EXPECT_EQ(menu->lootClaimableIndicator->activeSelf(), c.mark);
        EXPECT_EQ(menu->buyPassButton->activeSelf(), !c.active);
        menu->close();
    }
}

TEST_F(GoldenPassScreenTest, PointsLevelAndSliders) {
    setPass(1, -1, 350, -1, false);
    menu->rebuild();
    menu->open(false);
    // 350 points are three full levels and 50 points into the fourth, and the text counts levels
    // from 1.
    EXPECT_EQ(menu->nextPassLevel->label()->text, "4");
    EXPECT_EQ(menu->currentPoints->label()->text, "50/100");
    EXPECT_FLOAT_EQ(menu->currentPointsSlider->value(), 0.5f);
    // The track runs between the checkpoints: the last reached level has index 2, and 10 levels
    // have 9 gaps.
    EXPECT_FLOAT_EQ(menu->currentLevelSlider->value(), 2.0f / 9.0f);
    EXPECT_EQ(menu->seasonEndingTimer->label()->text, "29 turns") << "season ends in round 30, now round 1";
    // Reached checkpoints 0 to 2.
    EXPECT_EQ(menu->checkpoints().size(), 11u);
    EXPECT_EQ(menu->checkpoints()[2]->getComponent<engine::Image>()->spriteName, menu->checkpointReachedIcon);
    EXPECT_EQ(menu->checkpoints()[3]->getComponent<engine::Image>()->spriteName,
              menu->checkpointNotReachedIcon);
}

TEST_F(GoldenPassScreenTest, FinishedActionsRedisplayOnlyTheShownScreen) {
    setPass(1, -1, 90, -1, false);
    menu->rebuild();
    menu->open(false);
    menu->close();
    GoldenPassMenu::pointQuestDone(GoldenPassMenu::GoldenPassActionType::BUILDING_UPGRADE_FINISHED);
    // The points themselves have grown to 100, but the text keeps its old value until the screen
    // is shown again.
    EXPECT_EQ(menu->currentPoints->label()->text, "90/100") << "closed: only the mark";
    EXPECT_TRUE(menu->lootClaimableIndicator->activeSelf());
    menu->open(false);
    GoldenPassMenu::pointQuestDone(GoldenPassMenu::GoldenPassActionType::BUILDING_UPGRADE_FINISHED);
    // 100 points plus 10 more are one full level and 10 points towards level 2.
    EXPECT_EQ(menu->currentPoints->label()->text, "10/100");
    EXPECT_EQ(menu->nextPassLevel->label()->text, "2");
}

TEST_F(GoldenPassScreenTest, NoPointsPerLevelReachesNothingAndOneLevelHasNoTrack) {
    // Dividing by the points per level must be avoided here; the expected display is level 1 with
    // 0/0 and no claim button, even with 350 points and the paid pass.
    ConfigManager::editTables([](ConfigManager::Tables& t) { t.goldenPassLootConfig.pointsPerLevel = 0; });
    setPass(1, -1, 350, -1, true);
    menu->rebuild();
    menu->open(false);
    EXPECT_EQ(menu->nextPassLevel->label()->text, "1");
    EXPECT_EQ(menu->currentPoints->label()->text, "0/0");
    EXPECT_EQ(showing(menu->payElements(), M::CLAIM_BUTTON, 11), std::vector<int32_t>{});
    EXPECT_FALSE(M::lootAvailableIndicatorShown);
    menu->close();

    ConfigManager::editTables([](ConfigManager::Tables& t) {
        t.goldenPassLootConfig.pointsPerLevel = 100;
        // A single level has no gaps between checkpoints, so the slider position cannot be
        // computed as index over gaps and has to be 0.
        t.goldenPassLootConfig.levelList.resize(1);
    });
    setPass(1, -1, 350, -1, true);
    menu->rebuild();
    menu->open(false);
    EXPECT_EQ(menu->currentLevelSlider->value(), 0.0f);
}

TEST_F(GoldenPassScreenTest, RewardAmountsByThePassMultiplier) {
    struct Case {
        int32_t multiplier;
        const char* freeGold;
        const char* paidDiamonds;
    };
    // Gold is 200 * 2 * multiplier, so 3 gives 1200 and 1 gives 400. A multiplier of 0 leaves the
    // base amount of 200 instead of wiping it out, and diamonds are not multiplied at all.
    const Case cases[] = {{3, "1200", "20"}, {1, "400", "20"}, {0, "200", "20"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.multiplier);
        setPass(c.multiplier, -1, 0, -1, false);
        menu->rebuild();
        EXPECT_EQ(text(menu->freeElements()[0], M::AMOUNT_TEXT), c.freeGold);
        EXPECT_EQ(text(menu->payElements()[0], M::AMOUNT_TEXT), c.paidDiamonds);
    }
    // The endless reward is a chest: holder shown, no amount.
    EXPECT_TRUE(on(menu->payElements()[10], M::CHEST_HOLDER));
    EXPECT_FALSE(on(menu->payElements()[10], M::AMOUNT_TEXT));
}

TEST_F(GoldenPassScreenTest, ClaimsSendTheLevelOrMinusOne) {
    nlohmann::json record = myRecord(eng->nowMs());
    // Item1 to Item5 are the fields of the pass tuple in order. 1300 points with paid level 9
    // claimed leave the endless reward open, while no free level has been claimed.
    record["pass"] = {{"Item1", 1}, {"Item2", -1}, {"Item3", 1300}, {"Item4", 9}, {"Item5", 30}};
    useRecord(record);
    setAccount({{"goldenPassUntil", eng->nowMs() + DAY}});
    routes->setSettings(
        testserver::ActionRoutes::Settings{[] { return ActionFixtureClock::now(); }, false, true});
    menu->rebuild();
    menu->open(false);
    ASSERT_TRUE(on(menu->freeElements()[2], M::CLAIM_BUTTON));
    menu->freeElements()[2]->child(M::CLAIM_BUTTON)->getComponent<engine::Button>()->click();
    ASSERT_TRUE(waitForAnswers("claimPassLevel", 1));
    // Checked after the first answer has come in, and with the button looked up afresh, since the
    // answer may change what the rows show.
    ASSERT_TRUE(on(menu->payElements()[10], M::CLAIM_BUTTON));
    menu->payElements()[10]->child(M::CLAIM_BUTTON)->getComponent<engine::Button>()->click();
    ASSERT_TRUE(waitForAnswers("claimPassLevel", 2));
    // A normal level is sent as its index; the endless reward has no level of its own and is sent
    // as -1.
    EXPECT_EQ(bodies("claimPassLevel"), (std::vector<nlohmann::json>{{{"Item1", 2}}, {{"Item1", -1}}}));
}

}  // namespace
