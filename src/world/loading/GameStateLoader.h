#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "account/WorldJoin.h"
#include "core/geometry/MyHashMap.h"
#include "core/net/GameServerInstance.h"
#include "core/net/ResponsibleBehaviour.h"
#include "world/loading/WorldStateFetch.h"
#include "world/model/Clan.h"
#include "world/model/LoadedWorld.h"
#include "world/model/Player.h"
#include "world/model/TileStore.h"

namespace engine {
class Engine;
class GameObject;
class RichText;
class Slider;
}  // namespace engine

// The component of "GameLoadingScene": runs the load of the joined world's whole state as one pool task
// (the routes are WorldStateFetch's, the world folder's files WorldStateCache's), publishes the result
// as currState (the state LoadedWorld owns), hands it on to the layers above through handOverLoadedState,
// and loads "InGameScene". While it works it shows a progress bar, or a waiting screen while the world
// server computes a round.
class GameStateLoader final : public ResponsibleBehaviour {
public:
    using LoadingState = WorldStateFetch::LoadingState;
    using GameServerStatus = ::GameServerStatus;
    using RemotePlayerState = ::RemotePlayerState;

    // The loaded world, one new object per load attempt; LoadedWorld owns it.
    using State = LoadedWorld::State;

    // Bounds of the progress bar's target as the load goes on.
    static constexpr float PROGRESS_PINGED = WorldStateFetch::PROGRESS_PINGED,
                           PROGRESS_RULES = WorldStateFetch::PROGRESS_RULES,
                           PROGRESS_RECORDS = WorldStateFetch::PROGRESS_RECORDS,
                           PROGRESS_TILES = WorldStateFetch::PROGRESS_TILES,
                           PROGRESS_DONE = WorldStateFetch::PROGRESS_DONE;
    static constexpr int64_t PING_INTERVAL_MS = WorldStateFetch::PING_INTERVAL_MS;
    static constexpr int64_t MIN_TIME_BEFORE_NEXT_ROUND_MS = WorldStateFetch::MIN_TIME_BEFORE_NEXT_ROUND_MS;
    static constexpr int LOAD_ATTEMPTS = 2;

    // ---- statics
    // The loaded world as the loader publishes it (LoadedWorld's state); null while the loading scene
    // runs. Readers ask LoadedWorld. Main thread.
    static inline std::shared_ptr<State>& currState = LoadedWorld::current;
    // The friend's spawn code the player joins with; set by the world selection before it loads the
    // loading scene. Main thread.
    static inline std::optional<std::string>& useFriendSpawnCode = WorldJoin::friendSpawnCode;
    // True when the app starts; set again when a load finishes, cleared by the in-game scene director
    // when it leaves the in-game scene.
    static inline std::atomic<bool> firstEntryInThisSession{true};

    // Hands a loaded state on to the layers above the world, which take it from here (the tutorials,
    // the round timeline, the unit orders); installed by the scene builder. Main thread, once per
    // finished load, with currState already set; what it throws fails the entry into the world. Unset,
    // the hand-over is skipped.
    static inline std::function<void(const State&)> handOverLoadedState;

    // Unfinished file writes of earlier loads, which LoadedWorld keeps; each attempt waits for them, in
    // order, before it starts. Any thread.
    static void addBackgroundTask(std::shared_future<void> task) {
        LoadedWorld::addBackgroundTask(std::move(task));
    }
    static size_t pendingBackgroundTaskCount() { return LoadedWorld::pendingBackgroundTaskCount(); }
    static void awaitBackgroundTasks() { LoadedWorld::awaitBackgroundTasks(); }

    // ---- the loaded world
    std::shared_ptr<State> carryOverState;  // the previous state of the same world, or null
    bool pausedDuringLoading = false;

    // ---- set when the scene is built
    engine::RichText* versionText = nullptr;
    engine::RichText* progressBarValueText = nullptr;
    engine::GameObject* waitingForRoundCalcParent = nullptr;
    engine::GameObject* loadingGameParent = nullptr;
    engine::Slider* loadingBar = nullptr;

    // Written by the load on its pool thread, read by the frame update.
    std::atomic<LoadingState> loadingState{LoadingState::UNKNOWN};
    std::atomic<float> loadingProgress{0.f};  // the bar's target, 0..1

    // Main thread. Starts the load as a pool task; a task that fails is reported.
    void startLoading();
    // Main thread, queued by the load: publish the state and enter the world.
    void finishLoading(std::shared_ptr<State> state);
    // Main thread, queued by the load: the server counted a respawn; wipe the world's files and load
    // again.
    void respawnCounterChanged(int32_t counter);
    // Main thread, queued by the load: forget the world and go back to the world selection.
    void abortLoading();

    // The objects of "GameLoadingScene" under a new canvas: the version label, the waiting group, the
    // loading group with the bar and its label, and the loader itself.
    static GameStateLoader* buildScene(engine::Engine& engine);

    void start() override;
    void update(float dt) override;
    void onApplicationPause(bool paused) override;
    void onDestroy() override;

private:
    struct Shared;
    struct Load;

    // The whole load, on a pool thread.
    static void loadGameStateAsync(const std::shared_ptr<Load>& load);

    std::shared_ptr<Shared> shared;  // with the running load: the engine clock and the stop flag
};
