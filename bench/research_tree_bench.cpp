// Laying out the research screen's tree (ResearchMenu::rebuild: columns, nodes filled from my levels,
// connector routing and shapes) for the fixture tree (68 researches) and a generated one of 400
// researches (20 columns of 20 rows, two one-dependencies each), beside an anchor in the same run
// that instantiates the same columns, nodes and connector pieces bare. Then the redisplay of every
// node of the generated tree, and the redisplay with the frame that lays the shown screen out again.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FixtureDocument.h"
#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "guidance/IG.h"
#include "menus/city/ResearchMenu.h"
#include "world/actions/ResearchController.h"
#include "world/actions/WorldRulesContext.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/Player.h"
#include "world/rules/ConfigManager.h"

namespace {

using nlohmann::json;

constexpr int GENERATED_COLUMNS = 20, GENERATED_ROWS = 20;
constexpr int64_t MY_ID = 7;

using bench::fixtureDocument;

// Research (column c, row r) after (c - 1, r) and (c - 1, r + 1 wrapping).
json generatedDocument() {
    json doc = fixtureDocument();
    const json base = doc["researchtree"][10];
    json tree = json::array();
    for (int c = 0; c < GENERATED_COLUMNS; ++c) {
        for (int r = 0; r < GENERATED_ROWS; ++r) {
            json e = base;
            e["id"] = c * GENERATED_ROWS + r;
            e["column"] = c;
            e["row"] = r;
            e["full_dependencies"] = json::array();
            e["one_dependencies"] = json::array();
            if (c > 0)
                e["one_dependencies"] = {(c - 1) * GENERATED_ROWS + r,
                                         (c - 1) * GENERATED_ROWS + (r + 1) % GENERATED_ROWS};
            tree.push_back(std::move(e));
        }
    }
    doc["researchtree"] = std::move(tree);
    return doc;
}

// My record: every research of the tree at level 0 (the nodes read my levels).
json myRecord(int64_t now, size_t researches) {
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
            {"scienceLevel", json(std::vector<int32_t>(researches, 0))},
            {"cities", json::array()}};
}

// An engine with my record, the research controller and the research menu on a canvas.
struct Scene {
    explicit Scene(const json& doc) {
        std::string error;
        if (!ConfigManager::initWorldConfig(doc, 1, &error)) throw std::runtime_error(error);
        auto* keep = eng.createObject("KeepAlive_G");
        g = keep->addComponent<G>();
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(MY_ID);
        GameStateLoader::currState = std::make_shared<GameStateLoader::State>();
        auto me = Player::playerJsonSerializerSettings.tryRead(
            myRecord(eng.nowMs(), ConfigManager::getResearchConfigs().size()), &error);
        if (!me) throw std::runtime_error(error);
        GameStateLoader::currState->players.insert_or_assign(MY_ID, me);
        WorldRulesContext::install();
        auto* scene = eng.createObject("InGameScene");
        ig = scene->addComponent<IG>();
        ig->researchController = scene->addComponent<ResearchController>();
        canvas = eng.createObject("Canvas");
        canvas->addComponent<engine::RectTransform>();
        menu = ResearchMenu::build(*canvas);
        bare = eng.createObject("Bare",
                                &menu->gameObject());  // inactive, as the tree is while the menu is closed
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
    ResearchMenu* menu = nullptr;
    engine::GameObject* bare = nullptr;
};

const json& documentOf(int64_t which) {
    static const json fixture = fixtureDocument();
    static const json generated = generatedDocument();
    return which == 0 ? fixture : generated;
}

// Each iteration lays the tree out on an empty row, as the scene start does.
void BM_Rebuild(benchmark::State& state) {
    Scene s(documentOf(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        engine::GameObject* row = s.menu->researchTreeRow;
        for (int32_t i = 0; i < row->childCount(); ++i) s.eng.destroy(row->child(i));
        s.eng.step(0);
        state.ResumeTiming();
        s.menu->rebuild();
    }
    state.counters["connectors"] = static_cast<double>(s.menu->connectorCells().size());
    state.counters["nodes"] = static_cast<double>(s.menu->researchNodes->size());
}
BENCHMARK(BM_Rebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same objects as rebuild makes, without filling, routing or shapes.
void BM_RebuildAnchor(benchmark::State& state) {
    Scene s(documentOf(state.range(0)));
    s.menu->rebuild();
    const auto& configs = ConfigManager::getResearchConfigs();
    int32_t maxColumn = 0;
    for (const auto& rc : configs) maxColumn = std::max(maxColumn, rc.column);
    const auto connectors = s.menu->connectorCells();
    for (auto _ : state) {
        for (int32_t c = 0; c <= maxColumn; ++c)
            s.eng.instantiate(
                c % 2 == 0 ? s.menu->researchTreeColumnPrefab : s.menu->researchTreeHalfColumnPrefab, s.bare);
        for (size_t i = 0; i < configs.size(); ++i)
            s.eng.instantiate(s.menu->researchTreeResearchNodePrefab, s.bare);
        for (const auto& c : connectors)
            s.eng.instantiate(c.cell.x % 2 == 0 ? s.menu->researchTreeConnectionPrefab
                                                : s.menu->researchTreeHalfConnectionPrefab,
                              s.bare);
        state.PauseTiming();
        for (int32_t i = 0; i < s.bare->childCount(); ++i) s.eng.destroy(s.bare->child(i));
        s.eng.step(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RebuildAnchor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Redisplay(benchmark::State& state) {
    Scene s(documentOf(1));
    s.menu->rebuild();
    s.eng.step(0);
    for (auto _ : state) s.menu->redisplay();
}
BENCHMARK(BM_Redisplay)->Unit(benchmark::kMicrosecond);

// The screen shown (its tree laid out in the menu frame): a redisplay and the frame after it, which
// lays out again what the redisplay changed; beside it the same frame with nothing redisplayed.
void BM_RedisplayAndRelayout(benchmark::State& state) {
    Scene s(documentOf(1));
    s.menu->rebuild();
    s.menu->gameObject().setActive(true);
    s.eng.step(0);
    const int64_t before = engine::LayoutRebuilder::rebuildCount();
    for (auto _ : state) {
        s.menu->redisplay();
        s.eng.step(0);
    }
    state.counters["relayouts/iteration"] =
        static_cast<double>(engine::LayoutRebuilder::rebuildCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RedisplayAndRelayout)->Unit(benchmark::kMicrosecond);

void BM_ShownFrameUnchanged(benchmark::State& state) {
    Scene s(documentOf(1));
    s.menu->rebuild();
    s.menu->gameObject().setActive(true);
    s.eng.step(0);
    for (auto _ : state) s.eng.step(0);
}
BENCHMARK(BM_ShownFrameUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
