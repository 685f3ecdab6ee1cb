/*
 * Drives the flag chest window through its stages and checks what it shows at each one. The tests
 * hand it a list of chests and then advance it by hand: a tap sets the chest bouncing, the
 * animator event starts the flags showing, engine steps bring them out, and a further tap moves to
 * the next chest or closes the window. The fixture builds a window of its own, while the purchase
 * test watches the one held by the in-game object, which a store answer opens.
 */
#include "menus/city/FlagPackOpeningWindow.h"

#include "ShopFixture.h"

#include <gtest/gtest.h>

#include "core/ui/SmartText.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"

namespace {

using Type = PlayerFlagType;
using Chest = FlagPackOpeningWindow::Chest;

class FlagPackOpeningWindowTest : public ShopFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the window is built in the engine it provides.
        ShopFixture::SetUp();
        // Chest tiers 0 to 4, three flag places.
        window = FlagPackOpeningWindow::build(*eng->createObject("WindowCanvas"), 3, 5);
        eng->step(0);
    }
    // Reads the waiting chests per tier from the widgets. A hidden counter gives 0 without its
    // label being parsed, since std::stoi throws on text that holds no number.
    std::vector<int32_t> counters() const {
        std::vector<int32_t> out;
        for (size_t t = 0; t < window->nextChestsPerTierParents.size(); ++t)
            out.push_back(window->nextChestsPerTierParents[t]->activeSelf()
                              ? std::stoi(window->nextChestsPerTierCounts[t]->label()->text)
                              : 0);
        return out;
    }
    // Tap, the chest opens, all flags shown.
    void revealAll() {
        window->onTap();
        window->flagChestAnimator->fireEvent(FlagPackOpeningWindow::CHEST_OPENED_EVENT);
        // Five steps for at most three flags bring the window to FINISHED, the stage in which a
        // tap moves on.
        for (int i = 0; i < 5; ++i) eng->step(FlagPackOpeningWindow::REVEAL_STEP_SECONDS);
    }
    static Chest chest(int32_t tier) {
        // Flag tiers 0, 2 and 3 give effect tiers 0, 1 and 1; the tap test relies on this when it
        // picks effect children.
        return {tier, {{Type::GOLDFLAG, 0}, {Type::FOODFLAG, 2}, {Type::SCIENCEFLAG, 3}}};
    }

    FlagPackOpeningWindow* window = nullptr;
};

TEST_F(FlagPackOpeningWindowTest, CountsTheChestsStillWaiting) {
    window->openFlagChests({chest(2), chest(2), chest(4)});
    ASSERT_TRUE(window->isOpen());
    // The chest on display is not counted: of two tier 2 chests and one of tier 4, one of each
    // still waits.
    EXPECT_EQ(counters(), (std::vector<int32_t>{0, 0, 1, 0, 1}));
    revealAll();
    // With all flags out, this tap takes up the second tier 2 chest, so that counter drops to 0
    // and the window is READY again.
    window->onTap();
    EXPECT_EQ(counters(), (std::vector<int32_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(window->stage, FlagPackOpeningWindow::AnimationStage::READY);
}

TEST_F(FlagPackOpeningWindowTest, TapsWhileTheAnimationsRunDoNothing) {
    window->openFlagChests({chest(0), chest(1)});
    window->onTap();
    EXPECT_EQ(window->stage, FlagPackOpeningWindow::AnimationStage::CHESTBOUNCING);
    window->onTap();
    EXPECT_EQ(window->stage, FlagPackOpeningWindow::AnimationStage::CHESTBOUNCING);
    window->flagChestAnimator->fireEvent(FlagPackOpeningWindow::CHEST_OPENED_EVENT);
    EXPECT_EQ(window->stage, FlagPackOpeningWindow::AnimationStage::FLAGSSHOWING);
    eng->step(FlagPackOpeningWindow::REVEAL_STEP_SECONDS);
    window->onTap();
    EXPECT_EQ(window->stage, FlagPackOpeningWindow::AnimationStage::FLAGSSHOWING);
    // The list still holds both chests, so the early tap has not dropped the one being opened.
    EXPECT_EQ(window->chests().size(), 2u);
    // The first flag is out, the others still wait.
    EXPECT_TRUE(window->effectParents[0]->child(0)->activeSelf());
    // The child number is the effect tier: flag tier 0 uses child 0 in the first place, flag tier
    // 2 uses child 1 in the second.
    EXPECT_FALSE(window->effectParents[1]->child(1)->activeSelf());
}

TEST_F(FlagPackOpeningWindowTest, EffectTierAndColourByFlagTier) {
    // The effect tier is the flag tier halved, rounded down and capped at 4: tier 7 gives 3, and
    // tier 12 gives 4 instead of 6.
    const std::pair<int32_t, int32_t> tiers[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2},
                                                 {5, 2}, {6, 3}, {7, 3}, {8, 4}, {12, 4}};
    for (const auto& [tier, effect] : tiers)
        EXPECT_EQ(FlagPackOpeningWindow::getEffectTier(tier), effect) << tier;
    window->openFlagChests({{0, {{Type::GOLDFLAG, 8}, {Type::GOLDFLAG, 1}, {Type::GOLDFLAG, 0}}}});
    engine::GameObject* place = window->objectsSpawnParents[0]->parent();
    // Flag tier 8 has effect tier 4, which picks both the colour of the name and the active child
    // of the flag.
    EXPECT_EQ(place->child(1)->getComponent<engine::RichText>()->color, g->uiStorage->lootTierColors[4]);
    engine::GameObject* flag =
        window->objectsSpawnParents[0]->child(window->objectsSpawnParents[0]->childCount() - 1);
    EXPECT_TRUE(flag->child(4)->activeSelf());
    EXPECT_FALSE(flag->child(0)->activeSelf());
}

TEST_F(FlagPackOpeningWindowTest, NamesAndBonusOfEachFlag) {
    window->openFlagChests({chest(0)});
    engine::GameObject* place = window->objectsSpawnParents[1]->parent();
    EXPECT_EQ(place->child(1)->getComponent<engine::RichText>()->text, "flagtier2");
    // The fixture's flag tier 2 gives a factor of 1.3.
    EXPECT_EQ(place->child(2)->getComponent<engine::RichText>()->text, "+30% FOODFLAG_desc");
}

TEST_F(FlagPackOpeningWindowTest, EmptyListsShortChestsAndUnknownPictures) {
    window->openFlagChests({});
    EXPECT_FALSE(window->isOpen()) << "nothing to show";

    // Missing pictures are reported and leave the sprite name empty, but the window still opens.
    // The count is compared with its earlier value, as the fixture may have reported something
    // before.
    const size_t before = reports().size();
    // Chest tier 9 and flag tier 7 have no picture; the chest holds two flags for three places.
    window->openFlagChests({{9, {{Type::GOLDFLAG, 7}, {Type::FOODFLAG, 1}}}});
    ASSERT_TRUE(window->isOpen());
    eng->step(0);
    EXPECT_EQ(window->flagChestImage->spriteName, "");
    engine::GameObject* flag = window->objectsSpawnParents[0]->child(0);
    EXPECT_EQ(flag->child(5)->getComponent<engine::Image>()->spriteName, "");
    EXPECT_EQ(window->objectsSpawnParents[2]->childCount(), 0);
    EXPECT_EQ(window->objectsSpawnParents[2]->parent()->child(1)->getComponent<engine::RichText>()->text, "");
    EXPECT_GE(reports().size(), before + 2);

    // The third place has no flag, yet the reveal must still reach FINISHED, or the window could
    // not be closed by a tap.
    revealAll();
    EXPECT_EQ(window->stage, FlagPackOpeningWindow::AnimationStage::FINISHED);
    EXPECT_FALSE(window->effectParents[2]->child(0)->activeSelf());
    window->onTap();
    EXPECT_FALSE(window->isOpen());
}

TEST_F(FlagPackOpeningWindowTest, AStorePurchaseWithFlagChestsOpensItInGameOnly) {
    // The nested list is one chest of tier 3 with three pairs of flag type number and tier; types
    // 4, 0 and 6 arrive as GOLDFLAG, BASERESOURCEFLAG and BUILDINGSPEEDFLAG.
    shopRoutes->addProduct({"flag_chest_pack", 0, 0, false, false, {{3, {{4, 1}, {0, 2}, {6, 0}}}}, 0, 0, "", 0});
    shopRoutes->addProduct({"gems_t1", 500, 0, false, false, {}, 0, 0, "", 0});
    g->iapManager->startPurchasingProcess("flag_chest_pack");
    ASSERT_TRUE(pumpUntil([&] { return ig->flagPackOpeningWindow->isOpen(); }));
    const auto& chests = ig->flagPackOpeningWindow->chests();
    ASSERT_EQ(chests.size(), 1u);
    EXPECT_EQ(chests[0].first, 3);
    EXPECT_EQ(chests[0].second,
              (std::vector<FlagPackOpeningWindow::Flag>{
                  {Type::GOLDFLAG, 1}, {Type::BASERESOURCEFLAG, 2}, {Type::BUILDINGSPEEDFLAG, 0}}));
    // Closes the window from the first purchase, so that the check below can only fail through a
    // new opening.
    OverlayMenu::closeAll();

    // A purchase without chests opens nothing.
    g->iapManager->startPurchasingProcess("gems_t1");
    // The number of answers is a running total over the test, so 2 includes the first purchase.
    ASSERT_TRUE(waitForAnswers(servers->mainServer(), "purchaseProduct", 2));
    EXPECT_FALSE(ig->flagPackOpeningWindow->isOpen());

    // Outside the in-game scene nothing opens either.
    eng->destroy(&ig->gameObject());
    // The step lets the destruction take effect, which the check of IG::S confirms. From here on
    // ig must not be used, so the last checks look at the fixture's own window and the list of
    // open menus.
    eng->step(0);
    ASSERT_FALSE(IG::S);
    g->iapManager->startPurchasingProcess("flag_chest_pack");
    ASSERT_TRUE(waitForAnswers(servers->mainServer(), "purchaseProduct", 3));
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(OverlayMenu::openMenus().size(), 0u);
}

}  // namespace
