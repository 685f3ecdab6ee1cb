/*
 * Tests the menu that turns a city's wood, stone and food into crowns. Costs and storages are set
 * on both the client and the server through useCosts and setStorages, because the menu works out
 * its limits from one side and the route answers from the other. The tests then open the menu,
 * read the slider and the colours of the costs, craft, and check what the answer changed. Costs
 * are changed while the menu is closed, and openMenu then shows them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShopFixture.h"
#include "core/app/UiStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/CityView.h"
#include "menus/city/CrownCraftingMenu.h"
#include "testserver/TestServer.h"
#include "world/rules/ConfigManager.h"

namespace {

// Crown costs of 100 wood, 100 stone and 50 food on client and server, my capital in the city view.
class CrownCraftingMenuTest : public ShopFixture {
protected:
    void SetUp() override {
        ShopFixture::SetUp();
        nlohmann::json doc = config;
        doc["crowns"]["costs"] = {{{"resourceID", 0}, {"amount", 100}},
                                  {{"resourceID", 1}, {"amount", 100}},
                                  {{"resourceID", 2}, {"amount", 50}}};
        useCosts(doc);
        engine::GameObject* view = eng->createObject("CityView");
        // The object is switched off before CityView is added. The test sets nothing on the view
        // but the selected city.
        view->setActive(false);
        ig->cityView = view->addComponent<CityView>();
        ig->cityView->selectedCityId = CAPITAL;
        menu = CrownCraftingMenu::build(*eng->createObject("Menus"));
        // A static hook that records the flights instead of showing them. It holds a pointer to
        // this fixture, so TearDown must clear it before the fixture is gone.
        CrownCraftingMenu::flyResourceIn = [this](engine::GameObject&, GlobalResource r, int32_t n) {
            flown.emplace_back(r, n);
        };
    }
    void TearDown() override {
        CrownCraftingMenu::flyResourceIn = nullptr;
        ShopFixture::TearDown();
    }
    void useCosts(const nlohmann::json& doc) {
        std::string error;
        ASSERT_TRUE(ConfigManager::initWorldConfig(doc, 2, &error)) << error;
        // The new routes are built from the current record before the old ones are replaced, so a
        // change of costs keeps the player's state. They must then be installed for the server to
        // use the new costs.
        routes = std::make_unique<testserver::ActionRoutes>(routes->record(), doc,
                                                            testserver::ActionRoutes::Settings{});
        routes->install(servers->worldServer());
    }
    // Writes the same amounts into the client's capital and the server's record. If only one side
    // changed, the menu could offer crowns that the server refuses.
    void setStorages(std::vector<float> s) {
        capital().setLocalResourceStorages(s, eng->nowMs());
        auto record = routes->record();
        record["cities"][0]["cityResources"]["local_resource_storages"] = s;
        routes->setRecord(record);
    }
    void openMenu() {
        menu->open(false);
        eng->step(0);
    }
    // The menu shows whether a cost can be paid by the colour of its amount, so the colour is what
    // is compared.
    bool affordable(size_t r) const {
        return menu->costAmounts[r]->label()->color == g->uiStorage->canAffordCostColor;
    }
    bool craftable() const { return menu->craftButton->button()->interactable; }

    CrownCraftingMenu* menu = nullptr;
    std::vector<std::pair<GlobalResource, int32_t>> flown;
};

TEST_F(CrownCraftingMenuTest, SliderRunsToWhatTheCityPaysAndCraftingSendsIt) {
    setStorages({300, 250, 1000});
    openMenu();
    // Wood pays for 300 / 100 = 3 crowns, stone for 250 / 100 = 2 whole ones and food for 1000 /
    // 50 = 20. The scarcest resource sets the limit of 2.
    EXPECT_EQ(menu->slider->maxValue(), 2.f);
    menu->slider->setValue(2.f);
    for (size_t r = 0; r < 3; ++r) EXPECT_TRUE(affordable(r)) << r;
    EXPECT_EQ(menu->crownAmount->label()->text, "2");

    const float crowns = me().playerResources.global_resource_storage[5];
    menu->craftCrowns();
    ASSERT_TRUE(waitForAnswers("craftCrowns", 1));
    EXPECT_EQ(bodies("craftCrowns").at(0), (nlohmann::json{{"Item1", "12-7"}, {"Item2", 2}}));
    EXPECT_EQ(flown, (std::vector<std::pair<GlobalResource, int32_t>>{{GlobalResource::CROWN, 2}}));
    EXPECT_EQ(me().playerResources.global_resource_storage[5], crowns + 2);
    // Two crowns at 100 wood each leave 300 - 200 = 100.
    EXPECT_EQ(capital().getLocalResourceStorage(LocalResource::WOOD), 100.f);
    EXPECT_EQ(menu->slider->value(), 1.f);
    // The 50 stone pay for no further crown, but the slider doesn't go below 1.
    EXPECT_EQ(menu->slider->maxValue(), 1.f);  // 100 wood, 50 stone left
}

TEST_F(CrownCraftingMenuTest, AnswersOtherThanAWholeOneOfMineChangeNothing) {
    setStorages({300, 250, 1000});
    openMenu();
    const auto before = me().playerResources.global_resource_storage;
    struct Case {
        const char* what;
        testserver::RouteScript script;
    };
    // The last two answers carry 9 crowns that look usable. They must still change nothing, so an
    // answer has to be checked as a whole before any part of it is applied.
    const Case cases[] = {
        {"refused", testserver::RouteScript::answer(429)},
        {"another player's city",
         testserver::RouteScript::answer(200,
                                         R"({"updateTimestamp":1,"newGlobalResourceStorages":[0,0,0,0,0,9],)"
                                         R"("cityId":999,"newLocalResourceStorages":[0,0,0]})")},
        {"half an answer", testserver::RouteScript::answer(
                               200, R"({"updateTimestamp":1,"newGlobalResourceStorages":[0,0,0,0,0,9]})")},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // count(1) lets the script answer one request only, so it can't reach into the next case.
        // It is set on a copy because the cases are const.
        servers->worldServer().script("craftCrowns", testserver::RouteScript(c.script).count(1));
        menu->craftCrowns();
        ASSERT_TRUE(waitForAnswers("craftCrowns", ++n));
        EXPECT_EQ(me().playerResources.global_resource_storage, before);
        EXPECT_EQ(capital().getLocalResourceStorage(LocalResource::WOOD), 300.f);
    }
    // 438 is applied like 200.
    const nlohmann::json answer = {{"updateTimestamp", eng->nowMs()},
                                   {"newGlobalResourceStorages", {1, 1, 1, 1, 1, 9}},
                                   {"cityId", CAPITAL},
                                   {"newLocalResourceStorages", {7, 7, 7}}};
    servers->worldServer().script("craftCrowns",
                                  testserver::RouteScript::answer(438, answer.dump()).count(1));
    menu->craftCrowns();
    ASSERT_TRUE(waitForAnswers("craftCrowns", ++n));
    // The city takes the amounts from the answer as they are: 7 wood, not 300 minus a cost.
    EXPECT_EQ(capital().getLocalResourceStorage(LocalResource::WOOD), 7.f);
    EXPECT_EQ(me().playerResources.global_resource_storage[5], 9.f);
}

TEST_F(CrownCraftingMenuTest, ShortCityAndEmptyCostList) {
    setStorages({50, 5000, 2500});
    openMenu();
    // 50 wood pay for no crown at 100 each, so the limit would be 0, but it is held at 1. The wood
    // amount loses its affordable colour and the button is disabled, while stone with 5000 / 100 =
    // 50 keeps its colour.
    EXPECT_EQ(menu->slider->maxValue(), 1.f);
    EXPECT_EQ(menu->slider->value(), 1.f);
    EXPECT_FALSE(affordable(0));
    EXPECT_TRUE(affordable(1));
    EXPECT_FALSE(craftable());
    menu->close();

    nlohmann::json doc = config;
    doc["crowns"]["costs"] = nlohmann::json::array();
    useCosts(doc);
    openMenu();
    // With no costs nothing limits the count, so the slider runs up to the largest int32 value.
    // Both sides are floats and round that number the same way.
    EXPECT_EQ(menu->slider->maxValue(), 2147483647.f);
    EXPECT_TRUE(craftable());
    menu->close();

    // A cost of 0 does not limit; a tiny one cannot overflow the count.
    doc["crowns"]["costs"] = {{{"resourceID", 0}, {"amount", 0}}, {{"resourceID", 1}, {"amount", 1e-9}}};
    useCosts(doc);
    openMenu();
    // The 5000 stone divided by 1e-9 would be 5e12 crowns, far beyond an int32, so the count is
    // held at the same top value as without costs.
    EXPECT_EQ(menu->slider->maxValue(), 2147483647.f);
    EXPECT_TRUE(craftable());
}

}  // namespace
