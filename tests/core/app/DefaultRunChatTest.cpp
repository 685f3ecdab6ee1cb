#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/app/AppFixture.h"
#include "core/storage/SettingsManager.h"
#include "map/views/IG.h"
#include "scenes/Scenes.h"
#include "testserver/ChatServer.h"

namespace {

class DefaultRunChatThreaded : public AppFixture {};

}  // namespace

// The program's default run: the signed-in player joins the generated world, and the in-game scene's
// chat client holds one connection to the world's chat server, identified as that player.
TEST_F(DefaultRunChatThreaded, TheSignedInPlayerHoldsOneIdentifiedChatConnection) {
    testing::internal::CaptureStderr();
    const int64_t me = signInToGeneratedWorld();

    testserver::ChatServer& chat = servers->chatServer();
    // Frames of the program's pace, so that the scenes' waits pass as in the run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(IG::S && chat.connection(1) && chat.connection(1)->player) &&
           std::chrono::steady_clock::now() < until) {
        eng->step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(IG::S) << eng->activeSceneName();
    ASSERT_TRUE(chat.connection(1) && chat.connection(1)->player);
    settle();
    EXPECT_EQ(chat.summary(), "1 connections, 1 identified (player " + std::to_string(me) + ": 1)");
    eng.reset();
    // No bearer token (a JSON Web Token starts with the encoded '{"') in what the run wrote.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("eyJ"), std::string::npos) << log;
}
