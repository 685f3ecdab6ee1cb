/*
 * Tests the shop cards that sell packs of flags, from the text of the chances to a purchase. The
 * first tests check the number format and the chances as plain functions. The others open the shop
 * or build a card: buyPack either leads to the gem packs or opens a confirmation, and only
 * confirming it sends openFlagPack. After an accepted answer the opening window shows the drawn
 * flags and the user information is fetched again.
 */
#include "menus/city/FlagPackCard.h"

#include "ShopFixture.h"

#include <gtest/gtest.h>

#include "core/ui/SmartText.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "menus/city/MenuText.h"
#include "world/model/LocalMe.h"

namespace {

TEST(MenuTextDecimal, SevenSignificantDigitsPointNoTrailingZeros) {
    struct Case {
        float value;
        const char* want;
    };
    // A third of 100 is cut to seven digits, 33.33334, and negative zero must come out without its
    // sign.
    const Case cases[] = {
        {0.6f * 100.0f, "60"},  // 60.000004 as the float holds it
        {0.25f * 100.0f, "25"}, {0.0f, "0"}, {12.5f, "12.5"}, {1.0f / 3.0f * 100.0f, "33.33334"},
        {-0.0f, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(MenuText::decimal(c.value), c.want);
    }
}

TEST(FlagPackCardChances, HighestTierAndLines) {
    struct Case {
        std::vector<int32_t> weights;
        int32_t highest;
        std::vector<std::string> percents;
    };
    // The highest tier is the last one with a weight above 0, so 70, 25, 5, 0 gives tier 2.
    // Weights needn't add up to 100: a 3 out of 3 + 1 is 75%.
    const Case cases[] = {
        {{70, 25, 5, 0}, 2, {"70", "25", "5", "0"}},
        {{0, 60, 30, 10}, 3, {"0", "60", "30", "10"}},
        {{0, 0, 3, 1}, 3, {"0", "0", "75", "25"}},
        {{0, 0, 0}, -1, {"0", "0", "0"}},  // nothing to draw: no highest tier, no division by 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.weights));
        EXPECT_EQ(FlagPackCard::highestTier(c.weights), c.highest);
        for (size_t i = 0; i < c.weights.size(); ++i)
            EXPECT_EQ(FlagPackCard::infoLine(c.weights, i),
                      "flagtier" + std::to_string(i) + ":     " + c.percents[i] + "%");
    }
}

class FlagPackCardTest : public ShopFixture {
protected:
    // Searches hidden cards too and returns null if no card has this id.
    FlagPackCard* pack(int32_t id) {
        auto cards = ig->shopMenu->gameObject().getComponentsInChildren<FlagPackCard>(true);
        for (auto* c : cards)
            if (c->id == id) return c;
        return nullptr;
    }
    void setGems(float gems) {
        nlohmann::json record = myRecord(eng->nowMs());
        record["playerResources"]["global_resource_storage"][4] = gems;
        useRecord(record);
    }
};

TEST_F(FlagPackCardTest, ShowsTheFixturePacks) {
    ig->shopMenu->open(false);
    eng->step(0);
    FlagPackCard* card = pack(1);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->gemPrice->label()->text, "300");
    EXPECT_EQ(card->highestFlagTier->taggedText, "§flagtier3§");
    EXPECT_EQ(card->highestFlagIcon->spriteName, g->uiStorage->playerFlagTierSprites[3]);
    ASSERT_EQ(card->infoParent->childCount(), 4);
    // Pack 1 never gives tier 0, but that tier still has a line, so child 1 belongs to tier 1.
    EXPECT_EQ(card->infoParent->child(1)->getComponent<engine::RichText>()->text, "flagtier1:     60%");
    EXPECT_EQ(pack(0)->highestFlagTier->taggedText, "§flagtier2§");
}

TEST_F(FlagPackCardTest, TooFewGemsOpenTheGemPacks) {
    setGems(50);
    ig->shopMenu->open(false);
    eng->step(0);
    // Scrolled to the start first, so that the position of 1 below can only come from buyPack.
    ig->shopMenu->cardScrollRect->setHorizontalNormalizedPosition(0);
    pack(1)->buyPack();
    EXPECT_FALSE(g->confirmPopUp->isOpen());
    EXPECT_EQ(ig->shopMenu->cardScrollRect->horizontalNormalizedPosition(), 1.0f);
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->worldServer().requestCount("openFlagPack"), 0u);
}

TEST_F(FlagPackCardTest, OpensAPackEndToEnd) {
    ig->shopMenu->open(false);
    eng->step(0);
    int completions = 0;
    // Counts the completions, because one purchase must report exactly one.
    auto counted = IAPManager::onPurchaseComplete.subscribe([&] { ++completions; });
    pack(1)->buyPack();
    ASSERT_TRUE(g->confirmPopUp->isOpen());
    g->confirmPopUp->onFinish(true);
    ASSERT_TRUE(pumpUntil([&] { return ig->flagPackOpeningWindow->isOpen(); }));
    EXPECT_EQ(bodies("openFlagPack"), (std::vector<nlohmann::json>{{{"Item1", 1}}}));
    ASSERT_TRUE(pumpUntil([&] { return servers->mainServer().requestCount("getUserInformation") == 1; }));
    EXPECT_EQ(completions, 1);

    // The server took the gems and added the three flags it drew, one per place.
    const nlohmann::json after = routes->record();
    // The pack costs 300 gems, so the 500 in the fixture's record become 200.
    EXPECT_EQ(after["playerResources"]["global_resource_storage"][4].get<double>(), 200.0);
    const auto& chests = ig->flagPackOpeningWindow->chests();
    ASSERT_EQ(chests.size(), 1u);
    EXPECT_EQ(chests[0].first, 1);
    ASSERT_EQ(chests[0].second.size(), 3u);
    // Adds up the owned flags of all types and levels, since the draw decides which entries grow.
    // Only the total of three more is fixed.
    int32_t owned = 0;
    for (const auto& levels : after["flags"])
        for (const auto& count : levels) owned += count.value("Item2", 0);
    int32_t before = 0;
    const nlohmann::json start = myRecord(0);
    for (const auto& levels : start["flags"])
        for (const auto& count : levels) before += count.value("Item2", 0);
    EXPECT_EQ(owned, before + 3);
    for (const auto& [type, tier] : chests[0].second) EXPECT_GE(tier, 1) << "pack 1 never draws tier 0";

    // Tapped through: open the chest, it opens, the flags appear, the window closes.
    auto* window = ig->flagPackOpeningWindow;
    window->onTap();
    // The event that the chest's animation would send is fired by hand. It comes after the first
    // tap, which starts the opening, and the flags are revealed in timed steps after it.
    window->flagChestAnimator->fireEvent(FlagPackOpeningWindow::CHEST_OPENED_EVENT);
    for (int i = 0; i < 5; ++i) eng->step(FlagPackOpeningWindow::REVEAL_STEP_SECONDS);
    EXPECT_EQ(window->stage, FlagPackOpeningWindow::AnimationStage::FINISHED);
    window->onTap();
    EXPECT_FALSE(window->isOpen());
}

TEST_F(FlagPackCardTest, ARefusedPackChangesNothing) {
    nlohmann::json poor = myRecord(eng->nowMs());
    poor["playerResources"]["global_resource_storage"][4] = 10;
    // Only the server's record is poor. The client still counts enough gems, so its own check
    // passes and the request really goes out to be refused.
    routes->setRecord(poor);  // the server counts fewer gems than the client shows
    ig->shopMenu->open(false);
    eng->step(0);
    pack(1)->buyPack();
    g->confirmPopUp->onFinish(true);
    ASSERT_TRUE(waitForAnswers("openFlagPack", 1));
    EXPECT_EQ(servers->worldServer().requests("openFlagPack").size(), 1u);
    EXPECT_FALSE(ig->flagPackOpeningWindow->isOpen());
    EXPECT_EQ(servers->mainServer().requestCount("getUserInformation"), 0u);
    EXPECT_EQ(routes->record(), poor);
}

TEST_F(FlagPackCardTest, HoldingTheCardShowsTheChancesUntilTheFingerLifts) {
    // The card gets a canvas and an event system of its own, so that touches find it by position
    // like real ones.
    engine::GameObject* screen = eng->createObject("ScreenCanvas");
    screen->addComponent<engine::RectTransform>();
    screen->addComponent<engine::Canvas>();
    eng->createObject("EventSystem")->addComponent<engine::EventSystem>();
    FlagPackCard* card = FlagPackCard::build(*screen, 1);
    eng->step(0);
    ASSERT_TRUE(card->gameObject().activeSelf());
    const engine::Rect area = card->gameObject().getComponent<engine::RectTransform>()->screenRect();
    // Just below the upper edge, so the touch meets the card and not its buy button.
    const engine::Vector2 onTheCard{area.center().x, area.yMax() - 10};
    const engine::Vector2 offTheCard{area.xMax() + 50, area.yMax() + 50};
    EXPECT_FALSE(card->infoParent->activeSelf());
    eng->input().touchDown(0, onTheCard);
    eng->step(0);
    EXPECT_TRUE(card->infoParent->activeSelf());
    eng->input().touchMove(0, offTheCard);
    eng->step(0);
    EXPECT_TRUE(card->infoParent->activeSelf()) << "still held";
    eng->input().touchUp(0, offTheCard);
    eng->step(0);
    EXPECT_FALSE(card->infoParent->activeSelf());

    // A tap on the buy button buys and leaves the chances hidden.
    setGems(50);
    const engine::Vector2 onBuy =
        card->gameObject().find("Buy")->getComponent<engine::RectTransform>()->screenRect().center();
    eng->input().touchDown(0, onBuy);
    eng->step(0);
    EXPECT_FALSE(card->infoParent->activeSelf());
    // The purchase starts when the finger lifts. With 50 gems it can't be paid, so the shop
    // opening is the visible sign that the button was hit.
    eng->input().touchUp(0, onBuy);
    eng->step(0);
    EXPECT_TRUE(ig->shopMenu->isOpen()) << "too few gems: the gem packs";
}

TEST_F(FlagPackCardTest, AWorldWithoutPacksHidesTheCards) {
    // Removes the packs from the loaded tables before the card is built, so the card finds no pack
    // for its id and hides itself.
    ConfigManager::editTables([](ConfigManager::Tables& t) { t.flagPacks.reset(); });
    auto* card = FlagPackCard::build(*eng->createObject("Row"), 0);
    eng->step(0);
    EXPECT_FALSE(card->gameObject().activeSelf());
}

}  // namespace
