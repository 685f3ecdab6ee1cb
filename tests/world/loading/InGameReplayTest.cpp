/*
 * Plays recorded rounds in the loaded in-game scene and checks what the player would see and hear,
 * and what is requested from the server. The tests move MapView's round index and tick, which are
 * shared static state, then run frames of zero time until the active chunks show that position.
 * Only afterwards is engine time spent to play animations, so a running action can be observed
 * before it ends. The last test looks at storage instead: rounds held in the chunks' files must
 * not be requested again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LoaderFixture.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "engine/AudioLog.h"
#include "engine/Scene.h"
#include "engine/SceneSnapshot.h"
#include "engine/Transform.h"
#include "map/objects/EntityContainer.h"
#include "map/objects/PopupText.h"
#include "map/objects/Projectile.h"
#include "map/replay/ChunkActivityLoader.h"
#include "map/views/Aufblende.h"
#include "map/streaming/MapManager.h"
#include "map/streaming/TerrainChunk.h"
#include "map/streaming/TerrainChunkCapsule.h"
#include "map/views/CameraController.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "testserver/ChunkActivity.h"

namespace {

using engine::Vector3;

// The generated world played in the in-game scene with the app's asset registries, watched chunk by
// chunk.
class InGameReplayThreaded : public LoaderFixture {
protected:
    // The base set-up has to come first, as it provides the app object g that the registries are
    // attached to. They must be in place before a test loads the scene.
    void SetUp() override {
        LoaderFixture::SetUp();
        g->prefabStorage = PrefabStorage::build(g->gameObject());
        g->uiStorage = UiStorage::build(g->gameObject());
        g->soundStorage = SoundStorage::build(g->gameObject());
        g->mainSoundSystem = MainSoundSystem::build(g->gameObject());
    }

    // Loads the world and runs frames until the cover is gone.
    void enter() {
        ASSERT_EQ(load(), "InGameScene");
        ASSERT_TRUE(IG::S && IG::S->mapManager && IG::S->aufblende);
        // One frame lets the scene raise its cover. The wait below succeeds at once on a cover
        // that is switched off, so without this frame it could end too early.
        eng->step(0.05f);
        ASSERT_TRUE(waitForTheCoverToLift());
    }

    // The activity of every active chunk with known hexes.
    std::vector<ChunkActivityLoader*> activeChunks() const {
        std::vector<ChunkActivityLoader*> out;
        const MapManager& manager = *IG::S->mapManager;
        for (const Int2D offset : MapManager::toActiveOffsets) {
            const TerrainChunkCapsule* capsule =
                manager.generatedChunk(manager.currentActiveblChunk + offset);
            if (!capsule || !capsule->chunk || !capsule->chunk->isFullyInitialized()) continue;
            if (!capsule->chunk->gameObject().activeInHierarchy() || !capsule->chunk->activityLoader)
                continue;
            // The pointers are borrowed from the chunks. Moving the camera or reloading the scene
            // can change the window, so callers fetch a new list instead of keeping one.
            out.push_back(capsule->chunk->activityLoader.get());
        }
        return out;
    }
    // True as well when no chunk is active, so a test that relies on it should make sure that the
    // list is not empty.
    bool allShowTheTick() const {
        for (const ChunkActivityLoader* chunk : activeChunks())
            if (!chunk->chunkEntityManager->isCurrentMVOTickloaded()) return false;
        return true;
    }
    // Frames of zero time until every active chunk shows the replay position: animations stand still.
    void waitForTheTick() {
        // Both conditions are needed: the chunks must show the current tick, and no tick change
        // may still be queued that would alter them after the check.
        ASSERT_TRUE(
            pumpUntil([&] { return allShowTheTick() && IG::S->mapManager->pendingTickChangeCount() == 0; },
                      std::chrono::seconds(60)))
            << "round index " << MapView::currentRoundIndex << " tick " << MapView::currentTick;
    }
    // The load around the camera has come to rest: every chunk of the active window is made, each one
    // with activity holds the rounds around the shown one and has every round it holds in its file, and
    // no request or chunk job is left. Only then do the counts of requests stand still.
    bool loadSettled() const {
        const MapManager& manager = *IG::S->mapManager;
        if (!manager.chunksToActivate.empty() || !manager.chunksToDeactivate.empty()) return false;
        // A request under way can still bring rounds, and a chunk job can still write them, so
        // either one means that the counts may change.
        if (net->getRunningRequestCount() != 0 || tasks->pendingChunkTaskCount() != 0) return false;
        const std::vector<ChunkActivityLoader::KnownRound> rounds = ChunkActivityLoader::loadedRounds();
        const auto count = static_cast<int32_t>(rounds.size());
        const int32_t current = MapView::currentRoundIndex;
        const int32_t size = GameStateLoader::currState->chunks_p_a;
        for (const Int2D offset : MapManager::toActiveOffsets) {
            const Int2D c = manager.currentActiveblChunk + offset;
            // Offsets beyond the world's edge never get a chunk. Waiting for them would never end
            // when the camera is near the border.
            if (c.x < 0 || c.y < 0 || c.x >= size || c.y >= size) continue;
            const TerrainChunkCapsule* capsule = manager.generatedChunk(c);
            if (!capsule || !capsule->fullyInitialized) return false;
            const ChunkActivityLoader* loader =
                capsule->chunk ? capsule->chunk->activityLoader.get() : nullptr;
            if (!loader) continue;
            // The range is clamped to the known rounds. With 7 rounds and current index 5 it
            // covers 3 to 6; with current index 0 it covers 0 to 2.
            for (int32_t r = std::max(0, current - 2); r <= std::min(count - 1, current + 2); ++r)
                if (!loader->isLoaded(r)) return false;
            // The file is read back instead of trusting the loader's memory, because only what is
            // on disk survives a restart. Lines that yield no round are ignored.
            std::set<int32_t> written;
            std::ifstream in(loader->getFilePath(), std::ios::binary);
            for (std::string line; std::getline(in, line);)
                if (const auto round = ChunkActivityLoader::roundOfFileLine(line)) written.insert(*round);
            // r is an index into the known rounds, while the file stores round numbers, hence the
            // translation. A round that is loaded but not yet written keeps the load unsettled.
            for (int32_t r = 0; r < count; ++r)
                if (loader->isLoaded(r) && !written.count(rounds[static_cast<size_t>(r)].round)) return false;
        }
        return true;
    }
    void waitForTheLoadToSettle() {
        ASSERT_TRUE(waitFor(
            "the chunks' activity around the camera to be loaded and written", [&] { return loadSettled(); },
            std::chrono::seconds(60)));
    }
    // Frames of engine time until no shown entity's animation queue runs (at most 5 s of engine time).
    void playOut() {
        for (int frame = 0; frame < 100; ++frame) {
            bool playing = false;
            // An entity without a container has no scene object and so nothing to wait for. One
            // non-empty queue in any active chunk is enough to go on.
            for (const ChunkActivityLoader* chunk : activeChunks())
                if (const auto* tick = chunk->getEntities(MapView::currentRoundIndex, MapView::currentTick))
                    for (const auto& [id, e] : *tick)
                        playing = playing || (e->container &&
                                              !EntityContainer::of(e->container)->currentAnimParts.empty());
            // Checked before the step, so a scene already at rest costs no engine time.
            if (!playing) return;
            eng->step(0.05f);
        }
        ADD_FAILURE() << "an animation did not end";
    }
    static bool inView(Int2D hex) {
        return IG::S->mapView->cameraController->isInCameraFrustum(Utils::coordToVec(hex, 0.f), false);
    }
    // Every entity of the shown tick has its scene object on its hex.
    void expectAllOnTheirHexes() {
        for (const ChunkActivityLoader* chunk : activeChunks()) {
            const auto* tick = chunk->getEntities(MapView::currentRoundIndex, MapView::currentTick);
            // A chunk may have nothing recorded for this tick, which is not an error here.
            if (!tick) continue;
            for (const auto& [id, e] : *tick) {
                SCOPED_TRACE("entity " + std::to_string(id) + " in chunk " + chunk->chunkCoord().toText());
                ASSERT_NE(e->container, nullptr);
                // The comparison allows 0.05 units, as a position reached by animation need not
                // match to the last bit.
                EXPECT_LT(Vector3::distance(EntityContainer::of(e->container)->transform().localPosition,
                                            e->getPosition()),
                          0.05f);
            }
        }
    }
};

TEST_F(InGameReplayThreaded, SoonAfterTheCoverLiftsEveryActiveChunkShowsTheTickAndTheSnapshotListsIt) {
    enter();
    waitForTheTick();
    // With no active chunk the wait above succeeds and the loops below compare nothing, so this
    // rules out an empty pass.
    ASSERT_FALSE(activeChunks().empty());
    expectAllOnTheirHexes();
    // The default run's snapshot: each shown entity, the borders of my cities and the timeline.
    const std::string snapshot = engine::SceneSnapshot::capture(*eng);
    size_t shown = 0;
    for (const ChunkActivityLoader* chunk : activeChunks())
        if (const auto* tick = chunk->getEntities(MapView::currentRoundIndex, MapView::currentTick))
            for (const auto& [id, e] : *tick) {
                ++shown;
                const std::string line = EntityContainer::of(e->container)->describe();
                // Searching backwards from position 0 can match only at the start, so this tests
                // for the prefix.
                EXPECT_EQ(line.rfind("entity ", 0), 0u) << line;
                // The leading separator and the line break pin the whole description, so a longer
                // line that merely contains it does not count.
                EXPECT_NE(snapshot.find(" | " + line + "\n"), std::string::npos) << line;
            }
    EXPECT_GT(shown, 0u);
    EXPECT_NE(snapshot.find("entity SPEARMAN 70002 lvl "), std::string::npos) << snapshot;
    const size_t borders = snapshot.find("CityBorders\n");
    ASSERT_NE(borders, std::string::npos) << snapshot;
    // The search starts at the borders' heading, so the same prefab name earlier in the snapshot
    // cannot satisfy it.
    EXPECT_NE(snapshot.find(G::S->prefabStorage->cityBorderMine + "\n", borders), std::string::npos)
        << snapshot;
    EXPECT_NE(snapshot.find("CurrentTickText | label \""), std::string::npos) << "the tick label";
}

TEST_F(InGameReplayThreaded, BackThroughARoundByJumpsThenForwardTickByTick) {
    enter();
    waitForTheTick();
    // The camera onto the pirate that walks to and fro over a chunk border.
    std::optional<Int2D> walker;
    for (const ChunkActivityLoader* chunk : activeChunks())
        if (const auto* tick = chunk->getEntities(MapView::currentRoundIndex, MapView::currentTick))
            if (const auto* e = tick->tryGet(testserver::ChunkActivity::BORDER_WALKER)) walker = (*e)->p;
    ASSERT_TRUE(walker);
    // The walker has to be on screen, because entities out of view keep their old place instead of
    // animating. The jump may change the active window, hence the frame and the second wait.
    IG::S->mapView->cameraController->focusOn(Utils::coordToVec(*walker, 0.f),
                                              CameraController::TransitionMode::INSTANT, -1.f);
    eng->step(0.05f);
    waitForTheTick();
    ASSERT_TRUE(inView(*walker));
    // Taken once before stepping, so the way forward has as many steps as the way back even if the
    // shown round changes in between.
    const int32_t ticks = MapView::getTickCountOfCurrentRound();
    for (int32_t step = 0; step < ticks; ++step) {
        MapView::decreaseTick();
        waitForTheTick();
        SCOPED_TRACE("back to " + std::to_string(MapView::currentRoundIndex) + "/" +
                     std::to_string(MapView::currentTick));
        // No engine time has passed since the step, so the objects must have jumped to their hexes
        // and not be on their way there.
        expectAllOnTheirHexes();
    }
    int crossings = 0, animatedMoves = 0;
    for (int32_t step = 0; step < ticks; ++step) {
        // Where each shown object stands and on which chunk's entity, before the step.
        std::map<std::pair<std::string, int64_t>, Vector3> before;  // by chunk and id
        // Recorded by id alone, unlike the positions above, so that an entity can be recognised
        // after it has changed chunks.
        std::map<int64_t, Int2D> chunkOf;
        for (const ChunkActivityLoader* chunk : activeChunks())
            if (const auto* tick = chunk->getEntities(MapView::currentRoundIndex, MapView::currentTick))
                for (const auto& [id, e] : *tick) {
                    if (e->container)
                        before[{chunk->chunkCoord().toText(), id}] =
                            EntityContainer::of(e->container)->transform().localPosition;
                    chunkOf[id] = chunk->chunkCoord();
                }
        MapView::increaseTick();
        waitForTheTick();
        SCOPED_TRACE("forward to " + std::to_string(MapView::currentRoundIndex) + "/" +
                     std::to_string(MapView::currentTick));
        // These checks come before any engine time is spent. Once the animations have played out,
        // no running action would be left to find.
        for (const ChunkActivityLoader* chunk : activeChunks()) {
            const auto* tick = chunk->getEntities(MapView::currentRoundIndex, MapView::currentTick);
            if (!tick) continue;
            for (const auto& [id, e] : *tick) {
                const auto was = chunkOf.find(id);
                if (id == testserver::ChunkActivity::BORDER_WALKER && was != chunkOf.end() &&
                    was->second != chunk->chunkCoord() && inView(e->p)) {
                    // A crossing is the walker listed under another chunk than before the step,
                    // for example (2,3) before and (3,3) now. Its object in the new chunk must
                    // already be animating.
                    ++crossings;
                    ASSERT_NE(e->container, nullptr);
                    EXPECT_NE(EntityContainer::of(e->container)->getRunningUnitAction(), nullptr)
                        << "animates in its new chunk";
                }
                if (e->container && EntityContainer::of(e->container)->getRunningUnitAction())
                    ++animatedMoves;
            }
        }
        playOut();
        for (const ChunkActivityLoader* chunk : activeChunks()) {
            const auto* tick = chunk->getEntities(MapView::currentRoundIndex, MapView::currentTick);
            if (!tick) continue;
            for (const auto& [id, e] : *tick) {
                SCOPED_TRACE("entity " + std::to_string(id));
                if (!e->container) continue;
                const Vector3 at = EntityContainer::of(e->container)->transform().localPosition;
                // In view, the finished animation must end on the entity's hex. Out of view, the
                // object must not have moved at all, which is why that comparison is exact. An
                // entity new to its chunk has no earlier position under that key and is not
                // compared.
                if (inView(e->p)) {
                    EXPECT_LT(Vector3::distance(at, e->getPosition()), 0.05f);
                } else if (const auto old = before.find({chunk->chunkCoord().toText(), id});
                           old != before.end()) {
                    EXPECT_EQ(at, old->second) << "moved out of view: keeps its old place";
                }
            }
        }
    }
    // The checks inside the loop hold trivially if nothing moves, so both kinds of movement must
    // have occurred at least once.
    EXPECT_GT(animatedMoves, 0);
    EXPECT_GT(crossings, 0);
}

// Forward from a round's first tick with the camera on the round's raider: the walkers' moves, the
// spearman's melee attack and the archer's killing shot play in view, with their sounds, their numbers
// and the arrow, and the raider is gone once its death has played.
TEST_F(InGameReplayThreaded, EveryActionOfARoundPlaysInViewWithSoundsNumbersAndProjectiles) {
    enter();
    waitForTheTick();
    while (MapView::currentTick > 0) {
        MapView::decreaseTick();
        waitForTheTick();
    }
    std::optional<Int2D> raiderHex;
    // Stays -1 until an id from RAIDER_BASE up to RAIDER_BASE + 999 turns up. If several match,
    // the last one found is followed.
    int64_t raider = -1;
    for (const ChunkActivityLoader* chunk : activeChunks())
        if (const auto* tick = chunk->getEntities(MapView::currentRoundIndex, MapView::currentTick))
            for (const auto& [id, e] : *tick)
                if (id >= testserver::ChunkActivity::RAIDER_BASE &&
                    id < testserver::ChunkActivity::RAIDER_BASE + 1000) {
                    raider = id;
                    raiderHex = e->p;
                }
    ASSERT_TRUE(raiderHex) << "a raider in the round's first tick";
    IG::S->mapView->cameraController->focusOn(Utils::coordToVec(*raiderHex, 0.f),
                                              CameraController::TransitionMode::INSTANT, -1.f);
    eng->step(0.05f);
    waitForTheTick();
    ASSERT_TRUE(inView(*raiderHex));

    // Every object of the scene, depth first.
    const auto count = [&](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        // The argument only carries the component type and is never dereferenced, so callers pass
        // a typed null pointer. The tree is walked with an explicit stack, and objects inactive in
        // the hierarchy are not counted.
        size_t n = 0;
        std::vector<engine::GameObject*> open = eng->scene().rootObjects();
        while (!open.empty()) {
            engine::GameObject* o = open.back();
            open.pop_back();
            if (o->activeInHierarchy() && o->getComponent<T>()) ++n;
            for (engine::GameObject* child : o->children()) open.push_back(child);
        }
        return n;
    };
    // Drops the sounds logged while loading and stepping back, so that the final check hears only
    // the ticks played below.
    engine::AudioLog::clear();
    size_t projectiles = 0, numbers = 0, moving = 0;
    for (int step = 0; step < 3; ++step) {
        MapView::increaseTick();
        waitForTheTick();
        // Counted while time still stands, just after the tick change, when the new actions are
        // queued but have not advanced.
        for (const ChunkActivityLoader* chunk : activeChunks())
            if (const auto* tick = chunk->getEntities(MapView::currentRoundIndex, MapView::currentTick))
                for (const auto& [id, e] : *tick)
                    if (e->container && EntityContainer::of(e->container)->getRunningUnitAction() &&
                        inView(e->p))
                        ++moving;
        // 80 frames of 0.05 s give each tick 4 s of engine time. Arrows and numbers exist only for
        // part of that, so every frame is sampled and the highest count is kept.
        for (int frame = 0; frame < 80; ++frame) {
            eng->step(0.05f);
            projectiles = std::max(projectiles, count(static_cast<Projectile*>(nullptr)));
            numbers = std::max(numbers, count(static_cast<PopupText*>(nullptr)));
        }
    }
    EXPECT_GT(moving, 0u) << "actions play in view";
    EXPECT_GT(projectiles, 0u) << "the archer's arrow flies";
    EXPECT_GT(numbers, 0u) << "damage numbers show";
    EXPECT_FALSE(engine::AudioLog::entries().empty()) << "the fights are heard";
    for (const ChunkActivityLoader* chunk : activeChunks()) {
        if (const auto* tick = chunk->getEntities(MapView::currentRoundIndex, MapView::currentTick)) {
            // The lookup gives null for an id that the tick does not list, so the raider must be
            // absent from every active chunk.
            EXPECT_EQ(tick->tryGet(raider), nullptr) << "the raider is dead after the shot";
        }
    }
}

TEST_F(InGameReplayThreaded, AfterARestartNoRoundOfTheFilesIsAskedForAfterANewRoundOnlyTheMissingOne) {
    enter();
    waitForTheTick();
    waitForTheLoadToSettle();
    // The baseline is meaningful only once the load has settled. A late request would otherwise be
    // counted against the restart.
    const size_t asked = requests("getChunkActivity");
    ASSERT_GT(asked, 0u);
    // Drops the state in memory but leaves the data folder, so the second load can know the old
    // rounds only from the files.
    GameStateLoader::currState.reset();  // as after the app's restart
    enter();
    waitForTheTick();
    waitForTheLoadToSettle();
    EXPECT_EQ(requests("getChunkActivity"), asked);

    world().advanceRound();
    const int32_t newest = world().currentRound();
    enter();
    waitForTheTick();
    waitForTheLoadToSettle();
    const auto all = servers->worldServer().requests("getChunkActivity");
    // At least one new request must exist, or the loop below would have nothing to check.
    ASSERT_GT(all.size(), asked);
    // The server keeps its requests in order, so those from index asked onwards were made after
    // the new round. With 12 asked before, checking starts at index 12.
    for (size_t i = asked; i < all.size(); ++i) {
        const auto body = nlohmann::json::parse(all[i].body);
        SCOPED_TRACE(all[i].body);
        EXPECT_EQ(body.at("Item2"), newest);
        EXPECT_EQ(body.at("Item3"), newest);
    }
}

}  // namespace
