#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "StreamingFixture.h"
#include "core/app/UiStorage.h"
#include "map/objects/AssetPool.h"
#include "map/streaming/TerrainChunk.h"
#include "map/streaming/TerrainChunkCapsule.h"

using engine::GameObject;

namespace {

// Chunk (0, 0) of a world whose hexes are all seen since round index 3, tick 5; hex (4, 4) carries a
// forest and stone, hex (6, 6) is a mountain. The in-game registry has the pool.
struct Decorated {
    Streaming s;
    AssetPool* pool = nullptr;
    TerrainChunkCapsule* capsule = nullptr;

    static TileStore::TileMap tiles() {
        auto t = tilesOver({0, 0}, {9, 9}, HexTerrain::LAND, 3, 5);
        HexTile woods = *t.tryGet({4, 4});
        woods.h = HexHumidity::GRAS;
        woods.f = true;
        woods.lR = LocalResource::STONE;
        t.insert_or_assign({4, 4}, woods);
        HexTile hill = *t.tryGet({6, 6});
        hill.t = HexTerrain::MOUNTAIN;
        t.insert_or_assign({6, 6}, hill);
        return t;
    }

    Decorated() : s(3, tiles(), true, {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}}) {
        s.g->uiStorage = UiStorage::build(*s.keep);
        GameObject* poolObject = s.eng.createObject("AssetPool");
        pool = poolObject->addComponent<AssetPool>();
        pool->entityParent = s.eng.createObject("Entities", poolObject);
        pool->assetParent = s.eng.createObject("MapAssets", poolObject);
        s.ig->assetPool = pool;
        MapView::currentRoundIndex = 3;
        MapView::currentTick = 4;
        s.startStreaming({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
        s.manager->createChunk({0, 0}, true);
        capsule = s.manager->generatedChunk({0, 0});
    }
    // Shows the replay position and lets the streaming serve the chunk's request.
    void showAt(int32_t roundIndex, int32_t tick) {
        MapView::currentRoundIndex = roundIndex;
        MapView::currentTick = tick;
        MapView::onTickChange();
        runFrames();
    }
    // A frame count, not a time: the streaming switches and serves one chunk per frame.
    void runFrames() {
        for (int k = 0; k < 3; ++k) s.eng.step(0.0f);
    }
    const std::optional<AssetPool::MapAssetList>& at(Int2D hex) const {
        return capsule->chunk->mapAssetsAt(hex);
    }
    std::vector<MapAssetType> typesAt(Int2D hex) const {
        std::vector<MapAssetType> out;
        if (at(hex))
            for (const auto& [type, object] : *at(hex)) {
                EXPECT_TRUE(object->activeInHierarchy());
                EXPECT_EQ(object->parent(), pool->assetParent);
                out.push_back(type);
            }
        return out;
    }
};

using Types = std::vector<MapAssetType>;
const Types woodsTypes{MapAssetType::FOREST, MapAssetType::RESOURCE};

}  // namespace

TEST(TerrainChunk, PlacesTheDecorationsOfTheHexesSeenAtTheShownTick) {
    Decorated d;
    ASSERT_TRUE(d.s.pumpUntil([&] { return d.capsule->fullyInitialized; }));
    d.runFrames();
    struct Step {
        int32_t roundIndex, tick;
        bool placed;
    };
    std::vector<GameObject*> first;
    for (const Step step : {Step{3, 4, false}, Step{3, 5, true}, Step{4, 0, true}, Step{3, 4, false}}) {
        SCOPED_TRACE(std::to_string(step.roundIndex) + ":" + std::to_string(step.tick));
        d.showAt(step.roundIndex, step.tick);
        EXPECT_EQ(d.typesAt({4, 4}), step.placed ? woodsTypes : Types{});
        EXPECT_EQ(d.typesAt({6, 6}), step.placed ? Types{MapAssetType::MOUNTAIN} : Types{});
        EXPECT_FALSE(d.at({5, 5}));  // nothing to show on plain land
        if (step.placed && first.empty())
            for (const auto& [type, object] : *d.at({4, 4})) first.push_back(object);
    }
    // Stepped back, the objects were parked; shown again, the same ones return.
    for (GameObject* object : first) EXPECT_FALSE(object->activeSelf());
    d.showAt(3, 5);
    ASSERT_TRUE(d.at({4, 4}));
    EXPECT_EQ((*d.at({4, 4}))[0].second, first[0]);

    // Switched off, the chunk gives everything back; switched on, it places it again at the same tick.
    d.capsule->setChunkActive(false);
    d.runFrames();
    EXPECT_FALSE(d.at({4, 4}));
    EXPECT_FALSE(first[0]->activeSelf());
    d.capsule->setChunkActive(true);
    d.runFrames();
    EXPECT_EQ(d.typesAt({4, 4}), woodsTypes);
    EXPECT_EQ(d.typesAt({6, 6}), Types{MapAssetType::MOUNTAIN});
}

TEST(TerrainChunk, RemovingAForestTakesTheHexsDecorationsUntilThePositionChanges) {
    Decorated d;
    ASSERT_TRUE(d.s.pumpUntil([&] { return d.capsule->fullyInitialized; }));
    d.showAt(3, 5);
    ASSERT_EQ(d.typesAt({4, 4}), woodsTypes);
    GameObject* forest = (*d.at({4, 4}))[0].second;
    GameObject* stone = (*d.at({4, 4}))[1].second;

    d.capsule->chunk->removeForestAt({4, 4});
    d.runFrames();
    EXPECT_FALSE(d.at({4, 4}));
    EXPECT_FALSE(forest->activeSelf());
    EXPECT_FALSE(stone->activeSelf());
    // The forest parks under the forest key of the hex's humidity although the hex has none now.
    const auto* parked =
        d.pool->mapAssets.tryGet({MapAssetType::FOREST, static_cast<int32_t>(HexHumidity::GRAS), 0});
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(*parked, std::vector<GameObject*>{forest});

    d.showAt(3, 6);
    EXPECT_EQ(d.typesAt({4, 4}), Types{MapAssetType::RESOURCE});
    EXPECT_EQ((*d.at({4, 4}))[0].second, stone);
}
