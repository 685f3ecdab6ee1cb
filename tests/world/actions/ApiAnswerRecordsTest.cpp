/*
 * Builds one valid JSON answer for each of several kinds of server answer, then damages copies of
 * it and checks what the matching fromJson accepts. The builders stack: economy() holds the global
 * part, cityEconomy() adds the city part, and the others patch their own keys onto one of these or
 * start from scratch. The first test runs a table of good and damaged answers through the readers
 * and checks only acceptance and the error text. The second reads good answers and checks the
 * values and the results derived from them. Builders return fresh values, so no case can affect
 * another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "world/actions/ApiAnswerBuilding.h"
#include "world/actions/ApiAnswerChestOpen.h"
#include "world/actions/ApiAnswerCrafting.h"
#include "world/actions/ApiAnswerCrownMultiCraft.h"
#include "world/actions/ApiAnswerFlag.h"
#include "world/actions/ApiAnswerFlagPack.h"
#include "world/actions/ApiAnswerGlobalLocalEconomy.h"
#include "world/actions/ApiAnswerPurchase.h"
#include "world/actions/ApiAnswerQuest.h"
#include "world/actions/ApiAnswerResearch.h"
#include "world/actions/ApiAnswerTrainUnit.h"
#include "world/actions/ApiAnswerTuppes.h"

namespace {

using nlohmann::json;

// Six global storages belong to a valid answer; the table below expects five to be rejected. The
// braces become an object because each inner list is a pair that starts with a string, while a
// plain list of numbers becomes an array.
json economy() {
    return {{"updateTimestamp", 1'767'225'600'000}, {"newGlobalResourceStorages", {1, 2, 3, 4, 5, 6}}};
}
// Builds on economy() with a city id and exactly three local storages. Tests that drop cityId or
// newLocalResourceStorages expect the building answer to be rejected.
json cityEconomy() {
    json j = economy();
    j["cityId"] = 500;
    j["newLocalResourceStorages"] = {7, 8, 9};
    return j;
}
// merge_patch merges objects key by key, replaces arrays whole and removes a key whose patch value
// is null. So patching productionplace with only Item1 = 19 keeps Item2 and Item3, and patching
// cityFlag with null tests an absent key, not a null one. The answer is taken by value, so the
// caller's copy stays as it was.
json with(json j, const json& patch) {
    j.merge_patch(patch);
    return j;
}
// Works on a copy as well. Erasing a key that isn't there does nothing, so a misspelt key would
// leave the answer valid and the case would fail on its expected result.
json without(json j, const char* key) {
    j.erase(key);
    return j;
}

// The position in buildings must equal the buildingType, so type 0 comes first; the null after it
// is a slot without a building. That null survives with(), because merge_patch copies arrays whole
// and drops nulls only as values of object keys. A queue entry holds type, level and finish time
// as Item1 to Item3.
json building() {
    return with(cityEconomy(),
                {{"buildings", {{{"buildingType", 0}, {"level", 2}}, nullptr}},
                 {"buildingInUpgrade", {{{"Item1", 0}, {"Item2", 3}, {"Item3", 99}}}},
                 {"pass", {{"Item1", 1}, {"Item2", 2}, {"Item3", 3}, {"Item4", 4}, {"Item5", 5}}}});
}
// The level -1 is the lowest one accepted, and -2 is rejected further down. A research in the
// queue has a stricter bound: -1 is rejected there. The pass carries Item1 alone here, against
// five items in building(), and the answer must still be read.
json research() {
    return with(economy(), {{"scienceLevel", {-1, 0, 2}},
                            {"runningResearch", {{{"Item1", 1}, {"Item2", 99}, {"Item3", 1}}}},
                            {"pass", {{"Item1", 1}}}});
}
// Item1 = 3 reads as SPEARMAN, as the second test shows. The buildingType has to be one that
// trains units: 9 is accepted and 4 is not.
json train() {
    return with(economy(), {{"cityId", 500},
                            {"productionplace", {{"Item1", 3}, {"Item2", 4}, {"Item3", 1}}},
                            {"buildingType", 9},
                            {"usedArmysize", 1},
                            {"usedWarlords", 0},
                            {"usedSettlersize", 2}});
}
// flagInventory is nested one level deeper than the other lists of pairs: a list of lists. The
// flag of the city may be missing, the inventory may not.
json flag() {
    return with(cityEconomy(), {{"cityFlag", {{"Item1", 4}, {"Item2", 1}, {"Item3", 99}}},
                                {"flagInventory", {{{{"Item1", 0}, {"Item2", 3}}}}}});
}
// The storage needs exactly 16 entries, and fifteen are rejected. It is built from a vector
// because the braces {16, 5} would give a list of two numbers. The rows of items must share one
// length, here two.
json crafting() {
    return {{"crafting_resource_storage", json(std::vector<int64_t>(16, 5))},
            {"equippedItems", {{{"Item1", 0}, {"Item2", 1}}}},
            {"items", {{1, 0}, {0, 2}}},
            {"itemsUpgraded", 3}};
}
// chests is indexed by plane, row and tier. Summed per tier over both planes this gives 1+0+2+0 =
// 3, 2+1+0+0 = 3 and 3+0+0+1 = 4, which the second test expects from chestCounts(). The rows per
// plane and the tiers per cell must stay equal throughout.
json tuppes() {
    return {{"chests", {{{1, 2, 3}, {0, 1, 0}}, {{2, 0, 0}, {0, 0, 1}}}},
            {"tuppi", {{{"id", 0}, {"finishAt", 99}, {"destination", "4-5"}, {"chestLoot", {1, 0, 0}}}}},
            {"tuppiSent", 4}};
}
// Each loot list has the length of its storage: six global, three local and sixteen crafting
// entries. The table shortens the local one to two and expects a rejection.
json chestOpen() {
    return with(cityEconomy(), {{"globalResourceLoot", {0, 0, 0, 0, 1, 0}},
                                {"localResourceLoot", {5, 0, 0}},
                                {"craftingResourceLoot", json(std::vector<int64_t>(16, 0))},
                                {"itemLoot", {{0, 1}}}});
}
// Each opened pack pairs a number in Item1 with a list of flag and count pairs in Item2. The list
// of packs may be absent or null in an answer, but globalMe must be there with its
// campaignProgress.
json purchase() {
    return {{"globalMe", {{"username", "me"}, {"campaignProgress", {3}}}},
            {"flagChestsOpened", {{{"Item1", 2}, {"Item2", {{{"Item1", 4}, {"Item2", 1}}}}}}}};
}

TEST(DataControllerAnswerRecords, ReadWholeRecordsAndRejectWhatWouldCorruptState) {
    using Reader = std::function<bool(const json&)>;
    // The fromJson functions return different record types, so this wraps each into one signature
    // that only tells whether a record came out. That lets a single table hold them all.
    auto reads = [](auto fromJson) -> Reader {
        return [fromJson](const json& j) {
            std::string error;
            const bool ok = fromJson(j, &error).has_value();
            // Checks both directions: a record that was read must leave the error empty, and a
            // rejected answer must come with a text.
            EXPECT_EQ(ok, error.empty()) << error;
            return ok;
        };
    };
    // Case keeps a reference to its reader, so these need names and must outlive the table.
    const Reader buildingR = reads(ApiAnswerBuilding::fromJson),
                 researchR = reads(ApiAnswerResearch::fromJson), trainR = reads(ApiAnswerTrainUnit::fromJson),
                 flagR = reads(ApiAnswerFlag::fromJson), craftingR = reads(ApiAnswerCrafting::fromJson),
                 tuppesR = reads(ApiAnswerTuppes::fromJson), questR = reads(ApiAnswerQuest::fromJson),
                 chestR = reads(ApiAnswerChestOpen::fromJson),
                 crownR = reads(ApiAnswerCrownMultiCraft::fromJson),
                 packR = reads(ApiAnswerFlagPack::fromJson), purchaseR = reads(ApiAnswerPurchase::fromJson),
                 crownsR = reads(ApiAnswerGlobalLocalEconomy::fromJson);
    struct Case {
        const char* name;
        const Reader& reader;
        json answer;
        bool ok;
    };
    // Most damaged cases differ from a valid answer in one point, so a failure points at one
    // check. For example, type 1 at index 0 is rejected although both values are valid alone. The
    // expected true cases beside them mark what may be missing, such as productionplace.
    const Case cases[] = {
        {"building", buildingR, building(), true},
        {"building: null", buildingR, nullptr, false},
        {"building: an array", buildingR, json::array(), false},
        {"building: no global storages", buildingR, without(building(), "newGlobalResourceStorages"), false},
        {"building: five global storages", buildingR,
         with(building(), {{"newGlobalResourceStorages", {1, 2, 3, 4, 5}}}), false},
        {"building: no local storages", buildingR, without(building(), "newLocalResourceStorages"), false},
        {"building: no city", buildingR, without(building(), "cityId"), false},
        {"building: no buildings", buildingR, without(building(), "buildings"), false},
        {"building: a building at another type's index", buildingR,
         with(building(), {{"buildings", {{{"buildingType", 1}, {"level", 2}}}}}), false},
        {"building: a negative level", buildingR,
         with(building(), {{"buildings", {{{"buildingType", 0}, {"level", -1}}}}}), false},
        {"building: a queue entry of no type", buildingR,
         with(building(), {{"buildingInUpgrade", {{{"Item1", 11}, {"Item2", 3}, {"Item3", 99}}}}}), false},
        {"building: no pass", buildingR, without(building(), "pass"), false},
        {"building: a fraction for a level", buildingR,
         with(building(), {{"buildings", {{{"buildingType", 0}, {"level", 2.5}}}}}), false},
        {"research", researchR, research(), true},
        {"research: a level below -1", researchR, with(research(), {{"scienceLevel", {-2}}}), false},
        {"research: a negative research in the queue", researchR,
         with(research(), {{"runningResearch", {{{"Item1", -1}, {"Item2", 99}, {"Item3", 1}}}}}), false},
        {"train", trainR, train(), true},
        {"train: no training place", trainR, without(train(), "productionplace"), true},
        {"train: not a training building", trainR, with(train(), {{"buildingType", 4}}), false},
        {"train: a unit of no type", trainR, with(train(), {{"productionplace", {{"Item1", 19}}}}), false},
        {"flag", flagR, flag(), true},
        {"flag: no flag", flagR, with(flag(), {{"cityFlag", nullptr}}), true},
        {"flag: a flag of no type", flagR, with(flag(), {{"cityFlag", {{"Item1", 7}}}}), false},
        {"flag: no inventory", flagR, without(flag(), "flagInventory"), false},
        {"crafting", craftingR, crafting(), true},
        {"crafting: fifteen storages", craftingR,
         with(crafting(), {{"crafting_resource_storage", json(std::vector<int64_t>(15, 5))}}), false},
        {"crafting: rows of different lengths", craftingR, with(crafting(), {{"items", {{1, 0}, {0}}}}),
         false},
        {"explorers", tuppesR, tuppes(), true},
        {"explorers: a shorter row of chests", tuppesR,
         with(tuppes(), {{"chests", {{{1, 2, 3}, {0, 1, 0}}, {{2, 0, 0}}}}}), false},
        {"explorers: a shorter cell of chests", tuppesR, with(tuppes(), {{"chests", {{{1, 2, 3}, {0, 1}}}}}),
         false},
        {"explorers: a destination off the map", tuppesR,
         with(tuppes(), {{"tuppi", {{{"id", 0}, {"destination", "-4-5"}}}}}), false},
        {"explorers: no list", tuppesR, without(tuppes(), "tuppi"), false},
        {"quest", questR, with(cityEconomy(), {{"queststages", {0, 2}}}), true},
        {"chest opening", chestR, chestOpen(), true},
        {"chest opening: loot of two resources", chestR, with(chestOpen(), {{"localResourceLoot", {5, 0}}}),
         false},
        {"crowns of several cities", crownR,
         with(economy(), {{"newLocalResourceStoragesPerCity", {{{"Item1", 500}, {"Item2", {1, 2, 3}}}}}}),
         true},
        {"crowns: a city with two storages", crownR,
         with(economy(), {{"newLocalResourceStoragesPerCity", {{{"Item1", 500}, {"Item2", {1, 2}}}}}}),
         false},
        {"crowns of one city", crownsR, cityEconomy(), true},
        {"flag pack", packR, {{"loot", {{{"Item1", 2}, {"Item2", 0}}}}}, true},
        {"flag pack: a negative level", packR, {{"loot", {{{"Item1", 2}, {"Item2", -1}}}}}, false},
        {"purchase", purchaseR, purchase(), true},
        {"purchase: no pack opened", purchaseR, with(purchase(), {{"flagChestsOpened", nullptr}}), true},
        {"purchase: no account record", purchaseR, without(purchase(), "globalMe"), false},
        {"purchase: an account record without levels",
         purchaseR,
         {{"globalMe", {{"username", "me"}}}, {"flagChestsOpened", nullptr}},
         false},
    };
    // Uses EXPECT and a trace with the name, so one failing case is reported by name and the rest
    // still run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reader(c.answer), c.ok);
    }
}

TEST(DataControllerAnswerRecords, FieldsAndDerivedValues) {
    auto b = ApiAnswerBuilding::fromJson(building());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->cityId, 500);
    EXPECT_EQ(b->newLocalResourceStorages, (std::vector<float>{7, 8, 9}));
    ASSERT_EQ(b->buildings.size(), 2u);
    EXPECT_EQ(b->buildings[0]->level, 2);
    // The null in the list becomes an empty slot instead of being dropped, which keeps the later
    // indexes equal to the building types.
    EXPECT_FALSE(b->buildings[1]);
    EXPECT_EQ(b->buildingInUpgrade,
              (std::vector<std::tuple<BuildingType, int32_t, int64_t>>{{BuildingType::FARM, 3, 99}}));
    EXPECT_EQ(b->pass, std::tuple(1, 2, 3, 4, 5));

    // (SETTLER, 0, 0) stands for no training.
    auto t = ApiAnswerTrainUnit::fromJson(
        with(train(), {{"productionplace", {{"Item1", 0}, {"Item2", 0}, {"Item3", 0}}}}));
    ASSERT_TRUE(t);
    // The stored tuple stays as it was sent; only trainingOrNone() turns it into nothing. Code
    // that looks at productionplace alone would take this for a running training.
    EXPECT_TRUE(t->productionplace);
    EXPECT_FALSE(t->trainingOrNone());
    EXPECT_EQ(ApiAnswerTrainUnit::fromJson(train())->trainingOrNone(),
              std::tuple(PlayerEntityType::SPEARMAN, 4, 1));

    // Chest counts per tier over every plane and every row.
    EXPECT_EQ(ApiAnswerTuppes::fromJson(tuppes())->chestCounts(), (std::vector<int32_t>{3, 3, 4}));
    // Without planes the number of tiers is unknown, so the result is empty and not three zeros.
    // Callers can't index it by tier without checking its size.
    EXPECT_EQ(ApiAnswerTuppes::fromJson(with(tuppes(), {{"chests", json::array()}}))->chestCounts(),
              std::vector<int32_t>{});

    auto p = ApiAnswerPurchase::fromJson(purchase());
    // Both levels are optional, so the two checks must pass before the dereferences below.
    ASSERT_TRUE(p && p->flagChestsOpened);
    EXPECT_EQ(p->globalMe.username, "me");
    EXPECT_EQ((*p->flagChestsOpened)[0].second, (ApiAnswerPurchase::Flags{{PlayerFlagType::GOLDFLAG, 1}}));
}

}  // namespace
