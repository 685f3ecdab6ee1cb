/*
 * Runs the inventory calls against a fake rules context that stands for the own player's state.
 * The manager is static and finds ctx by itself, so ctx must live through the test, and the steps
 * build on each other's results.
 */
#include "world/model/InventoryManager.h"

#include <gtest/gtest.h>

#include "world/rules/RulesTestSupport.h"

using CM = ConfigManager;
using nlohmann::json;

TEST(InventoryManager, ItemsChestsAndEquipment) {
    rulestest::FakeRulesContext ctx;
    ctx.items = {{0, 1, 0}, {2, 0, 0}};
    ctx.chests = std::vector<int32_t>{3, 4};

    // Row 1, column 0 starts at 2, so adding 2 gives 4. Row 2 and column 3 don't exist and throw.
    InventoryManager::addItems(1, 0, 2);
    EXPECT_EQ(ctx.items[1][0], 4);
    EXPECT_THROW(InventoryManager::addItems(2, 0, 1), CM::LookupError);
    EXPECT_THROW(InventoryManager::addItems(0, 3, 1), CM::LookupError);

    InventoryManager::deleteChests(0, 2);
    EXPECT_EQ(*ctx.chests, (std::vector<int32_t>{1, 4}));
    // An amount of -1 empties the slot: 4 becomes 0, not 5.
    InventoryManager::deleteChests(1, -1);
    EXPECT_EQ(*ctx.chests, (std::vector<int32_t>{1, 0}));
    EXPECT_THROW(InventoryManager::deleteChests(2, 1), CM::LookupError);
    ctx.chests.reset();
    EXPECT_THROW(InventoryManager::deleteChests(0, 1), CM::LookupError);

    EXPECT_TRUE(InventoryManager::setEquippedItems(
        json::parse(R"([{"Item1": 3, "Item2": 1}, {"Item1": 0, "Item2": 2}])")));
    EXPECT_EQ(ctx.equipped, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {0, 2}}));
    EXPECT_FALSE(InventoryManager::setEquippedItems(json::parse(R"([{"Item1": "x"}])")));
    EXPECT_FALSE(InventoryManager::setEquippedItems(json::object()));
    // Both refused inputs left the earlier two pairs in place.
    EXPECT_EQ(ctx.equipped.size(), 2u);

    ctx.hasMe = false;
    EXPECT_THROW(InventoryManager::addItems(0, 0, 1), CM::LookupError);
}
