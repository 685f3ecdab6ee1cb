/*
 * Checks my global resources: how stored amounts grow from hourly rates and boni, how the server's
 * amounts replace them, and how the per-frame update makes globals and cities accrue.
 * ResourceManager is used through static calls and finds the record and the cities in ctx, while
 * the time comes from the engine clock or an argument. updateResourceStatistics lowers a cool-down
 * by the frame time and accrues when it falls below 0. The tests step the engine before they call
 * it, so that the accrual sees the new time.
 */
#include "world/model/ResourceManager.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "map/replay/ReportLog.h"
#include "world/model/RealtimeCity.h"
#include "world/rules/RulesTestSupport.h"

using CM = ConfigManager;
using nlohmann::json;
using rulestest::FakeRulesContext;

namespace {

// My economy: 3,600 gold and 360 iron per hour, everything else 0; multipliers 1.
class ResourceManagerEconomy : public ::testing::Test {
protected:
    void SetUp() override {
        rulestest::loadFixtureConfig();
        auto& r = ctx.resources;
        // Starts the elapsed time at 0, so growth begins with the first clock step of a test.
        r.last_update_realtime = engine.nowMs();
        // Gold is index 0, iron 1 and diamond 4; a rate stands at the same index as its amount.
        r.global_resource_storage = {100, 50, 0, 0, 10, 0};
        r.global_resource_rates = {3600, 360, 0, 0, 0, 0};
        r.global_resource_science_boni = {1, 1, 1, 1, 1, 1};
        r.global_resource_pass_boni = {1, 1, 1, 1, 1, 1};
        r.local_resource_science_boni = {1, 1, 1};
        r.local_resource_pass_boni = {1, 1, 1};
        // Sixteen slots, so 0 to 15 are the valid crafting ids.
        r.crafting_resource_storage = std::vector<int64_t>(16, 0);
        // The cool-down is static and outlives a test. Without this reset the frame counts below
        // would depend on the test that ran before.
        ResourceManager::statisticUpdateCoolDown = 1.f;
    }

    engine::Engine engine;
    FakeRulesContext ctx;
};

}  // namespace

TEST_F(ResourceManagerEconomy, HappinessFactor) {
    struct Case {
        float resourceProduction;
        int32_t happiness;
        float factor;
    };
    // The bonus is counted in whole percent, and a half goes to the even neighbour. 0.05 with
    // happiness 3 puts 15 percent on top, with -4 it takes 20 percent off, and happiness 0 leaves
    // the factor at 1.
    const Case cases[] = {
        {0.05f, 3, 1.15f},  {0.05f, 0, 1.f}, {0.025f, 1, 1.02f},  // 2.5 rounds to 2
        {0.035f, 1, 1.04f},                                       // 3.5 rounds to 4
        {0.05f, -4, 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resourceProduction << " x " << c.happiness);
        CM::editTables([&](CM::Tables& t) { t.happinessConfig.resourceProduction = c.resourceProduction; });
        ctx.me.happiness = c.happiness;
        EXPECT_FLOAT_EQ(ResourceManager::getResourceHappinessFactor(), c.factor);
    }
}

TEST_F(ResourceManagerEconomy, StoragesGrowWithoutCap) {
    ctx.me.happiness = 2;  // factor 1.1
    EXPECT_FLOAT_EQ(ResourceManager::getGlobalResRateTotal(GlobalResource::GOLD), 3960.f);
    engine.advanceClock(30 * 60 * 1000);
    // Half an hour at 3,600 x 1.1 = 3,960 per hour adds 1,980. The amount is computed at the read;
    // no accrual has run.
    EXPECT_NEAR(ResourceManager::getGlobalResStorage(GlobalResource::GOLD), 100 + 1980, 0.01);
    EXPECT_FLOAT_EQ(ResourceManager::getGlobalResStorage(GlobalResource::DIAMOND), 10.f);
    engine.advanceClock(1000 * 3'600'000LL);
    // 1,000 more hours add 3,960,000 gold, and nothing cuts them off.
    EXPECT_GT(ResourceManager::getGlobalResStorage(GlobalResource::GOLD), 3'000'000.f);
}

TEST_F(ResourceManagerEconomy, OncePerSecondAgainstTheEngineClock) {
    // Frames of 0.25 s: the first accrual after one second of frames.
    const int64_t start = engine.nowMs();
    // 0.25 is exact in binary, so four frames bring the cool-down from 1 to exactly 0. That is not
    // yet below 0, so the 100 gold stay.
    for (int frame = 0; frame < 4; ++frame) {
        engine.step(0.25f);
        ResourceManager::updateResourceStatistics(0.25f);
        EXPECT_FLOAT_EQ(ctx.resources.global_resource_storage[0], 100.f) << frame;
    }
    // The fifth frame takes the cool-down to -0.25, which triggers the accrual and adds 1 to give
    // 0.75. The gain covers the whole 1,250 ms since the last update, not just one second, so it
    // is 1.25 gold.
    engine.step(0.25f);
    ResourceManager::updateResourceStatistics(0.25f);
    EXPECT_EQ(ctx.resources.last_update_realtime, engine.nowMs());
    EXPECT_EQ(engine.nowMs() - start, 1250);
    EXPECT_NEAR(ctx.resources.global_resource_storage[0], 100 + 1.25f, 1e-3);  // 3,600 per hour
    EXPECT_NEAR(ctx.producedGlobal[0], 1.25, 1e-3);
    EXPECT_FLOAT_EQ(ResourceManager::statisticUpdateCoolDown, 0.75f);

    // A long frame leaves the remainder: 0.75 - 2.5 + 1 = -0.75, so the next frame accrues again.
    engine.step(2.5f);
    ResourceManager::updateResourceStatistics(2.5f);
    // One second is added once per call, however long the frame was. No production is lost by
    // that, since the gain follows the clock and not the number of accruals.
    EXPECT_FLOAT_EQ(ResourceManager::statisticUpdateCoolDown, -0.75f);
    const int64_t afterLong = ctx.resources.last_update_realtime;
    engine.step(0.25f);
    ResourceManager::updateResourceStatistics(0.25f);
    EXPECT_GT(ctx.resources.last_update_realtime, afterLong);

    // Cities accrue in the same tick.
    std::string error;
    // The record may leave out keys such as position and name. Its update time is the present one,
    // so the city has nothing to catch up.
    auto city = RealtimeCity::fromJson(json::parse(R"({"i": 1, "pp": 0,
        "cityResources": {"last_update_realtime": )" +
                                                   std::to_string(engine.nowMs()) + R"(,
          "local_resource_storages": [0, 0, 0], "local_resource_boni": [1, 1, 1], "local_resource_civ_boni": [0, 0, 0]},
        "buildings": [{"buildingType": 0, "level": 2}, {"buildingType": 1, "level": 2}, {"buildingType": 2, "level": 2},
                      {"buildingType": 3, "level": 2}]})"),
                                       &error);
    ASSERT_TRUE(city) << error;
    // The context holds a copy, so the result has to be read from ctx.cities and not from city.
    ctx.cities.push_back(*city);
    // The last frame left the cool-down at -0.75 - 0.25 + 1 = 0. Back at 1, five frames again give
    // one accrual, over 1.25 s: 0.125 stone at 360 per hour.
    ResourceManager::statisticUpdateCoolDown = 1.f;
    for (int frame = 0; frame < 5; ++frame) {
        engine.step(0.25f);
        ResourceManager::updateResourceStatistics(0.25f);
    }
    EXPECT_NEAR(ctx.cities[0].cityResources.local_resource_storages[1], 360.f * 1.25f / 3600.f, 1e-4);
}

TEST_F(ResourceManagerEconomy, ACityThatCannotAccrueIsReportedOnceAndTheOthersGoOn) {
    // City 1 has no lumberjack and no storage, city 2 a fourth local resource no rule knows, city 3
    // everything; all start with 0 of each at the same time.
    const auto record =
        [&](int64_t id, const char* buildings, const char* storages) {
            std::string error;
            auto city = RealtimeCity::fromJson(json::parse(R"({"i": )" + std::to_string(id) + R"(, "pp": 0,
            "cityResources": {"last_update_realtime": )" + std::to_string(engine.nowMs()) +
                                                           R"(,
              "local_resource_storages": )" + storages + R"(, "local_resource_boni": [1, 1, 1, 1],
              "local_resource_civ_boni": [0, 0, 0, 0]},
            "buildings": )" + buildings + "}"),
                                               &error);
            // ASSERT_TRUE cannot stand here: it leaves with a plain return, and this lambda
            // returns a city.
            EXPECT_TRUE(city) << error;
            return *city;
        };
    const char* all = R"([{"buildingType": 0, "level": 2}, {"buildingType": 1, "level": 2},
        {"buildingType": 2, "level": 2}, {"buildingType": 3, "level": 2}])";
    // The lumberjack is a null entry and the storage lies past the end of the short list; both
    // count as missing.
    ctx.cities.push_back(record(
        1, R"([{"buildingType": 0, "level": 2}, null, {"buildingType": 2, "level": 2}])", "[0, 0, 0]"));
    ctx.cities.push_back(record(2, all, "[0, 0, 0, 0]"));
    ctx.cities.push_back(record(3, all, "[0, 0, 0]"));
    ReportLog log;
    // Each step of 1.5 s brings the cool-down below 0, first from 1 to -0.5, then from 0.5 to -1
    // and so on. All five updates therefore accrue and meet cities 1 and 2 again each time.
    for (int second = 0; second < 5; ++second) {
        engine.step(1.5f);
        ASSERT_NO_THROW(ResourceManager::updateResourceStatistics(1.5f));
    }
    const auto storages = [&](size_t i) { return ctx.cities[i].cityResources.local_resource_storages; };
    // City 1 grows food and stone, no wood; city 2 is left as it was; city 3 and my globals grow.
    EXPECT_EQ(storages(0)[0], 0.f);
    EXPECT_GT(storages(0)[1], 0.f);
    EXPECT_GT(storages(0)[2], 0.f);
    // The fourth amount makes this city's accrual fail. The failure has to stay with this city, or
    // city 3 behind it would get nothing.
    EXPECT_EQ(storages(1), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_GT(storages(2)[0], 0.f);
    EXPECT_GT(ctx.resources.global_resource_storage[0], 100.f);
    std::vector<std::string> reports = log.texts();
    // Two reports after five updates: one per city, not one per attempt. The single report on city
    // 1 names both missing buildings.
    ASSERT_EQ(reports.size(), 2u) << ::testing::PrintToString(reports);
    EXPECT_NE(reports[0].find("city 1"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("LUMBERJACK"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("STORAGE"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("city 2"), std::string::npos) << reports[1];
}

TEST_F(ResourceManagerEconomy, ClockStepBackwardsNeverShrinks) {
    const int64_t start = engine.nowMs();
    // One hour at 3,600 turns 100 gold into 3,700.
    ResourceManager::stackUpGlobalResStorage(start + 3'600'000);
    EXPECT_FLOAT_EQ(ctx.resources.global_resource_storage[0], 3700.f);
    // Neither the amount nor the time goes back. If the time did, the same hour would be paid
    // again by the next accrual.
    ResourceManager::stackUpGlobalResStorage(start);  // an hour back
    EXPECT_FLOAT_EQ(ctx.resources.global_resource_storage[0], 3700.f);
    EXPECT_EQ(ctx.resources.last_update_realtime, start + 3'600'000);
    // Reading while the clock stands before the last accrual shows the stored amount.
    EXPECT_FLOAT_EQ(ResourceManager::getGlobalResStorage(GlobalResource::GOLD), 3700.f);
    // Once per second with the clock stepped back: no change either.
    engine.setClockUnixMs(start - 60'000);
    // 1.5 takes the cool-down of 1 below 0, so an accrual is really tried, at a time 61 minutes
    // before the last one.
    ResourceManager::updateResourceStatistics(1.5f);
    EXPECT_FLOAT_EQ(ctx.resources.global_resource_storage[0], 3700.f);
}

TEST_F(ResourceManagerEconomy, NewStoragesFromTheServer) {
    const int64_t t0 = engine.nowMs();
    // Accrued to t0 + 1 s: gold 101, iron 50.1. Gold within 1 does not shake the HUD; iron does.
    ResourceManager::setGlobalResourceStorage({101.5f, 80, 0, 0, 10, 0}, t0 + 1000, false);
    ASSERT_EQ(ctx.rattles.size(), 1u);
    EXPECT_EQ(ctx.rattles[0].first, GlobalResource::IRON);
    EXPECT_NEAR(ctx.rattles[0].second, 29.9f, 1e-3);
    EXPECT_EQ(ctx.resources.global_resource_storage[1], 80.f);
    EXPECT_EQ(ctx.resources.last_update_realtime, t0 + 1000);
    // The second before the replacement still counts as production: 1 gold.
    EXPECT_NEAR(ctx.producedGlobal[0], 1.0, 1e-4);

    // noRattle: nothing accrued, nothing shaken.
    ResourceManager::setGlobalResourceStorage({0, 0, 0, 0, 0, 0}, t0 + 5000, true);
    EXPECT_EQ(ctx.rattles.size(), 1u);
    EXPECT_NEAR(ctx.producedGlobal[0], 1.0, 1e-4);
    EXPECT_EQ(ctx.resources.last_update_realtime, t0 + 5000);

    // Item1 is the time and Item2 holds the amounts in index order.
    EXPECT_TRUE(ResourceManager::setGlobalResourceStorageRaw(
        json{{"Item1", t0 + 6000}, {"Item2", {5, 6, 7, 8, 9, 10}}}));
    EXPECT_EQ(ctx.resources.global_resource_storage[5], 10.f);
    EXPECT_EQ(ctx.resources.last_update_realtime, t0 + 6000);
    // The rows are a list in place of the object, a missing Item2, a time given as text and an
    // amount given as text. Each is refused with false, and the last good amounts remain.
    const json bad[] = {json::array(), json{{"Item1", t0}}, json{{"Item1", "soon"}, {"Item2", {1}}},
                        json{{"Item1", t0}, {"Item2", {"x"}}}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.dump());
        EXPECT_FALSE(ResourceManager::setGlobalResourceStorageRaw(b));
        EXPECT_EQ(ctx.resources.global_resource_storage[5], 10.f);
    }
}

TEST_F(ResourceManagerEconomy, RatesFromTheCities) {
    std::string error;
    auto city = RealtimeCity::fromJson(json::parse(R"({"i": 1, "pp": 1,
        "cityResources": {"global_resource_boni": [1, 1, 1, 1, 1, 1], "global_resource_civ_boni": [0.5, 0, 0, 0, 0, 0]},
        "buildings": [null, null, null, null, {"buildingType": 4, "level": 2}, {"buildingType": 5, "level": 1},
                      {"buildingType": 6, "level": 0}, {"buildingType": 7, "level": 1}]})"),
                                       &error);
    ASSERT_TRUE(city) << error;
    ctx.cities = {*city, *city};
    // Zeros replace the fixture's rates, so the results can only come from the recalculation.
    ctx.resources.global_resource_rates = {0, 0, 0, 0, 0, 0};
    ResourceManager::recalcResRatesBase();
    // Market level 2: 360 x population 1.05 x (1 + 0.5), twice.
    EXPECT_FLOAT_EQ(ctx.resources.global_resource_rates[0], 2 * 360 * 1.05f * 1.5f);
    EXPECT_FLOAT_EQ(ctx.resources.global_resource_rates[1], 2 * 180 * 1.05f);
    EXPECT_FLOAT_EQ(ctx.resources.global_resource_rates[4], 0.f);
}

TEST_F(ResourceManagerEconomy, CraftingStorageAndMissingRecord) {
    ResourceManager::addCraftingResourceStorage(3, 12);
    ResourceManager::addCraftingResourceStorage(3, -2);
    EXPECT_EQ(ResourceManager::getCraftingResStorage(3), 10);
    // 10 + INT64_MAX would overflow, which is undefined for signed integers, so the sum stops at
    // the largest value.
    ResourceManager::addCraftingResourceStorage(3, INT64_MAX);
    EXPECT_EQ(ResourceManager::getCraftingResStorage(3), INT64_MAX);
    // 16 is one past the last slot and -1 one before the first; both fail the lookup and do not
    // reach memory beside the vector.
    EXPECT_THROW(ResourceManager::getCraftingResStorage(16), CM::LookupError);
    EXPECT_THROW(ResourceManager::addCraftingResourceStorage(-1, 1), CM::LookupError);

    ctx.hasMe = false;
    EXPECT_THROW(ResourceManager::getGlobalResStorage(GlobalResource::GOLD), CM::LookupError);
    // 2 s take the cool-down below 0, so the update gets as far as accruing. Unlike the getter
    // above it has to stay quiet, since it runs per frame.
    ResourceManager::updateResourceStatistics(2.f);  // no record: nothing to accrue, no error
}
