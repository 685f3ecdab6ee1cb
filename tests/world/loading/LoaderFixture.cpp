/*
 * Builds the surroundings for a whole world load: a private data folder, a signed-in player, the
 * scenes a load can lead to and a joined world server. A test then calls load, which drives frames
 * until the loading scene is left, and may wait for the cover before it looks at the map. The
 * loader's static state outlives a single test, so it is reset on the way in, and the loaded state
 * is dropped again on the way out.
 */
#include "LoaderFixture.h"

#include <unistd.h>

#include <atomic>

#include "account/GameServerInstanceElement.h"
#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "map/views/Aufblende.h"
#include "guidance/IG.h"
#include "scenes/InGameScene.h"
#include "scenes/LayerHooks.h"
#include "support/FramePump.h"

namespace fs = std::filesystem;

void LoaderFixture::SetUp() {
    LocalServerFixture::SetUp();
    static std::atomic<int> counter{0};
    // The process id separates test processes running at once, and the counter separates fixtures
    // within one process, as in loader-test-4711-0 and loader-test-4711-1.
    dataFolder = fs::temp_directory_path() /
                 ("loader-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // Process ids are reused, so a folder left by an earlier run may bear this name.
    fs::remove_all(dataFolder);
    fs::create_directories(dataFolder);
    eng->app().persistentDataPath = dataFolder.string();
    DiskUtils::init();

    globalMe = g->gameObject().addComponent<GlobalMeManager>();
    g->globalMeManager = globalMe;
    globalMe->setPlayerId(me());
    // The engine is looked up on each call and not captured, so the clock reads 0 when none
    // exists.
    world().setClock([] {
        engine::Engine* e = engine::Engine::current();
        return e ? e->nowMs() : 0;
    });

    installLayerHooks();  // the loaded state goes on to the timeline, the tutorials and the unit orders
    eng->registerScene("GameLoadingScene",
                       [this](engine::Engine& e) { loader = GameStateLoader::buildScene(e); });
    eng->registerScene("InGameScene", [](engine::Engine& e) { InGameScene::build(e); });
    eng->registerScene("ServerSelectScene", [](engine::Engine& e) { e.createObject("ServerSelect"); });
    GameStateLoader::currState.reset();
    GameStateLoader::useFriendSpawnCode.reset();
    GameStateLoader::firstEntryInThisSession = true;
    join();
}

void LoaderFixture::TearDown() {
    // The clock is taken off while the servers are still there to reach.
    world().setClock(nullptr);
    LocalServerFixture::TearDown();
    GameStateLoader::currState.reset();
    // With an error code the removal reports failure without throwing, so leftover files cannot
    // fail a test.
    std::error_code ec;
    fs::remove_all(dataFolder, ec);
}

std::string LoaderFixture::worldPath() {
    return DiskUtils::getWorldFilesPath(worldId(), me());
}

void LoaderFixture::join(int32_t emergencyDataClearCounter) {
    auto record = world().instanceRecord("127.0.0.1", servers->worldServer().port());
    record["emergencyDataClearCounter"] = emergencyDataClearCounter;
    std::string error;
    auto instance = GameServerInstanceElement::GameServerInstance::fromJson(record, &error);
    ASSERT_TRUE(instance) << error;
    net->setGameServer(*instance, "world-token");
}

std::string LoaderFixture::load() {
    eng->loadScene("GameLoadingScene");
    eng->step(0);
    // Leaving the loading scene is not enough: background tasks may still be writing files that a
    // test reads next.
    EXPECT_TRUE(pumpUntil([&] {
        return eng->activeSceneName() != "GameLoadingScene" &&
               GameStateLoader::pendingBackgroundTaskCount() == 0;
    })) << "the load did not end";
    return eng->activeSceneName();
}

testing::AssertionResult LoaderFixture::waitForTheCoverToLift(std::chrono::milliseconds timeout) {
    if (!IG::S || !IG::S->aufblende) return testing::AssertionFailure() << "no loading cover in the scene";
    Aufblende* cover = IG::S->aufblende;
    const auto lifted = [cover] { return !cover->gameObject().activeSelf(); };
    // A cover already off counts as lifted, so callers run one frame first to let the scene raise
    // it.
    if (lifted() || FramePump::until(*eng, lifted, timeout, 0.05f)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "waited " << timeout.count() << " ms of real time for the loading cover to lift; it counted "
           << cover->reportCount() << " chunk load reports, ready: " << cover->isReady();
}

std::string LoaderFixture::lastBody(const std::string& route) {
    auto all = servers->worldServer().requests(route);
    return all.empty() ? std::string() : all.back().body;
}

size_t LoaderFixture::reportsContaining(const std::string& part) const {
    size_t n = 0;
    // Adds 1 per matching report, even if the text occurs in it twice.
    for (const auto& r : reports()) n += r.message.find(part) != std::string::npos;
    return n;
}
