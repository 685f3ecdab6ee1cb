#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <unistd.h>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/DiskUtils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/replay/GPUBufferManager.h"
#include "map/views/Aufblende.h"
#include "map/streaming/MapManager.h"
#include "map/views/CameraController.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "support/FramePump.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/TileStore.h"

// A loaded world of chunksPerSide x chunksPerSide chunks holding `tiles`, the asset registry, and an
// in-game registry with the shader buffers, the cover, the chunk streaming and a camera rig that
// only moves when a test moves it; with `worker`, the app's task manager and its chunk worker.
struct Streaming {
    engine::Engine eng;
    engine::GameObject* keep = eng.createObject("KeepAlive_G");
    G* g = keep->addComponent<G>();
    IG* ig = nullptr;
    engine::Transform* rig = nullptr;
    Aufblende* cover = nullptr;
    GPUBufferManager* buffers = nullptr;
    MapManager* manager = nullptr;
    // The chunks' activity files go to a folder of this fixture's own.
    std::filesystem::path home;

    Streaming(int32_t chunksPerSide, TileStore::TileMap tiles, bool worker,
              std::map<int32_t, int32_t> ticksPerRound = {{5, 8}, {6, 8}}) {
        eng.dontDestroyOnLoad(keep);
        static std::atomic<int> counter{0};
        home = std::filesystem::temp_directory_path() /
               ("streaming-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
        std::filesystem::create_directories(home);
        eng.app().persistentDataPath = home.string();
        DiskUtils::init();
        g->prefabStorage = PrefabStorage::build(*keep);
        if (worker) g->myTaskManager = keep->addComponent<MyTaskManager>();
        auto state = std::make_shared<GameStateLoader::State>();
        state->id = 3;
        state->tiles_p_a = chunksPerSide * 10;
        state->chunks_p_a = chunksPerSide;
        state->ticksperRound = std::move(ticksPerRound);
        state->tileStore.tiles = std::move(tiles);
        state->nextRoundAt = eng.nowMs() + 3'600'000;
        GameStateLoader::currState = state;
        DiskUtils::initWorld(state->id, 0);
        MapView::currentRoundIndex = MapView::getKnownRoundCount() - 1;
        MapView::currentTick = MapView::getTickCountOfCurrentRound() - 1;
        ig = eng.createObject("IG")->addComponent<IG>();
        engine::GameObject* camera = eng.createObject("MapCameraRig");
        camera->addComponent<CameraController>()->setEnabled(false);
        rig = &camera->transform();
        engine::GameObject* view = eng.createObject("MapView");
        view->setActive(false);
        ig->mapView = view->addComponent<MapView>();
        ig->mapView->cameraController = camera->getComponent<CameraController>();
        cover = eng.createObject("Aufblende")->addComponent<Aufblende>();
        ig->aufblende = cover;
        buffers = eng.createObject("GPUBufferManager")->addComponent<GPUBufferManager>();
        ig->gpuBufferManager = buffers;
    }

    ~Streaming() {
        if (g->myTaskManager) {
            g->myTaskManager->clearChunkTasks();
            eng.destroy(g->myTaskManager);
            eng.frame();
        }
        GameStateLoader::currState.reset();
        MapView::currentRoundIndex = 0;
        MapView::currentTick = 0;
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // The streaming, with the camera rig at `camera` for its first frame.
    MapManager* startStreaming(engine::Vector3 camera) {
        rig->localPosition = camera;
        manager = MapManager::build(eng);
        ig->mapManager = manager;
        return manager;
    }

    // Frames of zero time until `done` holds or 30 seconds of real time passed (sanitizer builds make
    // the terrain jobs slow).
    bool pumpUntil(const std::function<bool()>& done) {
        return done() || FramePump::until(eng, done, std::chrono::seconds(30));
    }
};

// Tiles of one kind over a rectangle of hexes, inclusive.
inline TileStore::TileMap tilesOver(Int2D from, Int2D to, HexTerrain terrain, int32_t fR = 0,
                                    int32_t fT = 0) {
    TileStore::TileMap tiles;
    for (int32_t y = from.y; y <= to.y; ++y) {
        for (int32_t x = from.x; x <= to.x; ++x) {
            HexTile t;
            t.p = {x, y};
            t.t = terrain;
            t.fR = fR;
            t.fT = fT;
            tiles.insert({x, y}, t);
        }
    }
    return tiles;
}
