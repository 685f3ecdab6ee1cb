// Making the premium overview's rows at scene start (PremiumMenu::init: a building, a unit and a flag
// row per city, the building buttons and bonus badges of each building row, the flag inventory and
// the sort) for 20, 100 and 250 cities on empty lists as at scene start, beside an anchor in the same run
// that instantiates the same three rows per city from their templates without init or redisplay. The menu is
// closed, as it is at scene start, so no row redisplays.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "FixtureDocument.h"
#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/ui/SelectableElementFrame.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "guidance/IG.h"
#include "menus/city/PremiumMenu.h"
#include "menus/city/PremiumMenuBuildingPage.h"
#include "menus/city/PremiumMenuCityRowPage.h"
#include "menus/city/PremiumMenuFlagPage.h"
#include "menus/city/PremiumMenuUnitPage.h"
#include "world/actions/WorldRulesContext.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/Player.h"
#include "world/rules/ConfigManager.h"

namespace {

using nlohmann::json;

constexpr int64_t MY_ID = 7;

using bench::fixtureDocument;

// A city with every building at level 2 and a wood bonus, so each building row gets a badge.
json city(int64_t id, int i, int64_t now) {
    json buildings = json::array();
    for (int type = 0; type <= 10; ++type) buildings.push_back({{"buildingType", type}, {"level", 2}});
    const std::string hex = std::to_string(i % 200) + "-" + std::to_string(i / 200);
    return {{"p", hex},
            {"i", id},
            {"name", "city" + std::to_string(id)},
            {"h", 100},
            {"pp", (i * 37) % 101},
            {"iC", true},
            {"iCa", i == 0},
            {"claimedforNextRound", hex},
            {"cF", {hex}},
            {"l", 1},
            {"cityResources",
             {{"last_update_realtime", now},
              {"global_resource_boni", {1, 1, 1, 1, 1, 1}},
              {"global_resource_civ_boni", {0, 0, 0, 0, 0, 0}},
              {"local_resource_storages", {2000, 2000, 2000}},
              {"local_resource_boni", {1.1, 1, 1}},
              {"local_resource_civ_boni", {0, 0, 0}}}},
            {"buildings", buildings},
            {"buildingInUpgrade", json::array()},
            {"flag", nullptr},
            {"pt", 0}};
}

json myRecord(int64_t now, int cities) {
    json flags = json::array();
    for (int type = 0; type < 7; ++type) {
        json levels = json::array();
        for (int level = 0; level < 4; ++level) levels.push_back({{"Item1", 0}, {"Item2", 2}});
        flags.push_back(levels);
    }
    json list = json::array();
    for (int i = 0; i < cities; ++i) list.push_back(city(500 + i, i, now));
    return {{"$type", "YOU"}, {"playerId", MY_ID}, {"civ", 0}, {"flags", flags}, {"cities", list}};
}

// An engine with my record of n cities and the premium overview, closed, on a canvas.
struct Scene {
    explicit Scene(int cities) {
        static const json doc = fixtureDocument();
        std::string error;
        if (!ConfigManager::initWorldConfig(doc, 1, &error)) throw std::runtime_error(error);
        auto* keep = eng.createObject("KeepAlive_G");
        g = keep->addComponent<G>();
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(MY_ID);
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        auto me = Player::playerJsonSerializerSettings.tryRead(myRecord(eng.nowMs(), cities), &error);
        if (!me) throw std::runtime_error(error);
        GameStateLoader::currState->players.insert_or_assign(MY_ID, me);
        WorldRulesContext::install();
        auto* scene = eng.createObject("InGameScene");
        ig = scene->addComponent<IG>();
        canvas = eng.createObject("Canvas");
        canvas->addComponent<engine::RectTransform>();
        menu = PremiumMenu::build(*canvas);
        bare = eng.createObject("Bare", &menu->gameObject());  // inactive, as the rows are at scene start
        bare->addComponent<engine::RectTransform>();
    }
    ~Scene() {
        WorldRulesContext::uninstall();
        GameStateLoader::currState.reset();
    }
    engine::Engine eng;
    G* g = nullptr;
    IG* ig = nullptr;
    engine::GameObject* canvas = nullptr;
    PremiumMenu* menu = nullptr;
    engine::GameObject* bare = nullptr;
};

void clear(engine::Engine& e, engine::GameObject* parent) {
    for (int32_t i = 0; i < parent->childCount(); ++i) e.destroy(parent->child(i));
}

void BM_PremiumMenuInit(benchmark::State& state) {
    const auto cities = static_cast<int>(state.range(0));
    Scene s(cities);
    PremiumMenuCityRowPage* pages[] = {s.menu->premiumMenuBuildingPage, s.menu->premiumMenuUnitPage,
                                       s.menu->premiumMenuFlagPage};
    engine::GameObject& inventory = s.menu->premiumMenuFlagPage->cityFlagInventoryParent->gameObject();
    for (auto _ : state) {
        // Empty lists, as at scene start: the last round's rows and flag items go untimed.
        state.PauseTiming();
        for (PremiumMenuCityRowPage* page : pages) clear(s.eng, page->cityRowListParent);
        clear(s.eng, &inventory);
        s.eng.step(0);
        state.ResumeTiming();
        s.menu->init();
    }
    state.counters["rows"] =
        static_cast<double>(s.menu->premiumMenuBuildingPage->cityManagementRows.size() * 3);
    state.counters["perRow"] =
        benchmark::Counter(static_cast<double>(cities * 3),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PremiumMenuInit)->Arg(20)->Arg(100)->Arg(250)->Unit(benchmark::kMicrosecond);

// The three rows per city from their templates, nothing else.
void BM_PremiumMenuInitAnchor(benchmark::State& state) {
    const auto cities = static_cast<int>(state.range(0));
    Scene s(cities);
    const std::string templates[] = {s.menu->premiumMenuBuildingPage->cityRowPrefab,
                                     s.menu->premiumMenuUnitPage->cityRowPrefab,
                                     s.menu->premiumMenuFlagPage->cityRowPrefab};
    for (auto _ : state) {
        for (int i = 0; i < cities; ++i)
            for (const std::string& t : templates) s.eng.instantiate(t, s.bare);
        state.PauseTiming();
        clear(s.eng, s.bare);
        s.eng.step(0);
        state.ResumeTiming();
    }
    state.counters["perRow"] =
        benchmark::Counter(static_cast<double>(cities * 3),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PremiumMenuInitAnchor)->Arg(20)->Arg(100)->Arg(250)->Unit(benchmark::kMicrosecond);

}  // namespace
