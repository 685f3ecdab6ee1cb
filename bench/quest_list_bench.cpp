// Building the quest list (QuestController::buildQuestList: the dependency filter, every open quest's
// measure and the sorted insert) on a record of 20 cities and 2,000 own units, beside an anchor in the
// same run that calls the 56 measures once each. The HUD refresh that follows every list build (the
// queue's rows from their template, the counter) is reported apart.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "FixtureDocument.h"
#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "core/lang/LanguageStorage.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "guidance/IG.h"
#include "guidance/QuestController.h"
#include "interaction/SharedCanvasController.h"
#include "world/actions/ResearchController.h"
#include "world/actions/WorldRulesContext.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/Player.h"
#include "world/rules/ConfigManager.h"

namespace {

using nlohmann::json;

constexpr int64_t MY_ID = 7;
constexpr int CITIES = 20;
constexpr int UNITS = 2000;

using bench::fixtureDocument;

json city(int64_t id, int i) {
    json buildings = json::array();
    for (int type = 0; type <= 10; ++type) buildings.push_back({{"buildingType", type}, {"level", 2}});
    const std::string hex = std::to_string(i % 200) + "-" + std::to_string(i / 200);
    return {{"p", hex},
            {"i", id},
            {"name", "city" + std::to_string(id)},
            {"iC", i % 2 == 0},
            {"iCa", i == 0},
            {"buildings", buildings},
            {"buildingInUpgrade", json::array()}};
}

// My record: 20 cities, 2,000 units of every type in turn (a MOVE order on every tenth), a few
// statistics, the building quests' first stage claimed.
json myRecord() {
    json cities = json::array();
    for (int i = 0; i < CITIES; ++i) cities.push_back(city(500 + i, i));
    json units = json::array();
    for (int i = 0; i < UNITS; ++i) {
        const std::string hex = std::to_string(i % 300) + "-" + std::to_string(i / 300 + 40);
        json order = nullptr;
        if (i % 10 == 0)
            order = {{"commandType", 2}, {"uniqueid", i}, {"startpoint", hex}, {"destination", hex}};
        units.push_back({{"Item1", 10'000 + i}, {"Item2", hex}, {"Item3", order}, {"Item4", i % 12}});
    }
    json stages = json::array();
    for (int q = 0; q < QuestController::QUEST_COUNT; ++q) stages.push_back((q >= 7 && q <= 15) ? 0 : -1);
    return {{"$type", "YOU"},
            {"playerId", MY_ID},
            {"civ", 0},
            {"cities", cities},
            {"units", units},
            {"queststages", stages},
            {"scienceLevel", std::vector<int>(30, 1)},
            {"statistic",
             {{"roundsAlive", 12},
              {"totalUnitsKilled", 40},
              {"maxReachedBuildingLevel", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
              {"currentCityCount", CITIES}}}};
}

// An engine with my record, the HUD on a canvas and the quest controller, with the texts of the 32
// main quests so that the queue gets its rows.
struct Scene {
    Scene() {
        static const json doc = fixtureDocument();
        std::string error;
        if (!ConfigManager::initWorldConfig(doc, 1, &error)) throw std::runtime_error(error);
        auto* keep = eng.createObject("KeepAlive_G");
        g = keep->addComponent<G>();
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(MY_ID);
        json texts = json::object();
        for (int q = 0; q < QuestController::QUEST_COUNT; ++q) {
            texts["quest" + std::to_string(q) + "_desc"] = "Quest " + std::to_string(q) + " to {0}";
            if (q >= 7 && q <= 34) texts["quest" + std::to_string(q) + "_desclong"] = "Long";
        }
        engine::GameObject* langs = eng.createObject("Languages");
        langs->setActive(false);
        auto* lang = langs->addComponent<LanguageStorage>();
        lang->languages = {{"English", "en", "English", "", texts.dump(), "", "", ""}};
        langs->setActive(true);
        g->languageStorage = lang;
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        auto me = Player::playerJsonSerializerSettings.tryRead(myRecord(), &error);
        if (!me) throw std::runtime_error(error);
        GameStateLoader::currState->players.insert_or_assign(MY_ID, me);
        WorldRulesContext::install();
        auto* scene = eng.createObject("InGameScene");
        ig = scene->addComponent<IG>();
        engine::GameObject* canvas = eng.createObject("HUDCanvas");
        canvas->addComponent<engine::RectTransform>();
        ig->sharedCanvasController = SharedCanvasController::build(*canvas);
        ResearchController::build(*scene, *ig)->researchedTiers.assign(12, 2);
        quests = QuestController::build(*scene, *ig);
        eng.step(0);
    }
    ~Scene() {
        WorldRulesContext::uninstall();
        GameStateLoader::currState.reset();
    }
    engine::Engine eng;
    G* g = nullptr;
    IG* ig = nullptr;
    QuestController* quests = nullptr;
};

void BM_QuestListBuild(benchmark::State& state) {
    Scene s;
    size_t listed = 0;
    for (auto _ : state) {
        auto list = QuestController::buildQuestList();
        listed = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["quests"] = static_cast<double>(listed);
}
BENCHMARK(BM_QuestListBuild)->Unit(benchmark::kMicrosecond);

// The 56 measures, each called once.
void BM_QuestMeasuresAnchor(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        double sum = 0;
        for (const auto& trigger : QuestController::questTrigger()) sum += trigger.measuringFunction();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_QuestMeasuresAnchor)->Unit(benchmark::kMicrosecond);

// The list build with the HUD's queue and counter refreshed from it, as every 3 s in the scene.
void BM_QuestHudRefresh(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        auto list = s.quests->getAvailableQuestTriggers();
        state.PauseTiming();
        s.eng.step(0);  // the replaced rows go
        state.ResumeTiming();
        benchmark::DoNotOptimize(list);
    }
    state.counters["rows"] =
        static_cast<double>(s.ig->sharedCanvasController->questElementsGrid->childCount());
}
BENCHMARK(BM_QuestHudRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
