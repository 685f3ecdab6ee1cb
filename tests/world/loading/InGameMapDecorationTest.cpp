/*
 * Loads the generated world into the in-game scene and compares, hex by hex, the decorations that
 * the active chunks hold with what the loaded tiles call for at the shown round and tick. Chunks
 * that are missing or not fully initialized are passed over. The objects found this way are
 * counted, and the scene snapshot must then list the same number, so the chunks' own records and
 * the scene tree are checked against each other.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LoaderFixture.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "engine/GameObject.h"
#include "engine/SceneSnapshot.h"
#include "map/objects/AssetPool.h"
#include "map/views/Aufblende.h"
#include "map/streaming/MapManager.h"
#include "map/streaming/TerrainChunk.h"
#include "map/streaming/TerrainChunkCapsule.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "world/loading/GameStateLoader.h"

using InGameMapThreaded = LoaderFixture;

TEST_F(InGameMapThreaded, EverySeenHexOfTheActiveChunksCarriesItsDecorations) {
    // The asset registries of the app, as the default run has them.
    g->prefabStorage = PrefabStorage::build(g->gameObject());
    g->uiStorage = UiStorage::build(g->gameObject());
    ASSERT_EQ(load(), "InGameScene");
    ASSERT_TRUE(IG::S && IG::S->mapManager && IG::S->aufblende && IG::S->assetPool);
    eng->step(0.05f);
    ASSERT_TRUE(waitForTheCoverToLift());

    const MapManager& manager = *IG::S->mapManager;
    const auto& state = *GameStateLoader::currState;
    const int32_t r = MapView::currentRoundIndex, t = MapView::currentTick;
    int placed = 0, decoratedHexes = 0;
    for (const Int2D offset : MapManager::toActiveOffsets) {
        const TerrainChunkCapsule* capsule = manager.generatedChunk(manager.currentActiveblChunk + offset);
        if (!capsule || !capsule->chunk || !capsule->chunk->isFullyInitialized()) continue;
        for (int32_t x = 0; x < 10; ++x) {
            for (int32_t y = 0; y < 10; ++y) {
                const Int2D hex = capsule->chunk->toGlobalPosition({x, y});
                const std::optional<HexTile> tile = state.tileStore.tiles.tryGet(hex);
                // A tile counts as seen from tick fT of round fR onwards. With fR 3 and fT 5 it is
                // unseen at round 3 tick 4, seen at round 3 tick 5 and seen at every tick of round
                // 4.
                const bool seen = tile && (tile->fR < r || (tile->fR == r && t >= tile->fT));
                const bool decorated =
                    tile && (tile->t == HexTerrain::MOUNTAIN || tile->f || tile->gR || tile->lR);
                const auto& slot = capsule->chunk->mapAssetsAt({x, y});
                SCOPED_TRACE(hex.toText());
                EXPECT_EQ(slot.has_value(), seen && decorated);
                if (!slot) continue;
                ++decoratedHexes;
                // gR and lR share one object: a mountain with both set wants 2, not 3.
                const size_t want = (tile->t == HexTerrain::MOUNTAIN ? 1u : 0u) + (tile->f ? 1u : 0u) +
                                    (tile->gR || tile->lR ? 1u : 0u);
                EXPECT_EQ(slot->size(), want);
                for (const auto& [type, object] : *slot) {
                    EXPECT_TRUE(object->activeInHierarchy());
                    EXPECT_EQ(object->parent(), IG::S->assetPool->assetParent);
                    ++placed;
                }
            }
        }
    }
    // Without this, a run where no hex was decorated would pass with nothing compared.
    EXPECT_GT(decoratedHexes, 0);
    // The snapshot lists each placed decoration as one line under the pool's asset parent.
    const std::string snapshot = engine::SceneSnapshot::capture(*eng);
    // The shown entities' objects are listed under Entities, before the decorations.
    const std::string head = "\n    MapAssets\n";
    // The inner search anchors the outer one inside the pool. If the pool is not listed, npos is
    // passed on as the start and the outer search fails too.
    const size_t at = snapshot.find(head, snapshot.find("\n  AssetPool\n    Entities\n"));
    ASSERT_NE(at, std::string::npos) << snapshot;
    int listed = 0;
    // Walks the lines indented by at least six spaces. A seventh space marks a deeper object,
    // which belongs to a decoration already counted.
    for (size_t line = at + head.size(); snapshot.compare(line, 6, "      ") == 0;
         line = snapshot.find('\n', line) + 1)
        if (snapshot[line + 6] != ' ') ++listed;
    EXPECT_EQ(listed, placed);
}
