#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/MyTcpClient.h"
#include "core/app/AppFixture.h"
#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/geometry/Utils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"
#include "interaction/MapViewInputController.h"
#include "interaction/SharedCanvasController.h"
#include "map/views/CameraController.h"
#include "guidance/IG.h"
#include "map/views/MapView.h"
#include "menus/city/MenuText.h"
#include "menus/social/ChatMenu.h"
#include "menus/social/ChatSelector.h"
#include "menus/social/PingChatMessageElement.h"
#include "menus/social/TextChatMessageElement.h"
#include "scenes/Scenes.h"
#include "testserver/ChatServer.h"
#include "testserver/TestServer.h"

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
    runAtPace([&] { return IG::S && chat.connection(1) && chat.connection(1)->player; });
    ASSERT_TRUE(IG::S) << eng->activeSceneName();
    ASSERT_TRUE(chat.connection(1) && chat.connection(1)->player);
    settle();  // shows no second connection is made: one made now would reach the server within this
    EXPECT_EQ(chat.summary(), "1 connections, 1 identified (player " + std::to_string(me) + ": 1)");
    eng.reset();
    // No bearer token (a JSON Web Token starts with the encoded '{"') in what the run wrote.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("eyJ"), std::string::npos) << log;
}

namespace {

// The default run on the generated world with the chat at hand: the in-game scene up, the chat's first
// history load done and its channel identified at the chat server.
class DefaultRunChatMenuThreaded : public AppFixture {
protected:
    // Generous: under the sanitizers on a loaded machine a whole world load takes over a minute.
    static constexpr std::chrono::seconds WORLD_LOAD{240};

    // Frames at the program's pace until done or the timeout (real time), two minutes unless given.
    bool run(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(120)) {
        return runAtPace(done, timeout);
    }
    // Signs in and runs until the chat can be used; my id.
    int64_t joinWithChat() {
        const int64_t me = signInToGeneratedWorld();
        const bool ready = run(
            [&] {
                const auto c = servers->chatServer().connection(1);
                return IG::S && IG::S->chatMenu && IG::S->chatMenu->connected &&
                       IG::S->chatMenu->isAllowedToOpen() && IG::S->mapViewInputController &&
                       MapView::isInLastRoundAndTick() && c && c->player;
            },
            WORLD_LOAD);
        EXPECT_TRUE(ready) << eng->activeSceneName();
        return me;
    }
    static ChatMenu& chat() { return *IG::S->chatMenu; }
    static std::vector<int64_t> cardOrder() {
        std::vector<int64_t> out;
        engine::GameObject& list = chat().chatSelectionListParent->gameObject();
        for (int i = 0; i < list.childCount(); ++i)
            if (auto* c = list.child(i)->getComponent<ChatSelector>(); c && !list.child(i)->isDestroyed())
                out.push_back(c->getOtherUserId());
        return out;
    }
    template <class Row>
    static std::vector<Row*> rows() {
        std::vector<Row*> out;
        for (int i = 0; i < chat().chatMessageParent->childCount(); ++i)
            if (auto* r = chat().chatMessageParent->child(i)->getComponent<Row>()) out.push_back(r);
        return out;
    }
    // What the client sent after its token (which ends at the first "{").
    std::string sentAfterToken() const {
        const auto c = servers->chatServer().connection(1);
        if (!c) return "";
        const size_t at = c->received.find('{');
        return at == std::string::npos ? "" : c->received.substr(at);
    }
    static engine::Vector2 screenOf(Int2D hex) {
        const engine::Vector3 p = engine::Camera::main()->worldToScreenPoint(Utils::coordToVec(hex, 0.0f));
        return {p.x, p.y};
    }
    void tap(Int2D hex) {
        const engine::Vector2 at = screenOf(hex);
        eng->input().touchDown(0, at);
        eng->step(1.0f / 60.0f);
        eng->input().touchUp(0, at);
        eng->step(1.0f / 60.0f);
    }
    std::string warningText() const {
        engine::GameObject* toast =
            G::S && G::S->toastManager ? G::S->toastManager->messageWarning.get() : nullptr;
        if (!toast || !toast->activeSelf()) return "";
        return toast->child(0)->getComponent<SmartText>()->label()->text;
    }
    static std::string text(const SmartText* t) { return t && t->label() ? t->label()->text : ""; }

    // The warning toast and the forced leave to the world selection that a control message brings,
    // also over an open menu.
    void leavesForTheWorldSelection(int32_t type, const char* key) {
        const int64_t me = joinWithChat();
        ASSERT_TRUE(IG::S);
        chat().open(false);
        eng->step(0);
        ASSERT_TRUE(chat().isOpen());
        ASSERT_EQ(servers->chatServer().sendTo(
                      me, {{"type", type}, {"timestamp", 1}, {"sender", 0}, {"receiver", me}}),
                  1u);
        ASSERT_TRUE(run([&] { return !warningText().empty(); }));
        EXPECT_EQ(warningText(), MenuText::get(key));
        EXPECT_TRUE(run([&] { return eng->activeSceneName() == "ServerSelectScene"; }))
            << eng->activeSceneName();
    }
};

}  // namespace

// "--open-menu Chat": the seeded cards by their newest message, the private chat and the alliance
// chat unread, the global chat shown. Then a ping: the ping button, a tap on 12-7 sends the ping to the
// alliance chat; the reopening it asks for is refused while the HUD's button row moved less than
// 300 ms ago, so the next tap pings again and opens the chat. The pings come back on the channel as
// rows; a row's button moves the camera there.
TEST_F(DefaultRunChatMenuThreaded, SeededCardsThenAPingByMapTapOverTheChannel) {
    const int64_t me = joinWithChat();
    ASSERT_TRUE(IG::S);
    chat().open(false);
    eng->step(0);
    ASSERT_TRUE(chat().isOpen());
    const std::vector<int64_t> order = cardOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_GT(order[0], 0);
    EXPECT_NE(order[0], me);
    EXPECT_EQ((std::vector<int64_t>{order[1], order[2]}), (std::vector<int64_t>{-2, -1}));
    EXPECT_EQ(chat().selectedChatId(), -1);
    EXPECT_FALSE(chat().existingChats.at(-1)->hasUnreadMessages());
    EXPECT_TRUE(chat().existingChats.at(-2)->hasUnreadMessages());
    EXPECT_TRUE(chat().existingChats.at(order[0])->hasUnreadMessages());
    EXPECT_TRUE(chat().globalUnreadMessagesIndicator->activeSelf());
    const auto globalRows = rows<TextChatMessageElement>();
    ASSERT_EQ(globalRows.size(), 1u);
    EXPECT_EQ(text(globalRows[0]->msgText), "Hello world");

    chat().selectChat(-2);
    EXPECT_EQ(text(chat().openChatName), MenuText::get("vellmark"));
    ASSERT_TRUE(chat().tilePingButton->gameObject().activeInHierarchy());
    ASSERT_TRUE(chat().tilePingButton->button()->click());
    EXPECT_FALSE(chat().isOpen());
    EXPECT_TRUE(chat().isPingingTile);

    const Int2D target{12, 7};
    CameraController& camera = *IG::S->mapView->cameraController;
    camera.focusOn(Utils::coordToVec(target, 0.0f), CameraController::TransitionMode::INSTANT, -1.0f);
    eng->step(1.0f / 60.0f);
    const engine::Vector2 at = screenOf(target);
    ASSERT_TRUE(at.x > 0 && at.y > 0 && at.x < eng->app().screenWidth && at.y < eng->app().screenHeight);

    const std::string ping =
        R"({"type":0,"timestamp":0,"round":0,"sender":)" + std::to_string(me) +
        R"(,"receiver":-2,"text":"Ping","ping":{"pos":"12-7","playerId":0,"entityType":0,)"
        R"("entityLevel":0}})";
    IG::S->sharedCanvasController->closeMenuButtonRow();
    tap(target);
    ASSERT_TRUE(run([&] { return sentAfterToken().size() >= ping.size(); }));
    EXPECT_EQ(sentAfterToken(), ping);
    EXPECT_FALSE(chat().isOpen());
    EXPECT_TRUE(chat().isPingingTile);

    eng->advanceClock(300);
    tap(target);
    ASSERT_TRUE(run([&] { return sentAfterToken().size() >= 2 * ping.size(); }));
    EXPECT_EQ(sentAfterToken(), ping + ping);
    EXPECT_TRUE(chat().isOpen());
    EXPECT_FALSE(chat().isPingingTile);

    // Both come back from the server, filed in the alliance chat that is open.
    ASSERT_TRUE(run([&] { return rows<PingChatMessageElement>().size() == 2; }));
    EXPECT_EQ(chat().selectedChatId(), -2);
    for (const auto* row : rows<PingChatMessageElement>()) {
        EXPECT_EQ(row->shownMessage().sender, me);
        ASSERT_TRUE(row->shownMessage().ping);
        EXPECT_EQ(row->shownMessage().ping->pos, target);
        // The local server names nothing on the tile.
        EXPECT_EQ(row->shownMessage().ping->playerId, -2);
        EXPECT_EQ(text(row->msgText), "");
    }

    // The row's button: a smooth glide to the tile at the zoom of the moment, the chat closed.
    // Near enough for a glide (a far target is jumped to).
    camera.focusOn(Utils::coordToVec({20, 15}, 0.0f), CameraController::TransitionMode::INSTANT, -1.0f);
    eng->step(1.0f / 60.0f);
    const float zoom = camera.actCamOffset;
    const float before = (camera.getFocusPoint() - Utils::coordToVec(target, 0.0f)).magnitude();
    ASSERT_TRUE(rows<PingChatMessageElement>()[0]->msgButtonToCoordinates->button()->click());
    EXPECT_TRUE(camera.isInSmoothTransition);
    EXPECT_FLOAT_EQ(camera.transitionTargetZoom, zoom);
    EXPECT_FALSE(chat().isOpen());
    ASSERT_TRUE(run([&] { return camera.reachedTransitionTarget(); }));
    EXPECT_LT((camera.getFocusPoint() - Utils::coordToVec(target, 0.0f)).magnitude(), before / 2);
    EXPECT_FLOAT_EQ(camera.actCamOffset, zoom);
}

// Control messages over the channel: an alliance change fetches that alliance again, a player change
// that player. A channel that fell without its announcement reaching the menu yet takes nothing: the
// input keeps its text and the player is told. The reconnection reloads and keeps the open chat.
TEST_F(DefaultRunChatMenuThreaded, ControlMessagesAndASilentlyFallenChannel) {
    const int64_t me = joinWithChat();
    ASSERT_TRUE(IG::S);
    testserver::ChatServer& server = servers->chatServer();
    testserver::TestServer& world = servers->worldServer();
    const size_t clans = world.requestCount("getClan"), players = world.requestCount("getPlayer");
    ASSERT_EQ(
        server.sendTo(me, {{"type", 2}, {"timestamp", 1}, {"sender", 0}, {"receiver", me}, {"text", "BBB"}}),
        1u);
    ASSERT_EQ(server.sendTo(me, {{"type", 1}, {"timestamp", 1}, {"sender", me + 1}, {"receiver", me}}), 1u);
    ASSERT_TRUE(run(
        [&] { return world.requestCount("getClan") > clans && world.requestCount("getPlayer") > players; }));
    EXPECT_EQ(nlohmann::json::parse(world.requests("getClan").back().body),
              nlohmann::json({{"Item1", "BBB"}}));
    EXPECT_EQ(nlohmann::json::parse(world.requests("getPlayer").back().body),
              nlohmann::json({{"Item1", me + 1}}));

    chat().open(false);
    chat().selectChat(-2);
    eng->step(0);
    chat().inputField->setText("hello");
    server.setListening(false);
    server.closePlayer(me, testserver::ChatServer::Close::RST);
    // Real time without frames: the client knows, the menu does not yet.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (IG::S->myTcpClient->isConnected() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(IG::S->myTcpClient->isConnected());
    ASSERT_TRUE(chat().connected);
    ASSERT_TRUE(chat().sendButton->button()->click());
    EXPECT_EQ(chat().inputField->text(), "hello");
    EXPECT_EQ(warningText(), MenuText::get("warning_internet-connection-slow"));
    ASSERT_TRUE(run([&] { return !chat().connected; }));
    EXPECT_FALSE(chat().inputField->interactable);

    // The next connection reloads the history and keeps the open chat.
    const size_t loads = world.requestCount("getChats");
    server.setListening(true);
    ASSERT_TRUE(run([&] { return chat().connected && world.requestCount("getChats") > loads; }));
    ASSERT_TRUE(waitForAnswersHandled());
    EXPECT_EQ(chat().selectedChatId(), -2);
    EXPECT_TRUE(chat().inputField->interactable);
    EXPECT_EQ(chat().existingChats.size(), 3u);
}

TEST_F(DefaultRunChatMenuThreaded, DuplicateLoginLeavesForTheWorldSelection) {
    leavesForTheWorldSelection(3, "duplicateloginerror");
}

TEST_F(DefaultRunChatMenuThreaded, ServerShutdownLeavesForTheWorldSelection) {
    leavesForTheWorldSelection(4, "servermaintenanceserror");
}
