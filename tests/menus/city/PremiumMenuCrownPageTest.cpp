/*
 * Checks the crown page of the premium menu from the slider to the server and back. The slider
 * sets how much the cities craft together, confirming sends one request with a count per city, and
 * the answer brings the new storages from which the page sets itself up again. Client and test
 * server share the same costs and start from the same record; some tests script an answer or
 * change the server's record to make them disagree. The last test leaves the page out and sends
 * bodies straight to the route.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PremiumMenuFixture.h"
#include "core/ui/SmartButton.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "testserver/TestServer.h"
#include "world/rules/ConfigManager.h"

namespace {

// Crown costs of 100 wood, 100 stone and 50 food on client and server; with premium, the crown tab
// open. The capital can pay 3 crowns, the town 7.
class PremiumMenuCrownPageTest : public PremiumMenuFixture {
protected:
    void SetUp() override {
        PremiumMenuFixture::SetUp();
        nlohmann::json costs = {{{"resourceID", 0}, {"amount", 100}},
                                {{"resourceID", 1}, {"amount", 100}},
                                {{"resourceID", 2}, {"amount", 50}}};
        useCosts(costs);
        setStorages(0, {300, 350, 1000});
        setStorages(1, {700, 900, 2000});
        // Costs, storages and premium are in place before the menu is built and opened, so the
        // page starts from these values.
        givePremium();
        build();
        open();
        selectTab(tabNamed("CrownTab"));
        page = menu->premiumMenuCrownPage;
    }
    void useCosts(const nlohmann::json& costs) {
        nlohmann::json doc = config;
        doc["crowns"]["costs"] = costs;
        std::string error;
        ASSERT_TRUE(ConfigManager::initWorldConfig(doc, 2, &error)) << error;
        // The server rules are created anew with the changed costs but take over the current
        // record, so storages set earlier survive. They have to be installed again to replace the
        // old handlers.
        routes = std::make_unique<testserver::ActionRoutes>(
            routes->record(), doc,
            testserver::ActionRoutes::Settings{[] { return ActionFixtureClock::now(); }});
        routes->install(servers->worldServer());
    }
    // The city is its position in the record's list, 0 for the capital and 1 for the town, not its
    // id. useRecord also brings the client up to date.
    void setStorages(size_t city, std::vector<float> s) {
        auto record = routes->record();
        record["cities"][city]["cityResources"]["local_resource_storages"] = s;
        useRecord(record);
    }
    float wood(int64_t cityId) {
        return me().realtimeCities.tryGet(cityId)->getLocalResourceStorage(LocalResource::WOOD);
    }
    float crowns() { return me().playerResources.global_resource_storage[5]; }
    bool confirmable() const { return page->crownCraftConfirmButton->button()->interactable; }
    void slideTo(float v) { page->crownsCraftingSlider->setValue(v); }

    PremiumMenuCrownPage* page = nullptr;
};

TEST_F(PremiumMenuCrownPageTest, SliderKeepsResourcesInEveryCity) {
    // A city's maximum is set by its scarcest resource: the capital has wood for 300 / 100 = 3,
    // the town for 700 / 100 = 7. The slider runs to the highest maximum of all cities.
    EXPECT_EQ(page->crownsCraftingSlider->maxValue(), 7.f);
    EXPECT_EQ(page->crownsCraftingSlider->value(), 0.f);
    EXPECT_FALSE(confirmable());
    EXPECT_EQ(text(page->crownsAmountValue), "0");

    slideTo(5.f);  // every city keeps 2 crowns' worth
    EXPECT_TRUE(confirmable());
    // Keeping 7 - 5 = 2 crowns' worth leaves 3 - 2 = 1 crown for the capital and 7 - 2 = 5 for the
    // town, 6 in total. That costs 600 wood, and the food kept per city is 2 * 50 = 100.
    EXPECT_EQ(text(page->crownsAmountValue), "6");
    EXPECT_EQ(text(page->resourceCosts[0]), "600");
    EXPECT_EQ(text(page->resourceRemainings[2]), "100");

    const float before = crowns();
    page->confirmCrownCrafting();
    // Button and slider are locked while the request is under way, so the same resources cannot be
    // spent twice.
    EXPECT_FALSE(confirmable());
    EXPECT_FALSE(page->crownsCraftingSlider->interactable);
    EXPECT_EQ(wood(CAPITAL), 300.f);  // nothing before the answer
    ASSERT_TRUE(waitForAnswers("craftCrownsMulti", 1));
    // The request names cities by their position on the map, whereas the answer uses city ids.
    EXPECT_EQ(bodies("craftCrownsMulti").at(0),
              nlohmann::json::parse(R"([{"Item1": "12-7", "Item2": 1}, {"Item1": "20-21", "Item2": 5}])"));
    EXPECT_EQ(crowns(), before + 6);
    EXPECT_EQ(wood(CAPITAL), 200.f);
    EXPECT_EQ(wood(TOWN), 200.f);
    // Set up again from the new storages: 2 and 2.
    EXPECT_EQ(page->crownsCraftingSlider->maxValue(), 2.f);
    EXPECT_TRUE(page->crownsCraftingSlider->interactable);

    slideTo(2.f);
    page->confirmCrownCrafting();
    ASSERT_TRUE(waitForAnswers("craftCrownsMulti", 2));
    EXPECT_EQ(bodies("craftCrownsMulti").at(1),
              nlohmann::json::parse(R"([{"Item1": "12-7", "Item2": 2}, {"Item1": "20-21", "Item2": 2}])"));
    // Two more crowns in each city, so 4 on top of the first 6.
    EXPECT_EQ(crowns(), before + 10);
}

TEST_F(PremiumMenuCrownPageTest, AtTheEndEveryCityCraftsItsMost) {
    slideTo(7.f);
    // Nothing is kept at the end of the slider, so the total is 3 + 7. Both cities then have no
    // wood left and the maximum falls to 0.
    EXPECT_EQ(text(page->crownsAmountValue), "10");
    page->confirmCrownCrafting();
    ASSERT_TRUE(waitForAnswers("craftCrownsMulti", 1));
    EXPECT_EQ(bodies("craftCrownsMulti").at(0),
              nlohmann::json::parse(R"([{"Item1": "12-7", "Item2": 3}, {"Item1": "20-21", "Item2": 7}])"));
    EXPECT_EQ(wood(CAPITAL), 0.f);
    EXPECT_EQ(page->crownsCraftingSlider->maxValue(), 0.f);
}

TEST_F(PremiumMenuCrownPageTest, RefusedOrForeignAnswersChangeNothing) {
    const float before = crowns();
    struct Case {
        const char* what;
        testserver::RouteScript script;
    };
    // The second answer contains valid values for the capital next to a foreign city, and the
    // third has crowns but no city storages. Applying either one in part would show up in the
    // crowns or the wood.
    const Case cases[] = {
        {"refused", testserver::RouteScript::answer(429)},
        {"another player's city",
         testserver::RouteScript::answer(
             200,
             R"({"updateTimestamp":1,"newGlobalResourceStorages":[0,0,0,0,0,99],)"
             R"("newLocalResourceStoragesPerCity":[{"Item1":500,"Item2":[1,1,1]},{"Item1":999,"Item2":[1,1,1]}]})")},
        {"half an answer", testserver::RouteScript::answer(
                               200, R"({"updateTimestamp":1,"newGlobalResourceStorages":[0,0,0,0,0,9]})")},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The script holds for one request, so the next case starts with a clean route.
        servers->worldServer().script("craftCrownsMulti", testserver::RouteScript(c.script).count(1));
        // Keeping 7 - 3 = 4 crowns' worth is more than the capital's 3, so it has nothing to craft
        // and the town makes all 3.
        slideTo(3.f);
        page->confirmCrownCrafting();
        ASSERT_TRUE(waitForAnswers("craftCrownsMulti", ++n));
        EXPECT_EQ(crowns(), before);
        EXPECT_EQ(wood(CAPITAL), 300.f);
        // The controls are usable again.
        EXPECT_TRUE(page->crownsCraftingSlider->interactable);
        EXPECT_EQ(page->crownsCraftingSlider->maxValue(), 7.f);
    }
    // 438 is applied like 200.
    const nlohmann::json answer = {
        {"updateTimestamp", eng->nowMs()},
        {"newGlobalResourceStorages", {1, 1, 1, 1, 1, 9}},
        {"newLocalResourceStoragesPerCity", {{{"Item1", CAPITAL}, {"Item2", {7, 7, 7}}}}}};
    servers->worldServer().script("craftCrownsMulti",
                                  testserver::RouteScript::answer(438, answer.dump()).count(1));
    slideTo(3.f);
    page->confirmCrownCrafting();
    ASSERT_TRUE(waitForAnswers("craftCrownsMulti", ++n));
    EXPECT_EQ(wood(CAPITAL), 7.f);
    EXPECT_EQ(crowns(), 9.f);
}

TEST_F(PremiumMenuCrownPageTest, TheServerRefusesWhatACityCannotPay) {
    // The client's view is ahead of the server's: the town has less there.
    auto record = routes->record();
    record["cities"][1]["cityResources"]["local_resource_storages"] = {100, 100, 100};
    // setRecord changes the server alone, so the page still offers 7 crowns for a town that can
    // now pay 1.
    routes->setRecord(record);
    slideTo(7.f);
    page->confirmCrownCrafting();
    ASSERT_TRUE(waitForAnswers("craftCrownsMulti", 1));
    // The capital could have paid its 3 crowns, but a request is refused as a whole, so its wood
    // stays on both sides.
    EXPECT_EQ(routes->record()["cities"][0]["cityResources"]["local_resource_storages"][0], 300);
    EXPECT_EQ(wood(CAPITAL), 300.f);
}

TEST_F(PremiumMenuCrownPageTest, MaximaWithoutLimitingCostsPassThirtyTwoBits) {
    // Closed before the costs change, so that each open below sets the page up from the new ones.
    menu->close();
    for (const nlohmann::json& costs :
         {nlohmann::json::array(),
          nlohmann::json{{{"resourceID", 0}, {"amount", 0}}, {{"resourceID", 1}, {"amount", -5}}}}) {
        SCOPED_TRACE(costs.dump());
        useCosts(costs);
        open();
        // A cost list that is empty or has no positive amount sets no limit, so each city gets the
        // largest 32-bit value. A city that is not found gives 0 and fails the check instead of
        // dereferencing null.
        EXPECT_EQ(page->craftableCrowns.tryGet(CAPITAL) ? *page->craftableCrowns.tryGet(CAPITAL) : 0,
                  2'147'483'647);
        // The slider works in float, where 2'147'483'647 becomes 2'147'483'648. The kept amount
        // must still be 0 and not -1.
        slideTo(page->crownsCraftingSlider->maxValue());
        // Two cities at 2'147'483'647 each add up to a total that needs 64 bits.
        EXPECT_EQ(page->keepAndTotal(), (std::pair<int64_t, int64_t>{0, 4'294'967'294}));
        EXPECT_TRUE(confirmable());
        menu->close();
    }
}

// What the route refuses leaves every storage as it was.
TEST_F(PremiumMenuCrownPageTest, TheRouteRefusesABodyWhole) {
    struct Case {
        const char* body;
        int status;
    };
    // In the first three bodies the capital's entry is valid and comes first, so a route that
    // applied entries while still checking them would change the record. The town has wood for 7
    // crowns, which makes 8 one too many. Bodies of the wrong shape get 400 rather than 429.
    const Case cases[] = {
        {R"([{"Item1": "12-7", "Item2": 1}, {"Item1": "0-0", "Item2": 1}])", 429},  // not my city
        {R"([{"Item1": "12-7", "Item2": 1}, {"Item1": "20-21", "Item2": -1}])", 429},
        {R"([{"Item1": "12-7", "Item2": 1}, {"Item1": "20-21", "Item2": 8}])", 429},  // more than it pays
        {R"({"Item1": "12-7", "Item2": 1})", 400},
        {R"([{"Item1": "12-7"}])", 400},
    };
    const nlohmann::json before = routes->record();
    Asker* asker = newAsker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        int status = 0;
        // The callback writes to a local variable, so the loop has to wait for the answer before
        // that variable goes out of scope. A status of 0 means that no answer has come yet.
        asker->requestWithCallbackOnMe(
            false, "craftCrownsMulti", [&status](const WebanswerSmall& a) { status = a.responseCode; },
            c.body, false);
        ASSERT_TRUE(pumpUntil([&status] { return status != 0; }));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(routes->record(), before);
    }
    // Counts of 0 are fine; the answer names every city of the body.
    int status = 0;
    std::string text;
    asker->requestWithCallbackOnMe(
        false, "craftCrownsMulti",
        [&](const WebanswerSmall& a) {
            status = a.responseCode;
            text = a.text.value_or("");
        },
        R"([{"Item1": "12-7", "Item2": 0}, {"Item1": "20-21", "Item2": 2}])", false);
    ASSERT_TRUE(pumpUntil([&status] { return status != 0; }));
    ASSERT_EQ(status, 200);
    const auto answer = nlohmann::json::parse(text);
    // Two crowns take 200 wood, 200 stone and 100 food from the town, so 700, 900 and 2000 become
    // 500, 700 and 1900. The capital appears with unchanged storages.
    EXPECT_EQ(answer["newLocalResourceStoragesPerCity"],
              nlohmann::json::parse(R"([{"Item1": 500, "Item2": [300, 350, 1000]},
                                        {"Item1": 501, "Item2": [500, 700, 1900]}])"));
    EXPECT_EQ(answer["newGlobalResourceStorages"][5],
              before["playerResources"]["global_resource_storage"][5].get<double>() + 2);
}

}  // namespace
