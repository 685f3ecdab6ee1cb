#pragma once

#include <filesystem>
#include <string>

#include "support/LocalServerFixture.h"
#include "testserver/WorldStateRoutes.h"
#include "world/loading/GameStateLoader.h"

class GlobalMeManager;

// The local servers with their generated world, an app-wide object with a signed-in player (the
// world's own player), a data folder of its own and the world joined: loading "GameLoadingScene"
// runs a whole load over real sockets. The world server's clock is the engine's.
class LoaderFixture : public LocalServerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    testserver::WorldStateRoutes& world() { return servers->worldState(); }
    int64_t me() { return world().recipe().defaultPlayerId; }
    int32_t worldId() { return world().recipe().worldId; }
    std::string worldPath();

    // Joins the generated world as the main server lists it, with this emergency-clear counter.
    void join(int32_t emergencyDataClearCounter = 0);
    // Enters "GameLoadingScene" and runs frames of zero time until another scene is loaded and the
    // load's file writes have ended; that scene's name.
    std::string load();

    // Frames of 50 ms of engine time until the in-game scene's loading cover has switched itself off
    // (the chunks report once their activity is loaded: slow under the sanitizers); fails with the
    // chunks' load reports counted so far.
    testing::AssertionResult waitForTheCoverToLift(
        std::chrono::milliseconds timeout = std::chrono::seconds(120));

    size_t requests(const std::string& route) { return servers->worldServer().requestCount(route); }
    std::string lastBody(const std::string& route);
    size_t reportsContaining(const std::string& part) const;

    std::filesystem::path dataFolder;
    GlobalMeManager* globalMe = nullptr;
    GameStateLoader* loader = nullptr;  // of the last loading scene
};
