/*
 * Trains and cancels units in the capital and checks the player's state at two moments: right
 * after the call, when place, counters and stock have already changed locally, and again once the
 * server's answer has been handled. The second look shows that the answer confirms the local
 * change and does not apply it twice. The last test needs no server and hands an answer straight
 * to the handler.
 */
#include "world/actions/UnitTrainController.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "world/actions/ActionFixture.h"

namespace {

using Place = std::optional<std::tuple<PlayerEntityType, int32_t, int32_t>>;

class UnitTrainControllerTrainingTest : public ActionFixture {
protected:
    // The building is used without a check, so it has to exist in the capital. An empty result
    // means that nothing is in training there.
    Place placeOf(BuildingType type) { return capital().getBuilding(type)->productionplace; }
    // Changes a copy of the storages, so the player's own stay as they are. A sign of -1 gives the
    // stock after paying and +1 the stock after a refund. Call it before the action under test,
    // because it starts from the stock of that moment.
    std::vector<float> afterCosts(PlayerEntityType type, int32_t tier, float sign) {
        auto storages = me().playerResources.global_resource_storage;
        for (const auto& cost : ConfigManager::getUnitConfig(type, tier).costs)
            storages[static_cast<size_t>(cost.resourceID)] += sign * cost.amount;
        return storages;
    }
};

TEST_F(UnitTrainControllerTrainingTest, ShipsTrainInTheHarbourAndLandUnitsInTheBarracks) {
    struct Case {
        PlayerEntityType type;
        int32_t tier;
        BuildingType building;
        // The counts add up over the cases: the ship brings the army to 1, and the settler then
        // raises the settlers to 1 while the army stays at 1.
        std::tuple<int32_t, int32_t, int32_t> counters;  // warlords, settlers, army afterwards
    };
    const Case cases[] = {
        {PlayerEntityType::RANGEDSHIP, 1, BuildingType::HARBOR, {0, 0, 1}},
        {PlayerEntityType::SETTLER, 0, BuildingType::BARRACKS, {0, 1, 1}},
    };
    int updates = 0;
    auto sub = UnitTrainController::unitTrainUpdate.subscribe([&] { ++updates; });
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(enumName(c.type));
        const auto paid = afterCosts(c.type, c.tier, -1.f);
        eng->advanceClock(1'000);
        engine::AudioLog::clear();
        training->requestUnitTrain(CAPITAL, c.type, c.tier);
        EXPECT_EQ(placeOf(c.building), std::tuple(c.type, 1, c.tier));
        EXPECT_EQ(std::tuple(me().usedWarlords, me().usedSettlersize, me().usedArmysize), c.counters);
        EXPECT_EQ(me().playerResources.global_resource_storage, paid);
        EXPECT_EQ(played(&SoundStorage::unitStart), 1);
        EXPECT_EQ(analytics().back(),
                  (platform::FakeAnalytics::Event{"trainUnit",
                                                  {{"type", enumName(c.type)}, {"lvl", int64_t{c.tier}}}}));
        ASSERT_TRUE(waitForAnswers("trainUnit", ++sent));
        EXPECT_EQ(
            bodies("trainUnit").back(),
            (nlohmann::json{
                {"Item1", "12-7"}, {"Item2", static_cast<int>(c.type)}, {"Item3", c.tier}, {"Item4", -1}}));
        EXPECT_EQ(placeOf(c.building), std::tuple(c.type, 1, c.tier));
        EXPECT_EQ(me().playerResources.global_resource_storage, paid);
    }
    // Two trainings with two updates each, counted up to the handled answer.
    EXPECT_EQ(updates, 4);
}

TEST_F(UnitTrainControllerTrainingTest, ACancelRefundsInFullAndItsAnswerClearsThePlace) {
    training->requestUnitTrain(CAPITAL, PlayerEntityType::SPEARMAN, 0);
    ASSERT_TRUE(waitForAnswers("trainUnit", 1));
    // Taken after the training was paid, so adding the costs leads back to the stock before it.
    const auto refunded = afterCosts(PlayerEntityType::SPEARMAN, 0, 1.f);

    training->requestUnitTrainCancel(CAPITAL, BuildingType::BARRACKS);
    EXPECT_FALSE(placeOf(BuildingType::BARRACKS));
    EXPECT_EQ(me().usedArmysize, 0);
    EXPECT_EQ(me().playerResources.global_resource_storage, refunded);
    ASSERT_TRUE(waitForAnswers("cancelTrainUnit", 1));
    EXPECT_EQ(bodies("cancelTrainUnit"), (std::vector<nlohmann::json>{{{"Item1", "12-7"}, {"Item2", 8}}}));
    EXPECT_FALSE(placeOf(BuildingType::BARRACKS));
    EXPECT_EQ(me().playerResources.global_resource_storage, refunded);
}

TEST_F(UnitTrainControllerTrainingTest, TheAnswersTrainingPlace) {
    struct Case {
        const char* name;
        nlohmann::json place;
        Place expected;
    };
    const Case cases[] = {
        {"a unit", {{"Item1", 3}, {"Item2", 1}, {"Item3", 2}}, std::tuple(PlayerEntityType::SPEARMAN, 1, 2)},
        {"(SETTLER, 0, 0) is none", {{"Item1", 0}, {"Item2", 0}, {"Item3", 0}}, std::nullopt},
        {"none", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An archer is put in first, so an empty place afterwards shows that the answer cleared
        // it.
        capital().getBuilding(BuildingType::BARRACKS)->productionplace =
            std::tuple(PlayerEntityType::ARCHER, 1, 0);
        // The counters get the different values 4, 1 and 2, so a mix-up among them would show.
        training->handleRelevantResponse({{"updateTimestamp", eng->nowMs()},
                                          {"newGlobalResourceStorages", {1, 2, 3, 4, 5, 6}},
                                          {"cityId", CAPITAL},
                                          {"productionplace", c.place},
                                          {"buildingType", 8},
                                          {"usedArmysize", 4},
                                          {"usedWarlords", 1},
                                          {"usedSettlersize", 2}});
        EXPECT_EQ(placeOf(BuildingType::BARRACKS), c.expected);
        EXPECT_EQ(me().playerResources.global_resource_storage, (std::vector<float>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(std::tuple(me().usedArmysize, me().usedWarlords, me().usedSettlersize),
                  std::tuple(4, 1, 2));
    }
}

}  // namespace
