/*
 * Drives the building requests and the per-frame queue of BuildingController against a test
 * server. Upgrades and gem finishes change the client's city at once, so those tests check the
 * state right after the call and again after the answer, which must agree. Cancellations change
 * nothing until the answer comes, and a refused upgrade is undone by fetching the record again.
 * Other tests move the engine's clock and step a frame to see queue entries finish. The finish
 * times in the queue are absolute milliseconds on that clock.
 */
#include "world/actions/BuildingController.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "world/actions/ActionFixture.h"

namespace {

using Entry = std::tuple<BuildingType, int32_t, int64_t>;

// Adds shortcuts for the capital's queue, for level configs and for collecting the buildingUpdate
// events an action raises.
class BuildingControllerTest : public ActionFixture {
protected:
    // My record with the capital's build queue set, on the client and on the server.
    void useCapitalQueue(const std::vector<Entry>& queue) {
        // Starts from a complete record and appends to the queue of its first city, the capital.
        // Because a new record is loaded, values read from me() or capital() before this call may
        // be out of date.
        auto record = myRecord(eng->nowMs());
        auto& entries = record["cities"][0]["buildingInUpgrade"];
        for (const auto& [type, level, finish] : queue)
            entries.push_back({{"Item1", static_cast<int>(type)}, {"Item2", level}, {"Item3", finish}});
        useRecord(record);
    }
    const ConfigManager::BuildingConfig::BuildingLevelConfig& level(BuildingType type, int32_t lvl) {
        return ConfigManager::getBuildingConfig(type).levelAt(lvl);
    }
    // Collects the city ids in the order of the events, but only those raised while the action
    // runs. An answer that should count has to be waited for inside the action.
    std::vector<int64_t> updatesOf(const std::function<void()>& action) {
        std::vector<int64_t> seen;
        auto sub = BuildingController::buildingUpdate.subscribe([&](int64_t id) { seen.push_back(id); });
        action();
        return seen;
    }
};

// Checks that the second upgrade is chained to the end of the first, that both are paid at once,
// and that the two answers leave the client's prediction unchanged.
TEST_F(BuildingControllerTest, UpgradesQueueAfterTheLastEntryPayAndSendTheTuple) {
    const int64_t t0 = eng->nowMs();
    const auto storages = capital().cityResources.local_resource_storages;
    const auto updates = updatesOf([&] {
        buildings->requestBuildingUpgrade(CAPITAL, BuildingType::FARM, 3);
        // Inside this lambda a failed ASSERT leaves only the lambda, not the test, so the checks
        // after it would still run.
        ASSERT_TRUE(waitForAnswers("upgradeBuilding", 1));
        // The clock moves between the requests, so the second is made at t0 + 200 while its start
        // must still be farmEnd.
        eng->advanceClock(200);
        buildings->requestBuildingUpgrade(CAPITAL, BuildingType::LUMBERJACK, 2);
    });
    EXPECT_EQ(updates, (std::vector<int64_t>{CAPITAL, CAPITAL, CAPITAL}));  // with the first answer

    // The first starts now, the second where the first ends, not at its own request time.
    const int64_t farmEnd = t0 + level(BuildingType::FARM, 3).duration;
    const int64_t lumberEnd = farmEnd + level(BuildingType::LUMBERJACK, 2).duration;
    const std::vector<Entry> expected = {{BuildingType::FARM, 3, farmEnd},
                                         {BuildingType::LUMBERJACK, 2, lumberEnd}};
    EXPECT_EQ(capital().buildingInUpgrade, expected);
    // Works out the expected storages from the level costs, with resourceID as the index into the
    // storage.
    auto paid = storages;
    for (auto type : {BuildingType::FARM, BuildingType::LUMBERJACK})
        for (const auto& cost : level(type, type == BuildingType::FARM ? 3 : 2).costs)
            paid[static_cast<size_t>(cost.resourceID)] -= cost.amount;
    EXPECT_EQ(capital().cityResources.local_resource_storages, paid);
    EXPECT_EQ(played(&SoundStorage::buildingStart), 2);
    // The size is unsigned, so subtracting 2 below from a shorter list would wrap around. The
    // event checked is the last but one, since the LUMBERJACK upgrade logged the last.
    ASSERT_GE(analytics().size(), 2u);
    EXPECT_EQ(analytics()[analytics().size() - 2],
              (platform::FakeAnalytics::Event{"upgradeBuilding",
                                              {{"type", std::string("FARM")}, {"lvl", int64_t{3}}}}));

    ASSERT_TRUE(waitForAnswers("upgradeBuilding", 2));
    EXPECT_EQ(capital().buildingInUpgrade, expected);
    // Compares the body as text, so the key order and the missing spaces count too. The city goes
    // out as its coordinates and not as its id, and FARM goes out as 0.
    EXPECT_EQ(servers->worldServer().requests("upgradeBuilding")[0].body,
              R"({"Item1":"12-7","Item2":0,"Item3":3})");
    EXPECT_EQ(capital().cityResources.local_resource_storages, paid);
}

// The head has 1,000 ms left when it is finished, and the entries behind it move forward by just
// that time: 1,500 - 1,000 = 500 ms from now. The second upgrade keeps its own duration of 500 ms.
TEST_F(BuildingControllerTest, AGemFinishEndsTheHeadNowAndMovesTheRestEarlier) {
    const int64_t now = eng->nowMs();
    useCapitalQueue({{BuildingType::FARM, 3, now + 1'000}, {BuildingType::LUMBERJACK, 2, now + 1'500}});
    // Read after the queue was set, because that loaded a new record. Index 4 of the global
    // storage holds the diamonds.
    const float diamonds = me().playerResources.global_resource_storage[4];

    buildings->requestBuildingGem(CAPITAL, BuildingType::FARM, 3);
    EXPECT_EQ(capital().buildings[0]->level, 3);
    EXPECT_EQ(capital().buildingInUpgrade, (std::vector<Entry>{{BuildingType::LUMBERJACK, 2, now + 500}}));
    // The price follows from the time left, 1,000 ms, not from the full duration of the upgrade.
    EXPECT_EQ(me().playerResources.global_resource_storage[4],
              diamonds - ConfigManager::calcTimeToGems(1'000));
    EXPECT_EQ(played(&SoundStorage::gemUsage), 1);
    EXPECT_EQ(played(&SoundStorage::buildingFinishedNotification), 1);
    EXPECT_EQ(analytics().back(), (platform::FakeAnalytics::Event{
                                      "gemBuilding", {{"type", std::string("FARM")}, {"lvl", int64_t{3}}}}));

    ASSERT_TRUE(waitForAnswers("finishBuilding", 1));
    EXPECT_EQ(bodies("finishBuilding"),
              (std::vector<nlohmann::json>{{{"Item1", "12-7"}, {"Item2", 0}, {"Item3", 3}}}));
    // The answer has been applied by now, and the server must have moved the second entry to the
    // same end.
    EXPECT_EQ(capital().buildingInUpgrade, (std::vector<Entry>{{BuildingType::LUMBERJACK, 2, now + 500}}));
    EXPECT_EQ(capital().buildings[0]->level, 3);
}

// The end has to lie strictly before now, so an entry that ends at this very millisecond waits for
// a later frame. The sound has a limit of its own: it still plays 150 ms after the end and no
// longer at 250 ms, although the level rises in both cases.
TEST_F(BuildingControllerTest, EntriesFinishOnlyOnceTheirEndLiesBeforeNowWithTheSoundOnlyWhenFresh) {
    struct Case {
        const char* name;
        int64_t endedMsAgo;  // at the frame's clock
        bool finished;
        bool sound;
    };
    const Case cases[] = {
        {"ends exactly now", 0, false, false},
        {"ended 150 ms ago", 150, true, true},
        {"ended 250 ms ago", 250, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t now = eng->nowMs();
        // Each case needs a fresh record, since a finished case has raised the market at index 4
        // from level 1 to 2.
        loadMyRecord(myRecord(now));
        capital().buildingInUpgrade = {{BuildingType::MARKET, 2, now - c.endedMsAgo}};
        // The log gathers sounds across the cases, so it's emptied before the frame whose sounds
        // are counted.
        engine::AudioLog::clear();
        // A step of 0 runs the frame without moving the clock, which keeps endedMsAgo exact.
        eng->step(0);
        EXPECT_EQ(capital().buildingInUpgrade.empty(), c.finished);
        EXPECT_EQ(capital().buildings[4]->level, c.finished ? 2 : 1);
        EXPECT_EQ(played(&SoundStorage::buildingFinishedNotification), c.sound ? 1 : 0);
        eng->advanceClock(1'000);
    }
}

// Three ends pass while no frame runs, as after a long pause. The next frame has to replay them in
// order: accrue resources up to one entry's end, raise that building's level, then go on from
// there. Accruing straight to now would use one yield for the whole hour.
TEST_F(BuildingControllerTest, OverdueEntriesAllFinishInOneFrameEachAccruedToItsOwnEnd) {
    const int64_t start = eng->nowMs();
    capital().buildingInUpgrade = {{BuildingType::FARM, 3, start + 60'000},
                                   {BuildingType::LUMBERJACK, 2, start + 120'000},
                                   {BuildingType::STONEMASON, 2, start + 180'000}};
    struct Seen {
        int64_t accruedTo;
        int64_t globalAccruedTo;
        float food;
    };
    std::vector<Seen> seen;
    // Takes the values inside the event, because after the frame only the state following the last
    // finish is left.
    auto sub = BuildingController::buildingUpdate.subscribe([&](int64_t) {
        seen.push_back({capital().cityResources.last_update_realtime,
                        me().playerResources.last_update_realtime,
                        capital().cityResources.local_resource_storages[2]});
    });
    // Moves one hour ahead in one go, well past the last end at three minutes.
    eng->advanceClock(3'600'000);
    engine::AudioLog::clear();
    eng->step(0);

    ASSERT_EQ(seen.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The ends lie one minute apart, so the event for k = 0 must see start + 60,000 and the
        // one for k = 2 start + 180,000. City and global resources must have been brought to the
        // same moment.
        EXPECT_EQ(seen[k].accruedTo, start + 60'000 * static_cast<int64_t>(k + 1));
        EXPECT_EQ(seen[k].globalAccruedTo, start + 60'000 * static_cast<int64_t>(k + 1));
    }
    // The farm reached level 3 at the first end: food grows faster from there on.
    const float farm2PerMinute = level(BuildingType::FARM, 2).localYield.amount / 60.f;
    // Yields are per hour, so a sixtieth is what one minute adds. The first minute runs at level 2
    // on top of the 2,000 at the start, the second at level 3.
    const float farm3PerMinute = level(BuildingType::FARM, 3).localYield.amount / 60.f;
    EXPECT_NEAR(seen[0].food, 2000.f + farm2PerMinute, 0.01f);
    EXPECT_NEAR(seen[1].food - seen[0].food, farm3PerMinute, 0.01f);
    EXPECT_TRUE(capital().buildingInUpgrade.empty());
    EXPECT_EQ(capital().buildings[2]->level, 2);
    EXPECT_EQ(played(&SoundStorage::buildingFinishedNotification), 0);  // all long past
    // Each finish counts for the season pass.
    EXPECT_EQ(std::get<2>(me().pass), 3 * ConfigManager::tables().goldenPassLootConfig.pointsPerAction[0]);
}

// Unlike an upgrade, a cancellation leaves the queue as it is until the server has answered, so
// each request is followed by a check that nothing has changed yet.
TEST_F(BuildingControllerTest, CancellationsWaitForTheAnswer) {
    const int64_t now = eng->nowMs();
    useCapitalQueue({{BuildingType::FARM, 3, now + 60'000}, {BuildingType::WALL, 2, now + 90'000}});
    const auto queue = capital().buildingInUpgrade;
    const float wood = capital().cityResources.local_resource_storages[0];

    buildings->requestBuildingCancel(CAPITAL, BuildingType::WALL, 2);
    EXPECT_EQ(capital().buildingInUpgrade, queue);
    ASSERT_TRUE(waitForAnswers("cancelBuildingUpgrade", 1));
    // The cancelled WALL stood last, so the entry before it keeps its end.
    EXPECT_EQ(capital().buildingInUpgrade, (std::vector<Entry>{queue[0]}));
    // The full wood cost comes back. It stays 0 if the level costs no wood, and then the storage
    // must not change.
    float refund = 0;
    for (const auto& cost : level(BuildingType::WALL, 2).costs)
        if (cost.resourceID == LocalResource::WOOD) refund = cost.amount;
    EXPECT_EQ(capital().cityResources.local_resource_storages[0], wood + refund);

    buildings->requestBuildingCancelAll(CAPITAL);
    // Checked before the answer: cancelling the whole queue waits just as a single cancellation
    // does.
    EXPECT_EQ(capital().buildingInUpgrade.size(), 1u);
    ASSERT_TRUE(waitForAnswers("cancelAllBuildingUpgrades", 1));
    EXPECT_EQ(bodies("cancelAllBuildingUpgrades"), (std::vector<nlohmann::json>{{{"Item1", "12-7"}}}));
    EXPECT_TRUE(capital().buildingInUpgrade.empty());
}

TEST_F(BuildingControllerTest, ARefusedUpgradeIsUndoneByTheRefetchAndWarns) {
    // The server knows the capital as poorer than the client does: it cannot pay for the upgrade.
    auto poor = myRecord(eng->nowMs());
    poor["cities"][0]["cityResources"]["local_resource_storages"] = {10, 10, 10};
    // Changes only what the server knows. The client still counts on its richer storages and
    // queues the upgrade at once, so the entry is there before the refusal arrives.
    routes->setRecord(poor);

    std::vector<int64_t> updates;
    auto sub = BuildingController::buildingUpdate.subscribe([&](int64_t id) { updates.push_back(id); });
    buildings->requestBuildingUpgrade(CAPITAL, BuildingType::FARM, 3);
    EXPECT_EQ(capital().buildingInUpgrade.size(), 1u);

    // An empty queue shows that the refetched record has replaced the client's guess. The storages
    // and the farm's level must then be the server's as well.
    ASSERT_TRUE(pumpUntil([&] { return capital().buildingInUpgrade.empty(); }));
    EXPECT_EQ(capital().cityResources.local_resource_storages, (std::vector<float>{10, 10, 10}));
    EXPECT_EQ(capital().buildings[0]->level, 2);
    EXPECT_EQ(warningText(), DataController::REFUSED_WARNING_KEY);
    // The refused request must not be sent a second time.
    EXPECT_EQ(servers->worldServer().requests("upgradeBuilding").size(), 1u);
    // The upgrade, then every city again after the refetch.
    EXPECT_EQ(updates, (std::vector<int64_t>{CAPITAL, CAPITAL, TOWN}));
}

// The expected values follow 1 / (1 + pass + 0.03 x happiness): 0.25 gives 1 / 1.25 = 0.8, and
// happiness 5 gives 1 / 1.15. A pass bonus of -1 makes the divisor 0, and the factor must then be
// 1 instead of a division by zero.
TEST_F(BuildingControllerTest, SpeedFactorOfTheBonuses) {
    struct Case {
        const char* name;
        float pass;
        int32_t happiness;
        float expected;
    };
    const Case cases[] = {
        {"no bonus", 0.f, 0, 1.f},
        {"a quarter", 0.25f, 0, 0.8f},
        {"happiness 5 at 0.03 per point", 0.f, 5, 1.f / 1.15f},
        {"bonuses that cancel the base", -1.f, 0, 1.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        me().passBuildingSpeed = c.pass;
        me().happiness = c.happiness;
        EXPECT_FLOAT_EQ(BuildingController::getBuildingUpgradeSpeedFactor(capital()), c.expected);
    }
}

}  // namespace
