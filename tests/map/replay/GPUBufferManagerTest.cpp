/*
 * Checks how map knowledge is packed into bits and when those bits reach the compute buffers that
 * the materials read. Adding knowledge sets bits in words on the CPU; city and diplomacy bits are
 * uploaded by their flush, full vision by an engine step after the last writer of a round has
 * finished. Writers therefore enclose addFullVision between startWritingFullVision and
 * finishWritingFullVision, and the count of open writers must return to zero. The Streaming
 * fixture supplies the engine and a map of 20 by 20 hexes.
 */
#include "map/replay/GPUBufferManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../streaming/StreamingFixture.h"
#include "account/GlobalMeManager.h"
#include "engine/ComputeBuffer.h"
#include "world/model/LocalMe.h"

namespace {

using Words = GPUBufferManager::Words;

bool bit(const Words& words, int64_t n) {
    // Bit 0 is the highest bit of word 0. For n = 33 this reads word 1 shifted by 30, its second
    // highest bit. A negative n is not supported here, and at() throws past the end.
    return (words.at(static_cast<size_t>(n / 32)) >> (31 - n % 32) & 1u) != 0;
}

// The hexes of the map whose bit is set.
std::vector<Int2D> setHexes(const Words& words, int32_t side) {
    std::vector<Int2D> out;
    // Rows are the outer loop, so the result is sorted by y and then x, which the exact
    // comparisons below rely on.
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            if (bit(words, x + int64_t{side} * y)) out.push_back({x, y});
    return out;
}

TEST(GPUBufferManager, SizesRoundUpAndBitsLandMostSignificantFirst) {
    struct Size {
        int32_t side, bits;
        size_t words;
    };
    // The word count is side * side * bits / 32, rounded up: 84 * 84 * 5 = 35280 bits make 1102.5
    // and so 1103 words, while 80 * 80 * 5 fills exactly 1000.
    for (const Size c :
         {Size{84, 5, 1103}, Size{84, 1, 221}, Size{80, 5, 1000}, Size{40, 7, 350}, Size{0, 5, 0}})
        EXPECT_EQ(GPUBufferManager::wordsFor(c.side, c.bits), c.words) << c.side << " x " << c.bits;

    Words words(2, 0u);
    EXPECT_TRUE(GPUBufferManager::setBit(words, 0));
    EXPECT_TRUE(GPUBufferManager::setBit(words, 63));
    EXPECT_TRUE(GPUBufferManager::setBit(words, -1));  // the lowest bit of word 0
    // Two words hold the bits 0 to 63. 64 falls into a third word and -33 before the first, so
    // both are refused and leave the words unchanged.
    EXPECT_FALSE(GPUBufferManager::setBit(words, 64));
    EXPECT_FALSE(GPUBufferManager::setBit(words, -33));
    EXPECT_EQ(words, (Words{0x80000001u, 0x00000001u}));
}

TEST(GPUBufferManager, KnowledgeBitsOfTheStartAndTheMinimap) {
    auto tiles = tilesOver({0, 0}, {0, 0}, HexTerrain::LAND);
    HexTile jungle = *tiles.tryGet({0, 0});
    jungle.h = HexHumidity::JUNGLE;
    jungle.fT = -1;
    tiles.insert_or_assign({0, 0}, jungle);
    HexTile mountain;
    mountain.p = {7, 0};
    mountain.t = HexTerrain::MOUNTAIN;
    mountain.fR = 2;
    tiles.insert({7, 0}, mountain);
    HexTile unseen = mountain;
    unseen.p = {8, 0};
    // This hex would use bits 24 to 26 of the first terrain word, so the exact comparison below
    // fails if a hex with fR -1 were written.
    unseen.fR = -1;
    tiles.insert({8, 0}, unseen);
    Streaming s(2, tiles, false);
    GPUBufferManager& b = *s.buffers;

    // The mask keeps the top five bits, which belong to hex 0; bit index 4 is then 31 - 4 = 27
    // counted from the low end.
    EXPECT_EQ(b._humidityBuffer[0] & 0xF8000000u, 1u << 27);   // hex 0, JUNGLE: bit index 4
    EXPECT_EQ(b._humidityBufferMinimap[0] & 0xF8000000u, 0u);  // its fT is -1
    EXPECT_EQ(b._terrainBuffer[0], 1u << 8 | 1u << 30);        // hex 7 MOUNTAIN (bit 23), hex 0 LAND (bit 1)
    EXPECT_EQ(b.humidityBuffer->data(), b._humidityBuffer);

    b.resetCityKnowledge();
    b.addEntityKnowledge({5, 1}, PlayerEntityType::CITY, 1);
    // Without a range check x 30 would spill into the next row: 30 + 20 = 50 is the index of {10,
    // 2}.
    b.addEntityKnowledge({30, 1}, PlayerEntityType::CITY, 1);  // off the map
    b.flushCityKnowledge();
    const int64_t n = 5 + 20;
    std::vector<int64_t> entityBits;
    for (int64_t i = 0; i < 20 * 20 * 7; ++i)
        if (bit(b.entityBuffer->data(), i)) entityBits.push_back(i);
    // Seven bits a hex put hex 25 at bit 175, so bits 176 and 178 are expected and no others in
    // the whole map.
    EXPECT_EQ(entityBits, (std::vector<int64_t>{n * 7 + 1, n * 7 + 3}));

    b.resetDiploKnowledge();
    b.addDiplomacyKnowledge({0, 0}, -1);
    b.addDiplomacyKnowledge({1, 0}, 2);
    b.flushDiploKnowledge();
    // Four bits a hex: hex 1 with 2 gives bit 6. Hex 0 with -1 gives index -1, which lands in the
    // lowest bit of word 0 as in the setBit test.
    EXPECT_EQ(b.diplomacyBuffer->data()[0], 0x1u | 1u << (31 - 6));

    const auto& terrain = s.eng.materials().get(s.g->prefabStorage->terrainMaterial);
    EXPECT_EQ(terrain.getBuffer("_humidity"), b.humidityBuffer.get());
    // The property names and buffer names do not pair up: _halfvision reads fullVisionBuffer and
    // _novision reads halfVisionBuffer.
    EXPECT_EQ(terrain.getBuffer("_halfvision"), b.fullVisionBuffer.get());
    EXPECT_EQ(terrain.getInt("_mapsize"), 20);
    const auto& fog = s.eng.materials().get(s.g->prefabStorage->noVisionFoWMaterial);
    EXPECT_EQ(fog.getBuffer("_novision"), b.halfVisionBuffer.get());
    EXPECT_EQ(s.eng.materials().get(s.g->prefabStorage->minimapMaterial).getBuffer("_entities"),
              b.entityBuffer.get());
}

TEST(GPUBufferManager, FullVisionRingsClipToTheMap) {
    Streaming s(2, {}, true);
    GPUBufferManager& b = *s.buffers;
    struct Case {
        Int2D center;
        int32_t rings;
        size_t hexes;
    };
    // On an open map r rings cover 1 + 3r(r + 1) hexes, so 1, 7 and 19. A corner keeps 3 of its 7,
    // a centre at x 25 reaches down to 24 and misses the map, and 1000 rings fill all 20 * 20.
    const Case cases[] = {{{10, 10}, 0, 1}, {{10, 10}, 1, 7}, {{10, 10}, 2, 19},  {{0, 0}, 1, 3},
                          {{19, 19}, 1, 3}, {{25, 5}, 1, 0},  {{0, 0}, 1000, 400}};
    int32_t tick = 0;
    b.startWritingFullVision(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.center.toText() + " rings " + std::to_string(c.rings));
        // Each case writes to a tick of its own, so the counts do not mix; tick 3 below is the
        // first corner.
        b.addFullVision(1, tick, c.center, c.rings);
        EXPECT_EQ(setHexes(b.fullVisionMap(1, tick), 20).size(), c.hexes);
        ++tick;
    }
    EXPECT_EQ(setHexes(b.fullVisionMap(1, 3), 20), (std::vector<Int2D>{{0, 0}, {1, 0}, {0, 1}}));
    b.finishWritingFullVision(1);
}

TEST(GPUBufferManager, OneUploadAfterTheLastOfOverlappingWritersAndNoneWhenStale) {
    Streaming s(2, {}, true);
    GPUBufferManager& b = *s.buffers;
    // Building the fixture may already have uploaded, so the test counts from here.
    const int64_t before = b.fullVisionBuffer->uploadCount();
    b.startWritingFullVision(1);
    b.startWritingFullVision(1);
    b.addFullVision(1, 7, {3, 0}, 0);
    b.finishWritingFullVision(1);
    s.eng.step(0.0f);
    // One of two writers is still open, so the step must not upload a half-written round.
    EXPECT_EQ(b.fullVisionBuffer->uploadCount(), before);
    b.addFullVision(1, 7, {4, 0}, 0);
    b.finishWritingFullVision(1);
    EXPECT_EQ(b.fullVisionWriterCount(1), 0);
    s.eng.step(0.0f);
    EXPECT_EQ(b.fullVisionBuffer->uploadCount(), before + 1);
    // Hexes 3 and 4 of the first row are bits 28 and 27 from the low end, so the single upload
    // carries what both writers added.
    EXPECT_EQ(b.fullVisionBuffer->data()[0], 3u << 27);

    // Queued for round index 0, run after the replay moved on to round index 1.
    MapView::currentRoundIndex = 0;
    b.startWritingFullVision(0);
    b.addFullVision(0, 7, {5, 0}, 0);
    b.finishWritingFullVision(0);
    MapView::currentRoundIndex = 1;
    s.eng.step(0.0f);
    EXPECT_EQ(b.fullVisionBuffer->uploadCount(), before + 1);
    // Hex 5 is absent: the stale upload was dropped and the buffer still holds the earlier round.
    EXPECT_EQ(b.fullVisionBuffer->data()[0], 3u << 27);
}

TEST(GPUBufferManager, SpawnSelectionVisionReachesTheBuffer) {
    Streaming s(2, {}, true);
    auto me = std::make_shared<LocalMe>();
    me->playerId = 7;
    me->capitalPosition = {6, 6};
    s.g->globalMeManager = s.keep->addComponent<GlobalMeManager>();
    s.g->globalMeManager->setPlayerId(7);
    GameStateLoader::currState->players.insert_or_assign(7, me);
    GameStateLoader::currState->playerState = RemotePlayerState::SELECTINGSPAWNPOINT;
    // The player and the spawn selection state are in place before the view wakes, so its first
    // frames already find them.
    s.ig->mapView->gameObject().setActive(true);
    for (int k = 0; k < 3; ++k) s.eng.step(0.0f);
    const auto seen = setHexes(s.buffers->fullVisionBuffer->data(), 20);
    // Neighbouring hexes may be seen as well, so the test asks for the capital's hex and not for
    // an exact list.
    EXPECT_NE(std::find(seen.begin(), seen.end(), Int2D{6, 6}), seen.end());
    EXPECT_EQ(s.buffers->fullVisionWriterCount(1), 0);
}

TEST(GPUBufferManagerThreaded, WritersOnBothThreads) {
    Streaming s(2, {}, true, {{1, 4}, {2, 4}, {3, 4}});
    GPUBufferManager& b = *s.buffers;
    std::atomic<bool> go{false};
    std::thread worker([&] {
        while (!go) std::this_thread::yield();
        for (int32_t r = 0; r < 3; ++r) {
            b.startWritingFullVision(r);
            for (int32_t t = 0; t < 4; ++t)
                for (int32_t x = 0; x < 20; x += 2) b.addFullVision(r, t, {x, 3}, 0);
            b.finishWritingFullVision(r);
        }
    });
    go = true;
    for (int32_t r = 0; r < 3; ++r) {
        b.startWritingFullVision(r);
        for (int32_t t = 0; t < 4; ++t) {
            // The worker sets the even hexes of row 3 and this thread the odd ones. Their bits, 60
            // to 79, share words 1 and 2, so an update lost between the threads would leave fewer
            // than 20 hexes.
            for (int32_t x = 1; x < 20; x += 2) b.addFullVision(r, t, {x, 3}, 0);
            b.onTickChange();
            s.eng.step(0.0f);
        }
        b.finishWritingFullVision(r);
    }
    worker.join();
    // The last finish may have come from the worker, so one more frame is needed to run its queued
    // upload.
    s.eng.step(0.0f);
    for (int32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(b.fullVisionWriterCount(r), 0);
        for (int32_t t = 0; t < 4; ++t)
            EXPECT_EQ(setHexes(b.fullVisionMap(r, t), 20).size(), 20u) << r << ":" << t;
    }
    EXPECT_EQ(setHexes(b.fullVisionBuffer->data(), 20).size(), 20u);
}

}  // namespace
