/*
 * Checks the item and crafting requests of CraftingController against a test server. Each request
 * changes the client's record at once, and the answer then replaces the items, the worn items, the
 * crafting storage and the upgrade count. The craftStuffChange event is counted throughout: a
 * local change raises it, while an answer does so only if items or equipment differ from what the
 * client already had. A refused request is undone by the refetched record.
 */
#include "world/actions/CraftingController.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "world/actions/ActionFixture.h"

namespace {

using Equipped = std::vector<std::pair<int32_t, int32_t>>;

// Item series 0 and 1 are helmets here, 6 is a ring; I own two of level 0 and one of level 1 of each.
class CraftingControllerTest : public ActionFixture {
protected:
    // Counts the events since SetUp, or since a test last set the counter to 0.
    int changes() const { return craftEvents; }
    // Subscribes after the base SetUp, so events raised while the fixture is built aren't counted.
    void SetUp() override {
        ActionFixture::SetUp();
        sub = CraftingController::craftStuffChange.subscribe([this] { ++craftEvents; });
    }
    // Writes a record in the shape of a crafting answer. One test uses it both to make an answer
    // that changes nothing and to read the state back for comparison.
    nlohmann::json answerOf(const LocalMe& mine) const {
        nlohmann::json equipped = nlohmann::json::array();
        for (const auto& [id, level] : mine.equippedItems)
            equipped.push_back({{"Item1", id}, {"Item2", level}});
        return {{"crafting_resource_storage", mine.playerResources.crafting_resource_storage},
                {"equippedItems", equipped},
                {"items", mine.items},
                {"itemsUpgraded", mine.statistic.itemsUpgraded}};
    }

    int craftEvents = 0;
    engine::Event<>::Subscription sub;
};

TEST_F(CraftingControllerTest, EquippingReplacesTheWornItemOfTheSameCategoryOnly) {
    // Each request waits for the answer before it: requests in flight may reach the server in any order.
    crafting->requestItemEquip(0, 1);
    ASSERT_TRUE(waitForAnswers("v1/equipItem", 1));
    // Series 0 and 1 share a category, so the new helmet pushes out the worn one even though both
    // series and level differ.
    crafting->requestItemEquip(1, 0);  // another helmet: the first comes off
    EXPECT_EQ(me().equippedItems, (Equipped{{1, 0}}));
    ASSERT_TRUE(waitForAnswers("v1/equipItem", 2));
    crafting->requestItemEquip(6, 0);  // a ring stays beside it
    EXPECT_EQ(me().equippedItems, (Equipped{{1, 0}, {6, 0}}));
    // Three requests give three events. The two answers received so far matched the local state
    // and added none.
    EXPECT_EQ(changes(), 3);
    EXPECT_EQ(analytics().back().name, "equipItem");

    ASSERT_TRUE(waitForAnswers("v1/equipItem", 3));
    EXPECT_EQ(bodies("v1/equipItem").back(), (nlohmann::json{{"Item1", 6}, {"Item2", 0}}));
    EXPECT_EQ(me().equippedItems, (Equipped{{1, 0}, {6, 0}}));

    crafting->requestItemUnequip(6, 0);
    EXPECT_EQ(me().equippedItems, (Equipped{{1, 0}}));
    ASSERT_TRUE(waitForAnswers("v1/unequipItem", 1));
    EXPECT_EQ(me().equippedItems, (Equipped{{1, 0}}));
}

// One item of level 2 becomes one of level 3, and since it was worn, the worn entry has to follow.
// Otherwise the player would wear an item that is no longer owned.
TEST_F(CraftingControllerTest, UpgradingAWornItemReplacesItAndPays) {
    auto record = myRecord(eng->nowMs());
    record["items"][2] = {0, 0, 1, 0};
    record["equippedItems"] = {{{"Item1", 2}, {"Item2", 2}}};
    useRecord(record);
    const auto storage = me().playerResources.crafting_resource_storage;

    // The call names the level to reach, 3, while the body sent below carries the level the item
    // has now, 2.
    crafting->requestItemUpgrade(2, 3, true);
    EXPECT_EQ(me().items[2], (std::vector<int32_t>{0, 0, 0, 1}));
    EXPECT_EQ(me().equippedItems, (Equipped{{2, 3}}));
    // The expected storage comes from the costs of the level reached, with craftingresourceID as
    // the index.
    auto paid = storage;
    for (const auto& cost : ConfigManager::getItemSeries(2).levelAt(3).costs)
        paid[static_cast<size_t>(cost.craftingresourceID)] -= cost.amount;
    EXPECT_EQ(me().playerResources.crafting_resource_storage, paid);

    ASSERT_TRUE(waitForAnswers("v1/upgradeItem", 1));
    EXPECT_EQ(servers->worldServer().requests("v1/upgradeItem")[0].body,
              R"({"Item1":2,"Item2":2,"Item3":true})");
    EXPECT_EQ(me().equippedItems, (Equipped{{2, 3}}));
    EXPECT_EQ(me().playerResources.crafting_resource_storage, paid);
    // The count is checked only after the answer, which carries it as itemsUpgraded.
    EXPECT_EQ(me().statistic.itemsUpgraded, 1);
}

// The price is the amount divided by the factor, cut to a whole number: 10 / 4 = 2.5 takes 2 and
// leaves 98, while 3 / 0.25 takes 12 and leaves 88. The full amount is added to the other
// resource. A factor of 0 has no price, so both storages stay at 100 and a report is made.
TEST_F(CraftingControllerTest, ExchangesTakeTheTruncatedPriceAndAFactorOfZeroChangesNothingLocally) {
    struct Case {
        const char* name;
        float factor;
        int64_t amount;
        int64_t from, to;  // storages after the local change
    };
    const Case cases[] = {
        {"10 at a factor of 4", 4.f, 10, 98, 110},
        {"3 at a factor of 0.25", 0.25f, 3, 88, 103},
        {"a factor of 0", 0.f, 10, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts both storages back to 100, so each case can be worked out on its own.
        loadMyRecord(myRecord(eng->nowMs()));
        ConfigManager::CraftingResourceExchange exchange;
        exchange.exchangeID = 0;
        exchange.resourceIDFrom = CraftingResource::CRAFTING_BASIC_1_0;
        exchange.resourceIDTo = CraftingResource::CRAFTING_BASIC_1_1;
        exchange.factor = c.factor;
        // Reports pile up over the cases, so only an increase tells that this exchange made one.
        const size_t reportsBefore = reports().size();
        crafting->requestCraftingResourceExchange(exchange, c.amount);
        EXPECT_EQ(me().playerResources.crafting_resource_storage[0], c.from);
        EXPECT_EQ(me().playerResources.crafting_resource_storage[1], c.to);
        EXPECT_EQ(reports().size() > reportsBefore, c.factor == 0.f);
        // The position in the table plus one is the number of answers due so far, since each case
        // sends one request.
        ASSERT_TRUE(waitForAnswers("v1/exchangeCraftingresource", static_cast<size_t>(&c - cases + 1)));
    }
    // The last body belongs to the case with factor 0: the request goes out even though nothing
    // changed locally.
    EXPECT_EQ(bodies("v1/exchangeCraftingresource").back(), (nlohmann::json{{"Item1", 0}, {"Item2", 10}}));
}

// The refund is rounded up once, over all the items together: 3 items at a cost of 5 make 15, half
// of that is 7.5, and 8 come back. Rounding each item would give 3 x 3 = 9.
TEST_F(CraftingControllerTest, DisassemblingRefundsTheCeilingOfTheShare) {
    // Fixes the factor and the cost, so the numbers don't depend on the game's own tables.
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        t.itemRefundFactor = 0.5f;
        t.itemSeries[3].level[1].costs = {{CraftingResource::CRAFTING_DAMAGE_0, 5}};
    });
    auto record = myRecord(eng->nowMs());
    record["items"][3] = {0, 4, 0, 0};
    loadMyRecord(record);

    crafting->requestDisassembleItem(3, 1, 3);
    // Three of the four items are gone. No answer is awaited here, so these checks cover the local
    // change alone.
    EXPECT_EQ(me().items[3][1], 1);
    EXPECT_EQ(me().playerResources.crafting_resource_storage[8], 100 + 8);  // ceil(0.5 x 15)
    EXPECT_EQ(changes(), 1);
}

// An answer is always applied, but the event is held back when items and worn items are unchanged,
// even if the storage or the upgrade count moved. The comparison goes by order, so the same worn
// items listed the other way round count as a change.
TEST_F(CraftingControllerTest, AnAnswerRaisesTheEventOnlyWhenItemsOrEquipmentDiffer) {
    me().equippedItems = {{0, 1}, {6, 0}};
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool raised;
    };
    const Case cases[] = {
        {"the same", [](nlohmann::json&) {}, false},
        {"only the storage and the count",
         [](nlohmann::json& a) {
             a["crafting_resource_storage"][0] = 7;
             a["itemsUpgraded"] = 12;
         },
         false},
        {"the worn items in another order",
         [](nlohmann::json& a) {
             a["equippedItems"] = {{{"Item1", 6}, {"Item2", 0}}, {{"Item1", 0}, {"Item2", 1}}};
         },
         true},
        {"one item more", [](nlohmann::json& a) { a["items"][5][0] = 3; }, true},
        {"items of another shape",
         [](nlohmann::json& a) {
             // The extra row gives the answer more series than the client has, so the comparison
             // must cope with tables of different size.
             a["items"].push_back({0, 0, 0, 0});
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = myRecord(eng->nowMs());
        record["equippedItems"] = {{{"Item1", 0}, {"Item2", 1}}, {{"Item1", 6}, {"Item2", 0}}};
        loadMyRecord(record);
        // Starts from the client's own state, so what differs is just what the case changes.
        auto answer = answerOf(me());
        c.change(answer);
        // Reset after the record is loaded, so that only events from the answer count.
        craftEvents = 0;
        crafting->handleRelevantResponse(answer);
        EXPECT_EQ(craftEvents, c.raised ? 1 : 0);
        // Reads the state back, including the cases without an event, to show that a silent answer
        // isn't a skipped one.
        EXPECT_EQ(answerOf(me()), answer);  // applied either way
    }
}

TEST_F(CraftingControllerTest, ARefusedUpgradeIsUndone) {
    // I own no item of series 4 at level 2 on the server.
    crafting->requestItemUpgrade(4, 3, false);
    EXPECT_EQ(me().items[4][3], 1);
    // The upgrade shows on the client until the server refuses it. Frames are pumped until the
    // refetched record has put the count back to 0.
    ASSERT_TRUE(pumpUntil([&] { return me().items[4][3] == 0; }));
    EXPECT_EQ(warningText(), DataController::REFUSED_WARNING_KEY);
    EXPECT_GE(changes(), 2);  // the upgrade, and the screens told again after the refetch
}

}  // namespace
