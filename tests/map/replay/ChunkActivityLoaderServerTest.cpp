#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/net/GameServerInstance.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "map/replay/ChunkActivityLoader.h"
#include "map/views/MapView.h"
#include "support/LocalServerFixture.h"
#include "world/loading/GameStateLoader.h"
#include "world/model/MilitaryUnit.h"

namespace {

namespace fs = std::filesystem;

// The loader on the app's own paths: chunk jobs on the task manager's worker, the request from a
// capsule to the local world server, the file in the world folder.
class ChunkActivityLoaderThreaded : public LocalServerFixture {
protected:
    void SetUp() override {
        LocalServerFixture::SetUp();
        static std::atomic<int> counter{0};
        home = fs::temp_directory_path() /
               ("chunk-activity-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
        fs::create_directories(home);
        eng->app().persistentDataPath = home.string();
        DiskUtils::init();
        GameServerInstance world;
        world.ip = "127.0.0.1";
        world.port = servers->worldServer().port();
        net->setGameServer(world, "world-token");

        auto state = std::make_shared<GameStateLoader::State>();
        state->id = servers->worldState().recipe().worldId;
        const testserver::WorldGenerator generated = servers->worldState().world();
        for (const auto& r : generated.rounds())
            state->ticksperRound[r.round] = static_cast<int32_t>(r.ticks.size());
        GameStateLoader::currState = state;
        DiskUtils::initWorld(state->id, 0);
        const auto [capX, capY] = generated.myCityPositions().front();
        chunk = Int2D{capX / 10, capY / 10};
        MapView::currentRoundIndex = static_cast<int32_t>(state->ticksperRound.size()) - 1;
        MapView::currentTick = 0;
    }
    void TearDown() override {
        workerIdle();
        loader.reset();
        LocalServerFixture::TearDown();
        GameStateLoader::currState.reset();
        MapView::currentRoundIndex = 0;
        MapView::currentTick = 0;
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    // The worker runs one job at a time: once a job queued now has run, the loader's jobs are done.
    void workerIdle() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        tasks->queueChunkTask(chunk, [done] { done->store(true); });
        EXPECT_TRUE(pumpUntil([&] { return done->load(); }));
    }

    // A loader made as the chunk makes it, shown the newest round until its window is loaded.
    void showNewestRound() {
        if (loader) workerIdle();
        loader = std::make_unique<ChunkActivityLoader>(nullptr, chunk, ChunkActivityLoader::loadedWorldFolder(),
                                                       ChunkActivityLoader::loadedRounds(),
                                                       ChunkActivityLoader::registryOutside(newAsker("Capsule")));
        loader->onTickChange(false);
        const int32_t newest = MapView::currentRoundIndex;
        ASSERT_TRUE(pumpUntil([&] {
            for (int32_t r = newest - 3; r <= newest; ++r)
                if (!loader->isLoaded(r)) return false;
            return true;
        }));
    }

    fs::path home;
    Int2D chunk;
    std::unique_ptr<ChunkActivityLoader> loader;
};

TEST_F(ChunkActivityLoaderThreaded, FetchesTheWindowOnceAndReadsItFromTheFileAfterARestart) {
    showNewestRound();
    const auto requests = servers->worldServer().requests("getChunkActivity");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, ChunkActivityLoader::requestBody(chunk, 3, 6));
    // The capital's chunk has something in every round: the newest round ends with the spearman home.
    const int32_t newest = MapView::currentRoundIndex;
    const auto* last = loader->getEntities(newest, MapView::getTickCountOfRoundIndex(newest) - 1);
    ASSERT_NE(last, nullptr);
    const auto [capX, capY] = servers->worldState().world().myCityPositions().front();
    const auto spearman = last->tryGet(70'002);
    ASSERT_NE(spearman, nullptr);
    EXPECT_EQ((*spearman)->p, (Int2D{capX, std::min(capY + 1, 79)}));

    // The file is rewritten once the answer's rounds are stored.
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(loader->getFilePath()); }));
    std::ifstream file(loader->getFilePath());
    size_t lines = 0;
    for (std::string line; std::getline(file, line);) ++lines;
    EXPECT_EQ(lines, 4u);

    showNewestRound();  // as after a restart: from the file, no request
    EXPECT_EQ(servers->worldServer().requests("getChunkActivity").size(), 1u);
    EXPECT_NE(loader->getActivity(newest), nullptr);
}

}  // namespace
