/*
 * Checks the economy of one city: how a record becomes a RealtimeCity, how its local resources
 * grow with time, and how rates, bonuses and points are computed. The fixture builds the city with
 * its last update at the engine clock, so nothing has accrued yet, and a test then moves the clock
 * or hands over a time itself. Reading an amount computes it from the stored amount, the elapsed
 * time and the rate; stacking up writes the result back together with its time. ctx is not passed
 * to the city, yet a change to it shows in the city's results.
 */
#include "world/model/RealtimeCity.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "world/rules/RulesTestSupport.h"

using CM = ConfigManager;
using nlohmann::json;
using rulestest::FakeRulesContext;

namespace {

// A city with every building but a harbour: lumberjack and farm at level 2 (360 per hour), stonemason 1
// (180), storage 2 (capacity 1500), market, academy and blacksmith 1 (180), wall 3.
json cityRecord(int64_t lastUpdate) {
    // Builds one entry of the buildings list. In the list below an entry stands at the index equal
    // to its type, and a building the city lacks is a null at its index, as the harbour at 9.
    auto b = [](int type, int level) { return json{{"buildingType", type}, {"level", level}}; };
    json barracks = b(8, 1);
    barracks["productionplace"] = {{"Item1", 3}, {"Item2", 12}, {"Item3", 0}};
    return {
        {"p", "10-12"},
        {"i", 501},
        {"name", "Hafenstadt"},
        {"h", 90},
        {"pp", 0},
        {"iC", false},
        {"iCa", true},
        {"claimedforNextRound", "11-12"},
        {"cF", {"10-12", "11-12"}},
        {"l", 2},
        {"cityResources",
         {{"last_update_realtime", lastUpdate},
          {"global_resource_boni", {1, 1, 1, 1, 1, 1}},
          {"global_resource_civ_boni", {0, 0, 0, 0, 0, 0}},
          {"local_resource_storages", {1000, 200, 50}},
          {"local_resource_boni", {1, 1, 1}},
          {"local_resource_civ_boni", {0, 0, 0}}}},
        {"buildings",
         {b(0, 2), b(1, 2), b(2, 1), b(3, 2), b(4, 1), b(5, 1), b(6, 0), b(7, 1), barracks, nullptr,
          b(10, 3)}},
        {"buildingInUpgrade", {{{"Item1", 1}, {"Item2", 3}, {"Item3", lastUpdate + 1000}}}},
        {"flag", nullptr},
        {"pt", 0},
    };
}

// The boni set here are all 1, so amounts follow from building level and time alone until a test
// changes a factor.
class RealtimeCityEconomy : public ::testing::Test {
protected:
    void SetUp() override {
        rulestest::loadFixtureConfig();
        ctx.resources.local_resource_science_boni = {1, 1, 1};
        ctx.resources.local_resource_pass_boni = {1, 1, 1};
        ctx.resources.global_resource_science_boni = {1, 1, 1, 1, 1, 1};
        ctx.resources.global_resource_pass_boni = {1, 1, 1, 1, 1, 1};
        std::string error;
        // The engine's present time as last update makes the elapsed time 0; an older time would
        // add production to the amounts the tests expect.
        auto c = RealtimeCity::fromJson(cityRecord(engine.nowMs()), &error);
        ASSERT_TRUE(c) << error;
        city = std::move(*c);
    }

    engine::Engine engine;
    FakeRulesContext ctx;
    RealtimeCity city;
};

}  // namespace

TEST_F(RealtimeCityEconomy, ReadsTheRecord) {
    EXPECT_EQ(city.p, Int2D(10, 12));
    EXPECT_EQ(city.i, 501);
    EXPECT_EQ(city.cF.size(), 2u);
    ASSERT_EQ(city.buildings.size(), 11u);
    EXPECT_EQ(city.getBuilding(BuildingType::HARBOR), nullptr);
    // 11 is one past the last slot. An index outside the list gives null just as the empty harbour
    // slot does, so one null check covers both.
    EXPECT_EQ(city.getBuilding(static_cast<BuildingType>(11)), nullptr);
    ASSERT_NE(city.getBuilding(BuildingType::WALL), nullptr);
    EXPECT_EQ(city.getBuilding(BuildingType::WALL)->level, 3);
    EXPECT_TRUE(city.isTrainingLandUnit());
    EXPECT_FALSE(city.isTrainingWaterUnit());
    // The record holds one running upgrade, type 1 to level 3, so the lumberjack counts as 3 while
    // its stored level is 2. The farm has none running and keeps its 2.
    EXPECT_EQ(city.getBuildingLevelAfterRunningUpgrades(BuildingType::LUMBERJACK), 3);
    EXPECT_EQ(city.getBuildingLevelAfterRunningUpgrades(BuildingType::FARM), 2);
    // The argument is an offset from the present level: storage 2 holds 1500, and 1 asks for level
    // 3 with 2500.
    EXPECT_EQ(city.getBuilding(BuildingType::STORAGE)->getCurrentLevelConfig(1).capacity, 2500);
    EXPECT_EQ(city.getMaxHp(), 150 + 70);
    EXPECT_EQ(city.getDamage(), 15 + 7);

    struct Bad {
        const char* key;
        json value;
    };
    // Each row spoils one key of a good record: a position with one half, a negative coordinate, a
    // number among position strings, an object in place of a list, an array of numbers for the
    // flag, and text where numbers belong.
    const Bad bad[] = {
        {"p", "10"},
        {"p", "-1-4"},
        {"cF", {"1-1", 7}},
        {"buildings", json::object()},
        {"flag", {1, 2, 3}},
        {"pp", "many"},
        {"cityResources", {{"local_resource_storages", {"x"}}}},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.key);
        json j = cityRecord(0);
        j[c.key] = c.value;
        // A fresh string for each row, so text from the row before cannot satisfy the search for
        // the key. The message has to name the outer key, also for cityResources, where the bad
        // value sits deeper.
        std::string error;
        EXPECT_FALSE(RealtimeCity::fromJson(j, &error));
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
    }
}

TEST_F(RealtimeCityEconomy, StoragesGrowByTheClockUpToTheCapacity) {
    // Six minutes are a tenth of an hour: 360 per hour adds 36 to 1000 wood and to 50 food, 180
    // adds 18 to 200 stone. Only the clock moves; nothing is stacked up.
    engine.advanceClock(6 * 60 * 1000);
    EXPECT_FLOAT_EQ(city.getLocalResourceStorage(LocalResource::WOOD), 1036.f);
    EXPECT_FLOAT_EQ(city.getLocalResourceStorage(LocalResource::STONE), 218.f);
    EXPECT_FLOAT_EQ(city.getLocalResourceStorage(LocalResource::FOOD), 86.f);

    // A smaller storage caps wood and stone, never food.
    city.getBuilding(BuildingType::STORAGE)->level = 1;  // capacity 1000
    // Uncapped, wood would stand at 1036. The cap takes effect at the read, with the level the
    // storage has at that moment.
    EXPECT_FLOAT_EQ(city.getLocalResourceStorage(LocalResource::WOOD), 1000.f);
    EXPECT_FLOAT_EQ(city.getLocalResourceStorage(LocalResource::FOOD), 86.f);

    // Far more food than any storage holds.
    engine.advanceClock(100 * 3'600'000LL);
    // 100 hours at 360 add 36,000 to the 86 food, while wood would stop at 1000.
    EXPECT_GT(city.getLocalResourceStorage(LocalResource::FOOD), 30'000.f);
}

TEST_F(RealtimeCityEconomy, StoredAmountAboveCapacityIsCappedByTheNextAccrual) {
    // The setter takes 2000 as given, above the capacity of 1500. A read shows the lower of the
    // two and leaves the stored 2000 alone.
    city.setLocalResourceStorages({2000, 200, 50}, engine.nowMs());
    EXPECT_FLOAT_EQ(city.getLocalResourceStorage(LocalResource::WOOD), 1500.f);
    EXPECT_FLOAT_EQ(city.cityResources.local_resource_storages[0], 2000.f);
    // One second adds 0.1 wood, which would make 2000.1. The accrual stores 1500 instead, so the
    // surplus is gone for good.
    engine.advanceClock(1000);
    city.stackUpLocalResourceStorages(engine.nowMs());
    EXPECT_FLOAT_EQ(city.cityResources.local_resource_storages[0], 1500.f);
    EXPECT_EQ(city.cityResources.last_update_realtime, engine.nowMs());
}

TEST_F(RealtimeCityEconomy, AccrualAddsTheProductionToTheStatistics) {
    const int64_t start = engine.nowMs();
    // The time is an argument, so the engine clock stays at start. Ten minutes are a sixth of an
    // hour: 360 gives 60 wood and 60 food, 180 gives 30 stone, and the gains also reach the
    // context's statistics.
    city.stackUpLocalResourceStorages(start + 600'000);  // 10 minutes
    EXPECT_FLOAT_EQ(city.cityResources.local_resource_storages[0], 1060.f);
    EXPECT_FLOAT_EQ(city.cityResources.local_resource_storages[2], 110.f);
    EXPECT_NEAR(ctx.producedLocal[0], 60.0, 1e-3);
    EXPECT_NEAR(ctx.producedLocal[1], 30.0, 1e-3);

    // A clock step backwards changes nothing and keeps the time of the last accrual.
    const auto before = city.cityResources.local_resource_storages;
    // This time lies 70 minutes before the last accrual. A negative span would take resources
    // away, and storing the earlier time would pay the same span twice once the clock catches up.
    city.stackUpLocalResourceStorages(start - 3'600'000);
    EXPECT_EQ(city.cityResources.local_resource_storages, before);
    EXPECT_EQ(city.cityResources.last_update_realtime, start + 600'000);
    EXPECT_NEAR(ctx.producedLocal[0], 60.0, 1e-3);
    // A read follows the engine clock and takes no time argument, so the clock itself goes back
    // here. The read then gives the stored 110 food.
    engine.setClockUnixMs(start - 3'600'000);
    EXPECT_FLOAT_EQ(city.getLocalResourceStorage(LocalResource::FOOD), 110.f);
}

// An accrual is all or nothing. If the throw came after a partial write, a caller that catches it
// would find some resources grown, or a minute marked as paid that was not.
TEST_F(RealtimeCityEconomy, FailedAccrualLeavesTheCity) {
    city.cityResources.local_resource_storages.push_back(5);  // a fourth local resource does not exist
    const auto before = city.cityResources.local_resource_storages;
    const int64_t last = city.cityResources.last_update_realtime;
    EXPECT_THROW(city.stackUpLocalResourceStorages(last + 60'000), std::invalid_argument);
    EXPECT_EQ(city.cityResources.local_resource_storages, before);
    EXPECT_EQ(city.cityResources.last_update_realtime, last);
    // EXPECT_THROW checks only the type, so the try block is there for the text. 3 is the first
    // value after WOOD, STONE and FOOD.
    try {
        city.getLocalResourceBuildingRate(static_cast<LocalResource>(3));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "res does not exist");
    }
}

TEST_F(RealtimeCityEconomy, RateFactors) {
    // Population: factor + 1 at min(population, last index).
    city.pp = 3;
    // The configured factor for population 3 is 0.15. 500 lies past the end of the list and takes
    // the last entry, 0.35.
    EXPECT_FLOAT_EQ(city.getPopulationMultiplier(), 1.15f);
    city.pp = 500;
    EXPECT_FLOAT_EQ(city.getPopulationMultiplier(), 1.35f);
    // Population 0 gives factor 1, so the rates below show building output and the bonus under
    // test only.
    city.pp = 0;

    EXPECT_FLOAT_EQ(city.getGlobalResourceBuildingRate(GlobalResource::GOLD), 180.f);
    EXPECT_FLOAT_EQ(city.getGlobalResourceBuildingRate(GlobalResource::HORSE), 0.f);  // stable at level 0
    EXPECT_FLOAT_EQ(city.getGlobalResourceBuildingRate(GlobalResource::DIAMOND), 0.f);

    // Flags: the bonus of the flag series' level when the type matches the resource.
    EXPECT_FLOAT_EQ(city.getFlagLocalResourceBonus(LocalResource::WOOD), 1.f);
    // Level 2 of this series gives 1.3 on wood and stone. Food does not match the type and keeps
    // the neutral factor 1.
    city.flag = {PlayerFlagType::BASERESOURCEFLAG, 2, 0};
    EXPECT_FLOAT_EQ(city.getFlagLocalResourceBonus(LocalResource::WOOD), 1.3f);
    EXPECT_FLOAT_EQ(city.getFlagLocalResourceBonus(LocalResource::STONE), 1.3f);
    EXPECT_FLOAT_EQ(city.getFlagLocalResourceBonus(LocalResource::FOOD), 1.f);
    EXPECT_FLOAT_EQ(
        city.getLocalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(LocalResource::WOOD),
        360.f * 1.3f);
    // The time bonus is neutral at 0, not at 1 like the resource factors.
    EXPECT_FLOAT_EQ(city.getFlagBuildingTimeBonus(), 0.f);
    city.flag = {PlayerFlagType::STRATEGICRESOURCEFLAG, 1, 0};
    EXPECT_FLOAT_EQ(city.getFlagGlobalResourceBonus(GlobalResource::IRON), 1.2f);
    EXPECT_FLOAT_EQ(city.getFlagGlobalResourceBonus(GlobalResource::HORSE), 1.2f);
    EXPECT_FLOAT_EQ(city.getFlagGlobalResourceBonus(GlobalResource::GOLD), 1.f);
    city.flag = {PlayerFlagType::BUILDINGSPEEDFLAG, 3, 0};
    EXPECT_FLOAT_EQ(city.getFlagBuildingTimeBonus(), 0.4f);
    city.flag = {PlayerFlagType::GOLDFLAG, 9, 0};  // a level the series does not hold
    // An unknown level fails the lookup; it does not fall back to 1 as a flag of another type
    // does.
    EXPECT_THROW(city.getFlagGlobalResourceBonus(GlobalResource::GOLD), CM::LookupError);

    // Rates multiply the tile and civilisation bonus, science, pass and happiness.
    city.flag.reset();
    // The civilisation bonus is added to the tile bonus before the product: 1 + 0.5 = 1.5. Wood
    // comes to 360 x 1.5 x 1.1 x 1.1 = 653.4. Gold takes only the happiness factor, 180 x 1.1 =
    // 198, as its own boni are still neutral.
    city.cityResources.local_resource_civ_boni = {0.5f, 0, 0};
    ctx.resources.local_resource_science_boni = {1.1f, 1, 1};
    ctx.me.happiness = 2;  // factor 1.1
    EXPECT_FLOAT_EQ(
        city.getLocalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(LocalResource::WOOD),
        360.f * 1.5f * 1.1f * 1.1f);
    EXPECT_FLOAT_EQ(
        city.getGlobalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(GlobalResource::GOLD),
        180.f * 1.1f);
    city.cityResources.local_resource_boni.clear();  // an answer without the bonus array
    EXPECT_THROW(city.getLocalResourceTileboniCivboni(LocalResource::WOOD), CM::LookupError);
}

TEST_F(RealtimeCityEconomy, Points) {
    // Population 4 x 5 points, plus every level from 1 up of every building:
    // levels 1, 2, 3 ... give 10, 12, 14, 22, 48 points (durations 36 s, 108 s, 300 s, 900 s, 2,700 s).
    city.pp = 4;
    city.updateCaches();
    // The sums are 10, 22 and 36, so the buildings make 152 and the population 20, in all 172. The
    // stable at level 0 and the missing harbour add nothing.
    const int32_t lv1 = 10, lv2 = 10 + 12, lv3 = 10 + 12 + 14;
    EXPECT_EQ(city.pt, 4 * 5 + lv2 + lv2 + lv1 + lv2 + lv1 + lv1 + 0 + lv1 + lv1 + lv3);

    city.getBuilding(BuildingType::WALL)->level = 7;  // beyond the configured levels
    EXPECT_THROW(city.updateCaches(), CM::LookupError);
    city.getBuilding(BuildingType::WALL)->level = -1;  // nothing to count
    // The sum starts afresh after the failed call: without the wall's 36 it is 136.
    city.updateCaches();
    EXPECT_EQ(city.pt, 4 * 5 + lv2 + lv2 + lv1 + lv2 + lv1 + lv1 + 0 + lv1 + lv1);
}

TEST_F(RealtimeCityEconomy, ACityWithoutAnEconomyBuildingProducesWhatTheOthersMake) {
    // 1,490 wood stored: 36 more in six minutes pass the capacity of 1,500 unless a storage stops it.
    struct Case {
        BuildingType missing;
        float wood, stone, food;
    };
    // Amounts after six minutes. A missing producer leaves its resource at the start amount, as
    // wood at 1490, while the others grow. With a storage 1526 wood is cut to 1500; without one no
    // cap applies.
    const Case cases[] = {
        {BuildingType::FARM, 1500, 218, 50},
        {BuildingType::LUMBERJACK, 1490, 218, 86},
        {BuildingType::STONEMASON, 1500, 200, 86},
        {BuildingType::STORAGE, 1526, 218, 86},
    };
    // Each case removes a building, so it starts from this copy and not from the city of the case
    // before.
    const RealtimeCity whole = city;
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.missing));
        city = whole;
        const int64_t start = engine.nowMs();
        city.setLocalResourceStorages({1490, 200, 50}, start);
        // The type's number is the index of its slot, and an emptied slot means the building is
        // missing.
        city.buildings[static_cast<size_t>(c.missing)].reset();
        EXPECT_EQ(city.missingEconomyBuildings(), std::vector<BuildingType>{c.missing});
        // Read between two accruals and accrued, the same amounts.
        const auto read = [&](LocalResource r) { return city.getLocalResourceStorage(r); };
        engine.setClockUnixMs(start + 6 * 60 * 1000);
        EXPECT_FLOAT_EQ(read(LocalResource::WOOD), c.wood);
        EXPECT_FLOAT_EQ(read(LocalResource::STONE), c.stone);
        EXPECT_FLOAT_EQ(read(LocalResource::FOOD), c.food);
        ASSERT_NO_THROW(city.stackUpLocalResourceStorages(engine.nowMs()));
        // This comparison has no float tolerance, which works because the amounts are small whole
        // numbers.
        EXPECT_EQ(city.cityResources.local_resource_storages, (std::vector<float>{c.wood, c.stone, c.food}));
        engine.setClockUnixMs(start);
    }
    EXPECT_TRUE(whole.missingEconomyBuildings().empty());

    // The storage's capacity itself is still a lookup that fails without one.
    city = whole;
    city.buildings[static_cast<size_t>(BuildingType::STORAGE)].reset();
    // Code that can meet a city without a storage has to check for it before calling this getter,
    // since it throws where the accrual above just leaves out the cap.
    EXPECT_THROW(city.getStorageCapacity(), CM::LookupError);
    // A global producer that is missing yields nothing either.
    city.buildings[static_cast<size_t>(BuildingType::MARKET)].reset();
    EXPECT_FLOAT_EQ(city.getGlobalResourceBuildingRate(GlobalResource::GOLD), 0.f);
    // The market is gone too but is not named: the list reports the four buildings of the cases
    // above, not a producer of global resources.
    EXPECT_EQ(city.missingEconomyBuildings(), std::vector<BuildingType>{BuildingType::STORAGE});

    // Without my record nothing can be computed.
    ctx.hasMe = false;
    EXPECT_THROW(city.getLocalResourceStorage(LocalResource::FOOD), CM::LookupError);
}
