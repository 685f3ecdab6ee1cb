#include "map/streaming/TerrainChunk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "StreamingFixture.h"
#include "engine/MeshFilter.h"
#include "map/replay/ReportLog.h"
#include "map/streaming/TerrainChunkCapsule.h"
#include "world/model/PlayerEntity.h"

namespace {

// A capsule made as the streaming makes one; the streaming itself looks at no chunk (its camera
// is nowhere), so it only serves the chunks' tick requests.
TerrainChunkCapsule* makeChunk(Streaming& s, Int2D c, bool initiallyActive) {
    if (!s.manager) s.startStreaming({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
    s.manager->createChunk(c, initiallyActive);
    return s.manager->generatedChunk(c);
}

bool bit(const std::vector<uint32_t>& words, int64_t n) {
    return (words.at(static_cast<size_t>(n / 32)) >> (31 - n % 32) & 1u) != 0;
}

TEST(TerrainChunk, AnEdgeChunkOfItsNeighboursHexesGetsMeshesButShowsNothing) {
    // Only hex row 20 (chunk row 2) is stored; the last sample rows of chunk (0, 1) reach into it.
    Streaming s(3, tilesOver({0, 20}, {9, 20}, HexTerrain::LAND), true);
    TerrainChunkCapsule* capsule = makeChunk(s, {0, 1}, true);
    ASSERT_TRUE(s.pumpUntil([&] { return capsule->fullyInitialized; }));
    EXPECT_EQ(s.cover->reportCount(), 1);
    EXPECT_EQ(capsule->trueChunkPosZ, 207);
    const auto* terrain = capsule->terrainParent->getComponent<engine::MeshFilter>();
    ASSERT_TRUE(terrain->mesh);
    EXPECT_GT(terrain->mesh->vertices.size(), 4u);
    const auto* water = capsule->waterParent->getComponent<engine::MeshFilter>();
    ASSERT_TRUE(water->mesh);
    EXPECT_EQ(water->mesh->vertices.size(), 4u);
    EXPECT_FLOAT_EQ(capsule->waterParent->transform().localPosition.y, 4.25f);
    EXPECT_EQ(capsule->chunk->cityBorderParent, nullptr);
    EXPECT_FALSE(capsule->chunk->activityLoader);
    EXPECT_FALSE(capsule->chunk->isFullyInitialized());
    EXPECT_FALSE(capsule->chunk->onTickChangeSlow(true));
    EXPECT_FALSE(capsule->chunk->getAllEntitiesAt<PlayerEntity>(0, 0, {3, 15}));
    for (int k = 0; k < 3; ++k) s.eng.step(0.0f);
    EXPECT_EQ(s.cover->reportCount(), 1);
}

TEST(TerrainChunk, OwnHexesReportWhenTheyShowATickAndAFailedJobReportsOnce) {
    {
        Streaming s(3, tilesOver({0, 0}, {9, 9}, HexTerrain::LAND), true);
        // A tick is shown once its round is loaded: both rounds are known empty from the chunk's file.
        std::ofstream(ChunkActivityLoader::loadedWorldFolder() + "/Chunk_0-0_Activity") << "{\"Item1\":5}\n"
                                                                                        << "{\"Item1\":6}\n";
        TerrainChunkCapsule* capsule = makeChunk(s, {0, 0}, true);
        ASSERT_TRUE(s.pumpUntil([&] { return s.cover->reportCount() == 1; }));
        EXPECT_TRUE(capsule->chunk->isFullyInitialized());
        ASSERT_TRUE(capsule->chunk->activityLoader);
        EXPECT_NE(capsule->chunk->cityBorderParent, nullptr);
        EXPECT_EQ(s.manager->getTileOwner({4, 4}), MapManager::NO_OWNER);
        // Each newly shown tick is one report.
        MapView::decreaseTick();
        s.eng.step(0.0f);
        EXPECT_EQ(s.cover->reportCount(), 2);
        // A switched-off chunk shows nothing and asks for nothing.
        capsule->setChunkActive(false);
        MapView::increaseTick();
        s.eng.step(0.0f);
        EXPECT_EQ(s.cover->reportCount(), 2);
        EXPECT_EQ(s.manager->pendingTickChangeCount(), 0u);
    }
    {
        Streaming s(3, tilesOver({0, 0}, {9, 9}, HexTerrain::LAND), true);
        GameStateLoader::currState.reset();  // the job finds no world and fails
        TerrainChunkCapsule* capsule = makeChunk(s, {0, 0}, true);
        ASSERT_TRUE(s.pumpUntil([&] { return s.cover->reportCount() == 1; }));
        for (int k = 0; k < 3; ++k) s.eng.step(0.0f);
        EXPECT_EQ(s.cover->reportCount(), 1);
        EXPECT_FALSE(capsule->fullyInitialized);
    }
}

// Each way an own chunk can fail to show a tick still ends its wait: the cover gets the chunk's report.
TEST(TerrainChunk, AnOwnChunkThatCannotShowATickStillReportsToTheCover) {
    {
        SCOPED_TRACE("a world that knows no round yet");
        Streaming s(3, tilesOver({0, 0}, {9, 9}, HexTerrain::LAND), true, {});
        MapView::init(true);  // no round: the position (0, 0)
        TerrainChunkCapsule* capsule = makeChunk(s, {0, 0}, true);
        EXPECT_TRUE(s.pumpUntil([&] { return s.cover->reportCount() == 1; }));
        ASSERT_TRUE(capsule->chunk->activityLoader);
        EXPECT_TRUE(capsule->chunk->activityLoader->chunkEntityManager->isCurrentMVOTickloaded());
        // Once: the position does not change.
        MapView::jumpToPlayMode();
        for (int k = 0; k < 3; ++k) s.eng.step(0.0f);
        EXPECT_EQ(s.cover->reportCount(), 1);
    }
    {
        SCOPED_TRACE("an own chunk without a terrain mesh");
        Streaming s(3, tilesOver({0, 0}, {9, 9}, HexTerrain::LAND), true);
        ReportLog reports;  // after the task manager, which attaches its own sink
        s.startStreaming({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
        // A capsule standing far off the rows of its chunk samples none of its hexes.
        engine::GameObject* object =
            s.eng.instantiate(TerrainChunkCapsule::TEMPLATE, &s.manager->gameObject());
        object->transform().setPosition({0.0f, 0.0f, 5000.0f});
        auto* capsule = object->getComponent<TerrainChunkCapsule>();
        capsule->init({0, 0}, true);
        object->setActive(true);
        EXPECT_TRUE(s.pumpUntil([&] { return s.cover->reportCount() == 1; }));
        EXPECT_TRUE(reports.has("terrain of chunk 0-0: no terrain mesh"));
        for (int k = 0; k < 3; ++k) s.eng.step(0.0f);
        EXPECT_FALSE(capsule->fullyInitialized);
        EXPECT_EQ(s.cover->reportCount(), 1);
    }
}

TEST(TerrainChunk, WritesHalfVisionOncePerRoundIndexBySeenByRule) {
    auto tiles = tilesOver({0, 0}, {9, 9}, HexTerrain::LAND, 3, 5);
    HexTile never = *tiles.tryGet({1, 1});
    never.fR = never.fT = -1;
    tiles.insert_or_assign({1, 1}, never);
    Streaming s(3, tiles, true, {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}});
    MapView::currentRoundIndex = 3;
    MapView::currentTick = 5;
    TerrainChunkCapsule* capsule = makeChunk(s, {0, 0}, true);
    ASSERT_TRUE(s.pumpUntil([&] { return capsule->fullyInitialized; }));
    const int64_t seen = 4 + 30 * 3, unseen = 1 + 30 * 1;
    const auto& buffer = *s.buffers->halfVisionBuffer;
    struct Step {
        int32_t roundIndex, tick;
        bool set;
    };
    for (const Step step : {Step{3, 5, true}, Step{3, 4, false}, Step{4, 0, true}, Step{3, 7, true}}) {
        SCOPED_TRACE(std::to_string(step.roundIndex) + ":" + std::to_string(step.tick));
        if (step.roundIndex != MapView::currentRoundIndex || step.tick != MapView::currentTick) {
            MapView::currentRoundIndex = step.roundIndex;
            MapView::currentTick = step.tick;
            MapView::onTickChange();
        }
        EXPECT_EQ(bit(buffer.data(), seen), step.set);
        EXPECT_FALSE(bit(buffer.data(), unseen));
    }
    EXPECT_EQ(capsule->chunk->halfVisionSharedWithGPUBufferManager,
              (std::vector<bool>{false, false, false, true, true}));
    EXPECT_TRUE(s.buffers->halfVision()[0].empty());
}

TEST(TerrainChunkThreaded, ForestRemovalDuringMeshJobs) {
    auto tiles = tilesOver({0, 0}, {29, 29}, HexTerrain::LAND);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            HexTile t = *tiles.tryGet({x, y});
            t.f = true;
            t.a = (x + y) % 3 == 0;
            tiles.insert_or_assign({x, y}, t);
        }
    Streaming s(3, tiles, true);
    std::vector<TerrainChunkCapsule*> capsules;
    for (int32_t cy = 0; cy < 3; ++cy)
        for (int32_t cx = 0; cx < 3; ++cx) capsules.push_back(makeChunk(s, {cx, cy}, true));
    // The worker copies the tiles of each job while the main thread clears the forests.
    for (TerrainChunkCapsule* capsule : capsules) {
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                capsule->chunk->removeForestAt(capsule->chunk->toGlobalPosition({x, y}));
        s.eng.step(0.0f);
    }
    ASSERT_TRUE(s.pumpUntil([&] {
        for (const TerrainChunkCapsule* c : capsules)
            if (!c->fullyInitialized) return false;
        return true;
    }));
    EXPECT_FALSE(GameStateLoader::currState->tileStore.tiles.Exists([](const HexTile& t) { return t.f; }));
}

}  // namespace
