// A campaign level's map and borders: initLevel of the first fixture level (400 hexes) beside the four
// generateMeshes calls it makes (the anchor: meshes are most of a level's build), and a border rebuild
// of 400 claimed hexes of two owners beside making and destroying as many border pieces as the rebuild
// places, in the same order (the pieces of the run before go, then the new ones are made; the anchor:
// the engine's cost of the pieces themselves). Target: both ratios at most 1.5.
#include <benchmark/benchmark.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "campaign/CS.h"
#include "campaign/CampaignFightManager.h"
#include "campaign/CampaignView.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Config.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/streaming/MeshGenerator.h"
#include "scenes/CampaignScene.h"
#include "testserver/CampaignRoutes.h"
#include "world/model/TileStore.h"

namespace {

constexpr int64_t ME = 1001, ENEMY = 7;

struct Campaign {
    engine::Engine eng;
    G* g = nullptr;
    CampaignView* view = nullptr;
    CampaignView::CampaignLevelDetails details;
    ActivityRound::ClaimTick claims;

    Campaign() {
        engine::GameObject* keep = eng.createObject("KeepAlive_G");
        keep->setActive(false);
        g = keep->addComponent<G>();
        g->prefabStorage = PrefabStorage::build(*keep);
        g->uiStorage = UiStorage::build(*keep);
        g->globalMeManager = keep->addComponent<GlobalMeManager>();
        g->globalMeManager->setPlayerId(ME);
        keep->setActive(true);
        view = CampaignScene::build(eng)->campaignView;
        eng.step(0);
        details = CampaignView::CampaignLevelDetails::fromJson(
            (*testserver::CampaignRoutes::levelFile(1))["Item1"], jsonread::Path{});
        // Left and right halves of the map, one owner each: borders along the middle and the edges.
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x) claims.insert({x, y}, x < 10 ? ME : ENEMY);
    }
};

int liveChildren(const engine::GameObject& parent) {
    int n = 0;
    for (int i = 0; i < parent.childCount(); ++i) n += parent.child(i)->isDestroyed() ? 0 : 1;
    return n;
}

Campaign& campaign() {
    static Campaign c;
    return c;
}

void BM_InitLevel(benchmark::State& state) {
    Campaign& c = campaign();
    for (auto _ : state) {
        c.view->levelDetails = c.details;
        c.view->initLevel();
        state.PauseTiming();
        c.view->resetAll();
        c.eng.step(0);  // the decorations go at the end of the frame
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitLevel)->Unit(benchmark::kMillisecond);

void BM_InitLevelAnchor_FourMeshes(benchmark::State& state) {
    Campaign& c = campaign();
    TileStore::TileMap store;
    for (const auto& [hex, tile] : c.details.tiles) store.insert_or_assign(hex, tile);
    const PrefabStorage& prefabs = *c.g->prefabStorage;
    for (auto _ : state) {
        for (int32_t cy = 0; cy < 2; ++cy)
            for (int32_t cx = 0; cx < 2; ++cx) {
                const MeshGenerator::ChunkTiles tiles({cx, cy}, store);
                auto meshes = MeshGenerator::generateMeshes(
                    {cx, cy}, static_cast<int32_t>(Config::chunksize_y * static_cast<float>(cy)), tiles,
                    prefabs.islandNoiseCurve, prefabs.hexSmoothingNoiseCurve);
                benchmark::DoNotOptimize(meshes);
            }
    }
}
BENCHMARK(BM_InitLevelAnchor_FourMeshes)->Unit(benchmark::kMillisecond);

void BM_BorderRebuild(benchmark::State& state) {
    Campaign& c = campaign();
    c.view->levelDetails = c.details;
    int64_t pieces = 0;
    for (auto _ : state) {
        c.view->fightManager->rebuildCityBorders(c.claims);
        state.PauseTiming();
        pieces = liveChildren(*c.view->cityBorderParent);
        c.eng.step(0);  // the cleared pieces go at the end of the frame
        state.ResumeTiming();
    }
    // The rebuild's own clear destroys the pieces of the run before, as the anchor's destroy does.
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_BorderRebuild)->Unit(benchmark::kMicrosecond);

void BM_BorderRebuildAnchor_MakeAndDestroyPieces(benchmark::State& state) {
    Campaign& c = campaign();
    c.view->levelDetails = c.details;
    c.view->fightManager->rebuildCityBorders(c.claims);
    const int pieces = liveChildren(*c.view->cityBorderParent);
    c.eng.step(0);
    const std::string& piece = c.g->prefabStorage->cityBorderMine;
    engine::GameObject* parent = c.view->cityBorderParent;
    // In the rebuild's order: the pieces of the run before go, then as many new ones are made.
    for (auto _ : state) {
        Utils::clearChildren(parent, 0);
        for (int i = 0; i < pieces; ++i) benchmark::DoNotOptimize(c.eng.instantiate(piece, parent));
        state.PauseTiming();
        c.eng.step(0);
        state.ResumeTiming();
    }
    state.counters["pieces"] = pieces;
}
BENCHMARK(BM_BorderRebuildAnchor_MakeAndDestroyPieces)->Unit(benchmark::kMicrosecond);

}  // namespace
