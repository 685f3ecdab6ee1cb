// Applying action answers as the controllers receive them: the answer text parsed, the relevance test,
// then handleRelevantResponse (record read and checked, written over my record, caches rebuilt), for
// a player with 20 cities in the fixture world. 10,000 answers per iteration; items per second is
// answers per second.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FixtureDocument.h"
#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/net/WebanswerSmall.h"
#include "engine/Engine.h"
#include "world/actions/BuildingController.h"
#include "world/actions/CraftingController.h"
#include "world/actions/ResearchController.h"
#include "world/actions/UnitTrainController.h"
#include "world/actions/WorldRulesContext.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/LocalMe.h"
#include "world/model/Player.h"
#include "world/rules/ConfigManager.h"

namespace {

using nlohmann::json;

constexpr int CITIES = 20;
constexpr int ANSWERS = 10'000;
// City ids run from here to FIRST_CITY + CITIES - 1, so 1000 to 1019. myRecord and makeAnswers
// both build on this range, which keeps each city named in an answer present in the record.
constexpr int64_t FIRST_CITY = 1'000;
// The record, its key in the players map and the GlobalMeManager must all carry this same id.
constexpr int64_t MY_ID = 7;

using bench::fixtureDocument;

json buildings(int level) {
    json list = json::array();
    // Eleven entries, types 0 to 10. Type 3 stays at level 3 whatever level is asked for.
    for (int type = 0; type <= 10; ++type)
        list.push_back({{"buildingType", type}, {"level", type == 3 ? 3 : level}});
    return list;
}

json myRecord(int64_t now) {
    json cities = json::array();
    for (int c = 0; c < CITIES; ++c) {
        // City c lies at column 10 + 3c and row 10 + c: the first is "10-10", the last, c = 19, is
        // "67-29", so no two cities share a position.
        const std::string hex = std::to_string(10 + 3 * c) + "-" + std::to_string(10 + c);
        cities.push_back({{"p", hex},
                          {"i", FIRST_CITY + c},
                          {"name", "city"},
                          {"pp", 2},
                          {"claimedforNextRound", hex},
                          {"cF", {hex}},
                          {"l", 1},
                          {"cityResources",
                           {{"last_update_realtime", now},
                            {"global_resource_boni", {1, 1, 1, 1, 1, 1}},
                            {"global_resource_civ_boni", {0, 0, 0, 0, 0, 0}},
                            {"local_resource_storages", {800, 800, 800}},
                            {"local_resource_boni", {1, 1, 1}},
                            {"local_resource_civ_boni", {0, 0, 0}}}},
                          {"buildings", buildings(1)},
                          {"buildingInUpgrade", json::array()}});
    }
    json items = json::array();
    // Each push adds one inner array of four numbers, so items ends as eight rows of four, the
    // shape the crafting answers send back.
    for (int s = 0; s < 8; ++s) items.push_back({2, 1, 0, 0});
    // The parentheses matter: they make 68 zeros, where braces would make the two numbers 68 and
    // 0. The research answers send a list of the same length.
    json science = json(std::vector<int32_t>(68, 0));
    return {{"$type", "YOU"},
            {"playerId", MY_ID},
            {"civ", 0},
            {"playerResources",
             {{"last_update_realtime", now},
              {"global_resource_storage", {5000, 5000, 5000, 5000, 500, 0}},
              {"global_resource_rates", {0, 0, 0, 0, 0, 0}},
              {"global_resource_science_boni", {1, 1, 1, 1, 1, 1}},
              {"global_resource_pass_boni", {1, 1, 1, 1, 1, 1}},
              {"local_resource_science_boni", {1, 1, 1}},
              {"local_resource_pass_boni", {1, 1, 1}},
              {"crafting_resource_storage", json(std::vector<int64_t>(16, 100))}}},
            {"items", items},
            {"scienceLevel", science},
            {"cities", cities}};
}

// One answer of each kind, in the proportions a session sends them: building answers most.
struct Answer {
    // Also the index into the controllers array in World::apply, so these numbers and that order
    // must change together.
    int kind;  // 0 building, 1 research, 2 crafting, 3 training
    WebanswerSmall text;
};

std::vector<Answer> makeAnswers(int64_t now, bool buildingOnly) {
    // The fixed seed gives the same answers in each run, which keeps timings comparable.
    std::mt19937 prng(12345);
    std::vector<Answer> out;
    out.reserve(ANSWERS);
    const json global = {1000.5, 2000.25, 3000, 40, 50, 0};
    for (int n = 0; n < ANSWERS; ++n) {
        const int roll = static_cast<int>(prng() % 10);
        // Rolls 0 to 5 give a building answer and so does 6, as 6 - 6 is 0; 7, 8 and 9 give kinds
        // 1, 2 and 3. On average 7 of 10 answers are building answers and each other kind gets 1.
        const int kind = buildingOnly ? 0 : (roll < 6 ? 0 : roll - 6);
        // Drawn for all kinds, although research and crafting answers carry no city. Skipping the
        // draw for those would shift all later values of the seeded sequence.
        const int64_t city = FIRST_CITY + static_cast<int64_t>(prng() % CITIES);
        json body = {{"updateTimestamp", now}, {"newGlobalResourceStorages", global}};
        switch (kind) {
            case 0:
                body["cityId"] = city;
                body["newLocalResourceStorages"] = {700.5, 600, 500};
                // Level 1 or 2 by chance, while the record starts at 1, so answers for one city
                // can move its levels both up and down.
                body["buildings"] = buildings(1 + static_cast<int>(prng() % 2));
                body["buildingInUpgrade"] = {{{"Item1", 0}, {"Item2", 3}, {"Item3", now + 60'000}},
                                             {{"Item1", 1}, {"Item2", 2}, {"Item3", now + 90'000}}};
                body["pass"] = {{"Item1", 1}, {"Item2", -1}, {"Item3", 40}, {"Item4", -1}, {"Item5", 30}};
                break;
            case 1:
                // The remainder is 0 or 1, so one answer holds either 68 times -1 or 68 times 0.
                body["scienceLevel"] = json(std::vector<int32_t>(68, static_cast<int32_t>(prng() % 2) - 1));
                body["runningResearch"] = {{{"Item1", 1}, {"Item2", now + 60'000}, {"Item3", 1}}};
                body["pass"] = {{"Item1", 1}, {"Item2", -1}, {"Item3", 40}, {"Item4", -1}, {"Item5", 30}};
                break;
            case 2: {
                json items = json::array();
                for (int s = 0; s < 8; ++s) items.push_back({2, 1, static_cast<int>(prng() % 2), 0});
                // This replaces the body instead of adding to it: a crafting answer carries
                // neither the timestamp nor the global storages set before the switch.
                body = {{"crafting_resource_storage", json(std::vector<int64_t>(16, 90))},
                        {"equippedItems", {{{"Item1", 0}, {"Item2", 1}}}},
                        {"items", items},
                        {"itemsUpgraded", 3}};
                break;
            }
            // Only kind 3 arrives here, since roll - 6 is at most 3.
            default:
                body["cityId"] = city;
                body["productionplace"] = {{"Item1", 3}, {"Item2", 1}, {"Item3", 0}};
                body["buildingType"] = 8;
                body["usedArmysize"] = 3;
                body["usedWarlords"] = 0;
                body["usedSettlersize"] = 1;
                break;
        }
        // The body is turned into text here, ahead of the timed loop, so the benchmark pays for
        // parsing an answer but not for building it.
        out.push_back({kind, WebanswerSmall("action", body.dump(), 200)});
    }
    return out;
}

// An engine with the in-game controllers, the fixture rules and my record with 20 cities.
struct World {
    // currState must exist before the record is put into its players map. Rules or a record that
    // cannot be read throw, so no benchmark goes on to time a half-built world.
    World() {
        std::string error;
        if (!ConfigManager::initWorldConfig(fixtureDocument(), 1, &error)) throw std::runtime_error(error);
        auto* keep = eng.createObject("KeepAlive_G");
        g = keep->addComponent<G>();
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(MY_ID);
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        auto me = Player::playerJsonSerializerSettings.tryRead(myRecord(eng.nowMs()), &error);
        if (!me) throw std::runtime_error(error);
        GameStateLoader::currState->players.insert_or_assign(MY_ID, me);
        WorldRulesContext::install();
        auto* scene = eng.createObject("InGameScene");
        buildings = scene->addComponent<BuildingController>();
        research = scene->addComponent<ResearchController>();
        crafting = scene->addComponent<CraftingController>();
        training = scene->addComponent<UnitTrainController>();
    }
    // currState belongs to the class and not to this object, so it would outlive the run if it
    // were not reset here. For the same reason two Worlds must not exist at once. This body runs
    // before the member eng is destroyed.
    ~World() {
        WorldRulesContext::uninstall();
        GameStateLoader::currState.reset();
    }

    // What the answer callback does with an expected answer of request n.
    static void apply(DataController& controller, const WebanswerSmall& answer) {
        // Each answer draws its own number and is tested against it before the next one is drawn.
        const int32_t n = controller.getNextRequestCounter();
        const json body = answer.parse();
        // An answer that fails the test is dropped silently yet still counted in the items
        // processed, so the figures mean something only while the test passes.
        if (controller.isAnswerStillRelevant(n)) controller.handleRelevantResponse(body);
    }
    void apply(const Answer& a) {
        // In the order of Answer::kind: kind 2, for example, picks crafting.
        DataController* controllers[] = {buildings, research, crafting, training};
        apply(*controllers[a.kind], a.text);
    }

    engine::Engine eng;
    G* g = nullptr;
    BuildingController* buildings = nullptr;
    ResearchController* research = nullptr;
    CraftingController* crafting = nullptr;
    UnitTrainController* training = nullptr;
};

void runAnswers(benchmark::State& state, bool buildingOnly) {
    World world;
    const auto answers = makeAnswers(world.eng.nowMs(), buildingOnly);
    // The world is not reset between iterations: from the second on, the same 10,000 answers meet
    // a record they have already changed.
    for (auto _ : state) {
        for (const Answer& a : answers) world.apply(a);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ANSWERS);
    // kIsRate divides the count by the elapsed time and kInvert turns the result over: 20,000
    // answers in 1 second give a rate of 20,000, shown as 0.00005 seconds per answer.
    state.counters["seconds_per_answer"] =
        benchmark::Counter(static_cast<double>(state.iterations() * ANSWERS),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MixedAnswers20Cities(benchmark::State& state) {
    runAnswers(state, false);
}
void BM_BuildingAnswers20Cities(benchmark::State& state) {
    runAnswers(state, true);
}

// The reported time is for one iteration of 10,000 answers, so 500 ms would mean 50 microseconds
// per answer.
BENCHMARK(BM_MixedAnswers20Cities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildingAnswers20Cities)->Unit(benchmark::kMillisecond);

}  // namespace
