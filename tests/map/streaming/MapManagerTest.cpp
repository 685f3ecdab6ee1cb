/*
 * Drives the chunk streaming frame by frame and checks which chunks exist, which are switched on
 * and what is still queued. Each test builds a Streaming world of 10 x 10 chunks without a worker,
 * so chunks are created but never get meshes. A test places the camera rig, runs frames and then
 * reads the manager's queues and the cover's report count. The expected windows reach from one
 * column left of the camera to two right of it when active, and one column and row further when
 * generated.
 */
#include "map/streaming/MapManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "StreamingFixture.h"
#include "world/model/PlayerEntity.h"

namespace {

constexpr float HEIGHT = 150.0f;

// World x of a camera over chunk column cx.
float overColumn(int32_t cx) {
    return 240.0f * static_cast<float>(cx) + 120.0f;
}

// A chunk counts as on only when both its terrain and its chunk object are active. A chunk that
// was never generated also gives false, so a false alone does not prove that it exists.
bool isOn(const MapManager& m, Int2D c) {
    const TerrainChunkCapsule* capsule = m.generatedChunk(c);
    return capsule && capsule->terrainParent->activeSelf() && capsule->chunk->gameObject().activeSelf();
}

TEST(MapManager, FirstFrameAtTheOriginBuildsBothWindows) {
    Streaming s(10, {}, false);
    MapManager* m = s.startStreaming({0.0f, HEIGHT, 0.0f});
    s.eng.frame();
    EXPECT_EQ(m->currentActiveblChunk, (Int2D{0, 0}));
    // Column -1 of the active window lies outside the map.
    EXPECT_EQ(s.cover->reportCount(), 3);
    EXPECT_EQ(m->getGeneratedChunks().size(), 16u);
    for (int32_t y = 0; y <= 3; ++y) {
        for (int32_t x = 0; x <= 3; ++x) {
            SCOPED_TRACE(Int2D(x, y).toText());
            const TerrainChunkCapsule* capsule = m->generatedChunk({x, y});
            ASSERT_TRUE(capsule);
            EXPECT_EQ(capsule->gameObject().name(), "Chunk " + Int2D(x, y).toText());
            EXPECT_EQ(capsule->gameObject().transform().position(), MapManager::chunkPosition({x, y}));
            EXPECT_EQ(isOn(*m, {x, y}), x <= 2 && y <= 2);
            EXPECT_EQ(capsule->initiallyActive, x <= 2 && y <= 2);
        }
    }
    // The nine active chunks got their state at creation; had they gone through the queues, one
    // frame would have switched only one of them.
    EXPECT_TRUE(m->chunksToActivate.empty());
    EXPECT_TRUE(m->chunksToDeactivate.empty());
}

TEST(MapManager, MovingOneChunkSwitchesAColumnOneChunkPerFrameAndBackAgain) {
    Streaming s(10, {}, false);
    MapManager* m = s.startStreaming({overColumn(1), HEIGHT, 0.0f});
    s.eng.frame();
    // This must be a copy, since the manager's own map grows when the camera moves on.
    const std::map<Int2D, TerrainChunkCapsule*> before = m->getGeneratedChunks();

    s.rig->localPosition.x = overColumn(2);
    s.eng.frame();
    // Each queue held one column of three; the first entry of each is done this frame.
    EXPECT_EQ(m->chunksToDeactivate, (std::vector<Int2D>{{0, 1}, {0, 0}}));
    EXPECT_EQ(m->chunksToActivate, (std::vector<Int2D>{{4, 1}, {4, 0}}));
    EXPECT_FALSE(isOn(*m, {0, 2}));
    EXPECT_TRUE(isOn(*m, {0, 1}));
    EXPECT_TRUE(isOn(*m, {4, 2}));
    EXPECT_FALSE(isOn(*m, {4, 1}));
    s.eng.frame();
    EXPECT_EQ(m->chunksToDeactivate, (std::vector<Int2D>{{0, 0}}));
    EXPECT_EQ(m->chunksToActivate, (std::vector<Int2D>{{4, 0}}));

    // Back before the queues drained: the pending opposite operations are cancelled.
    s.rig->localPosition.x = overColumn(1);
    // Two chunks of each column were already switched and have to be switched back; at one per
    // queue and frame that fits into four frames.
    for (int k = 0; k < 4; ++k) s.eng.frame();
    EXPECT_TRUE(m->chunksToDeactivate.empty());
    EXPECT_TRUE(m->chunksToActivate.empty());
    for (int32_t y = 0; y <= 2; ++y) {
        for (int32_t x = 0; x <= 4; ++x) EXPECT_EQ(isOn(*m, {x, y}), x <= 3) << Int2D(x, y).toText();
    }
    // The return made no chunk and so queued no terrain job; moving on made only the new column.
    std::map<Int2D, TerrainChunkCapsule*> now = m->getGeneratedChunks();
    for (const auto& [c, capsule] : before) EXPECT_EQ(now.at(c), capsule) << c.toText();
    EXPECT_EQ(now.size(), before.size() + 4);  // column 5, rows 0..3
    EXPECT_EQ(s.cover->reportCount(), 0);
}

TEST(MapManager, ANonFiniteOrFarCameraBuildsNoWindow) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(MapManager::cameraChunk({0.0f, 60.0f, 0.0f}), (Int2D{0, 0}));
    // The column is cut toward zero: -500 / 240 is about -2.08 and gives -2, where flooring would
    // give -3.
    EXPECT_EQ(MapManager::cameraChunk({-500.0f, 60.0f, 1000.0f}), (Int2D{-2, 4}));
    // The last two are finite but too far away. 1e30 / 240 does not fit an int32_t; -1e10 is
    // refused although its row, about -48 million, would fit.
    for (const engine::Vector3 p :
         {engine::Vector3{std::nanf(""), HEIGHT, 0.0f}, engine::Vector3{0.0f, HEIGHT, -inf},
          engine::Vector3{1e30f, HEIGHT, 0.0f}, engine::Vector3{0.0f, HEIGHT, -1e10f}}) {
        SCOPED_TRACE(std::to_string(p.x) + " " + std::to_string(p.z));
        EXPECT_FALSE(MapManager::cameraChunk(p));
        Streaming s(10, {}, false);
        MapManager* m = s.startStreaming(p);
        s.eng.frame();
        EXPECT_EQ(m->currentActiveblChunk, MapManager::NO_CHUNK);
        EXPECT_TRUE(m->getGeneratedChunks().empty());
        EXPECT_EQ(s.cover->reportCount(), 0);
    }
}

TEST(MapManager, RequestsMergeTheirJumpAndUnreadyChunksAreDropped) {
    Streaming s(10, {}, false);
    MapManager* m = s.startStreaming({0.0f, HEIGHT, 0.0f});
    // The jump flag of a chunk's merged request stays true once set, whatever the later call
    // passes. Chunk (50, 50) lies outside the world and is still accepted until it is served.
    m->requestTickChange({1, 1}, true);
    m->requestTickChange({1, 1}, false);
    m->requestTickChange({2, 2}, false);
    m->requestTickChange({50, 50}, false);
    EXPECT_EQ(m->pendingTickChangeCount(), 3u);
    EXPECT_EQ(m->pendingTickChange({1, 1}), true);
    EXPECT_EQ(m->pendingTickChange({2, 2}), false);
    // No chunk has its meshes yet: every request is served and dropped in one frame.
    s.eng.frame();
    EXPECT_EQ(m->pendingTickChangeCount(), 0u);
    m->requestTickChange({1, 1}, false);
    m->clearChunkTickChangeRequests();
    EXPECT_EQ(m->pendingTickChangeCount(), 0u);

    // Hexes of chunks that are not ready give the neutral answers.
    EXPECT_EQ(m->getTileOwner({5, 5}), MapManager::NO_OWNER);
    EXPECT_EQ(m->getTileStatus({5, 5}, -10), DiplomacyStatus::NEUTRAL);
    EXPECT_FALSE(m->getAllEntitiesAt<PlayerEntity>({5, 5}));
    EXPECT_EQ(m->getByID<PlayerEntity>({500, 5}, 3), nullptr);
    // Division by the 10 hexes of a chunk side also cuts toward zero, so -9 lands in column 0, not
    // -1.
    EXPECT_EQ(MapManager::oddrToChunkCoord({-9, 19}), (Int2D{0, 1}));
}

}  // namespace
