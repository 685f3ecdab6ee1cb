/*
 * Takes researches through their queue: started, finished with gems, finished by the clock, or
 * rolled back when the answer cannot be read. useResearch puts the same levels and queue on client
 * and server and then refreshes the controller's caches, so a request starts from an agreed state.
 * Requests change the queue and the storages at once, and the answer must then leave them as they
 * are. The remaining tests cover values derived from the levels, the research time factor,
 * training rounds and the unit counters.
 */
#include "world/actions/ResearchController.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "world/actions/ActionFixture.h"

namespace {

using Entry = std::tuple<int32_t, int64_t, int32_t>;  // (research id, finish, level)

class ResearchControllerTest : public ActionFixture {
protected:
    // Levels count from 0; a record holds -1 for a research that is not done yet.
    const ConfigManager::ResearchConfig::ResearchLevel& level(int32_t id, int32_t lvl) {
        return ConfigManager::getResearchConfig(id).levelAt(lvl);
    }
    // My record with these research levels and queue, on the client and on the server.
    void useResearch(const std::vector<std::pair<int32_t, int32_t>>& levels,
                     const std::vector<Entry>& queue = {}) {
        auto record = myRecord(eng->nowMs());
        for (const auto& [id, lvl] : levels) record["scienceLevel"][static_cast<size_t>(id)] = lvl;
        for (const auto& [id, finish, lvl] : queue)
            record["runningResearch"].push_back({{"Item1", id}, {"Item2", finish}, {"Item3", lvl}});
        useRecord(record);
        // Has to come after useRecord, because the caches are worked out from the record now in
        // place.
        research->updateCachesAfter();
    }
};

TEST_F(ResearchControllerTest, AStartQueuesAfterTheLastEntryAndPays) {
    const int64_t now = eng->nowMs();
    routes->setSettings({[] { return ActionFixtureClock::now(); }, true});  // room for two in the queue
    useResearch({}, {{1, now + 5'000, 0}});
    const float science = me().playerResources.global_resource_storage[2];
    int updates = 0;
    auto sub = ResearchController::researchUpdate.subscribe([&] { ++updates; });

    research->requestResearchStart(3, 0);
    // The new entry begins when the last one ends, 5,000 ms from now, and lasts one full duration
    // from there. Counting from now would let the two overlap.
    const std::vector<Entry> expected = {{1, now + 5'000, 0}, {3, now + 5'000 + level(3, 0).duration, 0}};
    EXPECT_EQ(me().runningResearch, expected);
    float cost = 0;
    // A level can cost several resources; only the science part is compared with storage 2.
    for (const auto& c : level(3, 0).costs) cost += c.resourceID == GlobalResource::SCIENCE ? c.amount : 0;
    EXPECT_EQ(me().playerResources.global_resource_storage[2], science - cost);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(played(&SoundStorage::researchStart), 1);
    EXPECT_EQ(analytics().back(), (platform::FakeAnalytics::Event{
                                      "upgradeResearch", {{"type", int64_t{3}}, {"lvl", int64_t{0}}}}));

    ASSERT_TRUE(waitForAnswers("research", 1));
    EXPECT_EQ(bodies("research"), (std::vector<nlohmann::json>{{{"Item1", 3}, {"Item2", 0}}}));
    // The answer matches the local change, so the entry is not queued twice and the cost is not
    // paid twice. It still raises a second update.
    EXPECT_EQ(me().runningResearch, expected);
    EXPECT_EQ(me().playerResources.global_resource_storage[2], science - cost);
    EXPECT_EQ(updates, 2);
}

TEST_F(ResearchControllerTest, AGemFinishGoesToTheRouteWithItsBlankAndMovesTheRest) {
    const int64_t now = eng->nowMs();
    useResearch({}, {{1, now + 60'000, 0}, {3, now + 90'000, 0}, {4, now + 150'000, 0}});
    const float diamonds = me().playerResources.global_resource_storage[4];

    // Research 1 has 60,000 ms left. Skipping them moves each later entry forward by the same
    // amount: 90,000 becomes 30,000 and 150,000 becomes 90,000. The gem price is also worked out
    // from those 60,000 ms.
    research->requestResearchGem(1, 0);
    EXPECT_EQ(research->getScienceLevel(1), 0);
    EXPECT_EQ(me().runningResearch, (std::vector<Entry>{{3, now + 30'000, 0}, {4, now + 90'000, 0}}));
    EXPECT_EQ(me().playerResources.global_resource_storage[4],
              diamonds - ConfigManager::calcTimeToGems(60'000));
    EXPECT_EQ(played(&SoundStorage::gemUsage), 1);
    EXPECT_EQ(played(&SoundStorage::unitResearched), 1);  // research 1 unlocks spearmen
    EXPECT_EQ(ig->eventBar->buttons(),
              (std::vector<EventBar::EventButton>{{EventBar::EventKind::RESEARCH_FINISHED, 1}}));
    // The tier is the limit configured for the level, not the level number.
    EXPECT_EQ(research->researchedTiers[static_cast<size_t>(PlayerEntityType::SPEARMAN)], level(1, 0).limit);

    // The blank at the end belongs to the route's name; without it the server would count a
    // different route.
    ASSERT_TRUE(waitForAnswers("finishResearch ", 1));
    const auto sent = servers->worldServer().requests("finishResearch ");
    ASSERT_EQ(sent.size(), 1u);
    // Compared as text and not as parsed JSON, so the order of the keys and the missing spaces
    // count too.
    EXPECT_EQ(sent[0].body, R"({"Item1":1,"Item2":0})");
    // The answer must not move the remaining entries forward a second time.
    EXPECT_EQ(me().runningResearch, (std::vector<Entry>{{3, now + 30'000, 0}, {4, now + 90'000, 0}}));
    EXPECT_EQ(analytics().back(),
              (platform::FakeAnalytics::Event{"gemResearch", {{"type", int64_t{1}}, {"lvl", int64_t{0}}}}));
}

// The server refused the start, but its answer came garbled as a 200: my record is fetched again and
// the research no longer shows as running.
TEST_F(ResearchControllerTest, AnUnreadableAcceptedAnswerBringsBackTheServersRecord) {
    useResearch({});
    const float science = me().playerResources.global_resource_storage[2];
    struct Case {
        const char* name;
        testserver::RouteScript script;
    };
    // These fail at different points: the first text ends inside an array and cannot be parsed,
    // while the second is valid JSON but holds no record.
    const Case cases[] = {
        {"cut short", testserver::RouteScript::answer(200, R"({"scienceLevel":[0,)")},
        {"null", testserver::RouteScript::answer(200, "null")},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servers->worldServer().script("research", testserver::RouteScript(c.script).count(1));
        research->requestResearchStart(3, 0);
        // The start shows locally first, which is what the fetched record has to take back.
        ASSERT_EQ(me().runningResearch.size(), 1u);
        ++n;
        // Both conditions are needed, because the server can have counted the request before the
        // client has applied its record. The count must equal n, so one unreadable answer causes
        // exactly one fetch.
        ASSERT_TRUE(pumpUntil([&] {
            return servers->worldServer().requestCount("getPlayer") == n && me().runningResearch.empty();
        })) << "getPlayer asked " << servers->worldServer().requestCount("getPlayer") << " times";
        // The science paid locally at the start is back as well.
        EXPECT_EQ(me().playerResources.global_resource_storage[2], science);
        EXPECT_EQ(warningText(), "");  // not a refusal the player is told of
    }
}

TEST_F(ResearchControllerTest, QueueHeadsFinishByTheClockWithTheirSoundWhileFresh) {
    const int64_t now = eng->nowMs();
    // An economy research, then a unit research, both overdue; the second ended 150 ms ago.
    useResearch({}, {{10, now - 5'000, 0}, {1, now - 150, 0}});
    // A single step works off both overdue heads, not just the first.
    eng->step(0);
    EXPECT_TRUE(me().runningResearch.empty());
    EXPECT_EQ(research->getScienceLevel(10), 0);
    EXPECT_EQ(research->getScienceLevel(1), 0);
    // The economy research ended 5 seconds ago and stays silent, while the one that ended 150 ms
    // ago is heard. Both still get their button.
    EXPECT_EQ(played(&SoundStorage::otherResearched), 0);
    EXPECT_EQ(played(&SoundStorage::unitResearched), 1);
    EXPECT_EQ(ig->eventBar->buttons().size(), 2u);
    // The economy research raised its resource's factor.
    const auto& economy = ConfigManager::getResearchConfig(10);
    // A research raises either a global or a local resource. The check guards the choice below,
    // which dereferences the local id when there is no global one.
    ASSERT_TRUE(economy.globalResourceID || economy.localResourceID);
    const float factor =
        economy.globalResourceID
            ? me().playerResources
                  .global_resource_science_boni[static_cast<size_t>(*economy.globalResourceID)]
            : me().playerResources.local_resource_science_boni[static_cast<size_t>(*economy.localResourceID)];
    // The factor starts at 1, and the level's increase is added to it.
    EXPECT_FLOAT_EQ(factor, 1.f + level(10, 0).resourceIncrease);
}

TEST_F(ResearchControllerTest, DerivedValuesOfMyLevels) {
    // Only army size 0 is researched in the fixture.
    EXPECT_EQ(research->researchedTiers[0], 0);  // settlers and scouts without research
    EXPECT_EQ(research->researchedTiers[1], 0);
    // No research unlocks this type, so its research id is -1 although its tier is 0.
    EXPECT_EQ(research->relevantResearchIds[0], -1);
    // For a type that needs research, tier -1 means that it is still locked.
    EXPECT_EQ(research->researchedTiers[static_cast<size_t>(PlayerEntityType::SPEARMAN)], -1);
    EXPECT_EQ(research->getMaxArmySize(), level(0, 0).limit);
    EXPECT_EQ(research->getUnlockedTuppiCount(), 0);

    useResearch({{0, -1}, {1, 1}, {2, 2}, {15, 0}});
    EXPECT_EQ(research->getMaxArmySize(), 0);  // not researched
    EXPECT_EQ(research->researchedTiers[static_cast<size_t>(PlayerEntityType::SPEARMAN)], level(1, 1).limit);
    EXPECT_EQ(research->relevantResearchIds[static_cast<size_t>(PlayerEntityType::SPEARMAN)], 1);
    EXPECT_EQ(research->getUnlockedTuppiCount(), level(2, 2).limit);
    EXPECT_FLOAT_EQ(research->getBuildingSpeedBonus(), level(15, 0).resourceIncrease);
    // Levels -1, 1, 2 and 0 count 0 + 2 + 3 + 1.
    EXPECT_EQ(me().statistic.totalResearchesResearched, 6);
}

TEST_F(ResearchControllerTest, ResearchTimeFactorAndTrainingRounds) {
    ConfigManager::editTables([](ConfigManager::Tables& t) { t.happinessConfig.researchSpeed = 0.05f; });
    struct Case {
        int32_t happiness;
        float factor;
    };
    // At 0.05 per point, 3 points give 1 / (1 + 0.15). At -20 the same formula would divide by 0;
    // the expected factor there is 1.
    for (const Case& c : {Case{0, 1.f}, Case{3, 1.f / 1.15f}, Case{-20, 1.f}}) {
        SCOPED_TRACE(c.happiness);
        me().happiness = c.happiness;
        EXPECT_FLOAT_EQ(research->getResearchTimeFactor(), c.factor);
    }

    // Clears the -20 left by the last case before the training rounds are measured.
    me().happiness = 0;
    const auto& barracks = *capital().getBuilding(BuildingType::BARRACKS);
    const int32_t buildtime = ConfigManager::getUnitConfig(PlayerEntityType::SPEARMAN, 6).buildtime;
    const int32_t reduction = barracks.getCurrentLevelConfig().trainTimeReduction;
    // Keeps the expectations apart: with 3 rounds, for instance, a training begun now needs 3, one
    // begun a round ago 2, and only the long overdue one falls to the minimum of 1.
    ASSERT_GT(buildtime - reduction, 2);
    const int32_t round = GameStateLoader::currState->current_GLOBAL_Round;
    EXPECT_EQ(research->getUnitTrainRoundsLeft(round, PlayerEntityType::SPEARMAN, 6, barracks),
              buildtime - reduction);
    EXPECT_EQ(research->getUnitTrainRoundsLeft(round - 1, PlayerEntityType::SPEARMAN, 6, barracks),
              buildtime - reduction - 1);
    // A training that should have ended long ago still needs a round.
    EXPECT_EQ(research->getUnitTrainRoundsLeft(round - 100, PlayerEntityType::SPEARMAN, 6, barracks), 1);
}

TEST_F(ResearchControllerTest, UnitCountersByType) {
    // Warlords and settlers have counters of their own, so only the two archers add to the army
    // size. Stopping one of them lowers it from 2 to 1.
    for (auto type : {PlayerEntityType::WARLORD, PlayerEntityType::SETTLER, PlayerEntityType::ARCHER,
                      PlayerEntityType::ARCHER})
        ResearchController::onUnitTrainStarted(type);
    EXPECT_EQ(std::tuple(me().usedWarlords, me().usedSettlersize, me().usedArmysize), std::tuple(1, 1, 2));
    ResearchController::onUnitTrainingStopped(PlayerEntityType::ARCHER);
    EXPECT_EQ(research->getUsedArmySize(), 1);
}

}  // namespace
