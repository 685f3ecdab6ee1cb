/*
 * Tests the app's start from launch to the login screen, against a local main server whose
 * open/getConfig answer steers what happens. A test first prepares stored files, doubles or a
 * scripted answer, then calls launch, then pumps frames until the expected screen shows or the
 * answer is handled, and last checks the engine settings, the files and the crash reports. Tests
 * with a table of cases rebuild the fixture for each case, because a start leaves its marks in the
 * engine, the data folder and the server's request count.
 */
#include "core/app/AppStartLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "account/EditorLogin.h"
#include "account/MobileLogin.h"
#include "account/AS.h"
#include "core/app/AppFixture.h"
#include "core/app/AppUpdateOverlay.h"
#include "account/G.h"
#include "core/storage/SettingsManager.h"
#include "engine/SceneSnapshot.h"
#include "platform/FakeCredentialStore.h"
#include "platform/FakeLocalNotifications.h"
#include "scenes/Scenes.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The given minimum goes into the Google field only, while the Apple field stays at 1.0.0, so a
// test that expects a version to be too low depends on the Google field being the one that is
// read.
std::string configDocument(int counter, const std::string& minimumVersion) {
    return json{{"minimalFrontendVersionGoogle", minimumVersion},
                {"minimalFrontendVersionApple", "1.0.0"},
                {"emergencyDataClearCounter", counter},
                {"xsollaactive", false},
                {"paymentItems", json::array()}}
        .dump();
}

class AppStartTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startServers();
        eng->app().version = "1.4.2";
    }
    // Call this before launch, since the request goes out during the start. A test that leaves it
    // out gets the server's unscripted answer.
    void answerConfig(int status, const std::string& body) {
        servers->mainServer().script("open/getConfig", testserver::RouteScript::answer(status, body));
    }
    // App start as the program does it: the app-wide object, then the start scene.
    void launch() {
        // Scenes are loaded by name, so they have to be registered before loadScene.
        registerAllScenes(*eng);
        startApp();
        eng->loadScene("AppStartScene");
        // This frame brings the scene up; the helpers below read AS::S, which is set from then on.
        eng->step(0);
        ASSERT_NE(AS::S, nullptr);
    }
    // activeInHierarchy also needs every parent to be active, so the login counts only when it can
    // really be seen; loaderActive asks for the loader's own flag. Both give false while there is
    // no AS::S.
    bool loginShown() const { return AS::S && AS::S->mobileLogin->gameObject().activeInHierarchy(); }
    bool loaderActive() const { return AS::S && AS::S->appStartLoader->gameObject().activeSelf(); }
    // Once this returns, the answer has taken its effect, so a check that something did not happen
    // means something. It returns void because the ASSERT macros leave the function with a plain
    // return.
    void waitForConfigAnswer() {
        ASSERT_TRUE(pumpUntil([&] { return servers->mainServer().requestCount("open/getConfig") == 1; }));
        ASSERT_TRUE(waitForAnswersHandled());
    }
};

}  // namespace

TEST_F(AppStartTest, DefaultRunReachesTheLogin) {
    launch();
    ASSERT_TRUE(pumpUntil([&] { return loginShown(); }));
    EXPECT_FALSE(loaderActive());
    EXPECT_FALSE(AS::S->editorLogin->gameObject().activeSelf());
    EXPECT_FALSE(G::S->appUpdateOverlay->gameObject().activeSelf());
    const std::string snapshot = engine::SceneSnapshot::capture(*eng);
    // The pattern wants MobileLogin on the line right after AS, one level deeper. The loader and
    // the overlay are inactive by now and must not appear in the snapshot at all.
    EXPECT_NE(snapshot.find("\n  AS\n    MobileLogin\n"), std::string::npos) << snapshot;
    EXPECT_EQ(snapshot.find("AppStartLoader"), std::string::npos) << snapshot;
    EXPECT_EQ(snapshot.find("AppUpdateOverlay"), std::string::npos) << snapshot;
    const auto req = servers->mainServer().requests("open/getConfig").at(0);
    EXPECT_EQ(req.method, "GET");
    EXPECT_FALSE(req.header("Authorization")) << "no login token before the login";
    // The stored (default) graphics level and frame cap are applied.
    EXPECT_EQ(eng->app().targetFrameRate, 30);
    EXPECT_FLOAT_EQ(eng->app().shadowDistance, 40.f);
    // Local notifications: the channels are registered and everything scheduled is cancelled.
    ASSERT_EQ(fakes().notifications.channels().size(), 4u);
    EXPECT_EQ(fakes().notifications.channels()[1],
              (platform::LocalNotifications::Channel{"Building Upgraded", "Building Upgraded", 3,
                                                     "Building upgrade notifications"}));
    EXPECT_EQ(fakes().notifications.cancelCount(), 1);
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(reportMessages().empty()) << reportMessages().front();
}

TEST_F(AppStartTest, StoredLevelsAndCaps) {
    struct Case {
        json graphics, fps;
        float shadow;
        int frameRate;
        size_t reports;
    };
    // The stored values are table indices: level 2 gives a shadow distance of 150 and cap 1 gives
    // 60 frames. In the second case 99 and -1 both miss their tables, so 40 and 30 apply, with one
    // report for each value.
    const Case cases[] = {
        {2, 1, 150.f, 60, 0}, {99, -1, 40.f, 30, 2},  // outside the tables: the defaults, reported
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.graphics.dump());
        // The test framework has already run SetUp, so the first round takes that app down before
        // building its own. Naming AppFixture bypasses this class's SetUp, hence the separate
        // startServers and no version 1.4.2 here.
        AppFixture::TearDown();
        AppFixture::SetUp();
        startServers();
        writeFile(home() / "settings", json{{"graphicslevel", c.graphics}, {"fpscap", c.fps}}.dump());
        launch();
        EXPECT_FLOAT_EQ(eng->app().shadowDistance, c.shadow);
        EXPECT_EQ(eng->app().targetFrameRate, c.frameRate);
        EXPECT_EQ(reportsContaining("outside its table"), c.reports);
    }
}

TEST_F(AppStartTest, EditorShowsTheEditorLoginAtAnyFrameRate) {
    // The working directory belongs to the whole process, so it is put back at the end; TearDown
    // also deletes dataFolder, which should not be the current directory then. The checks in
    // between are EXPECTs, so a failed one still reaches the restoring line.
    const fs::path before = fs::current_path();
    fs::current_path(dataFolder);
    eng->app().isEditor = true;
    launch();
    EXPECT_TRUE(pumpUntil([&] { return AS::S->editorLogin->gameObject().activeSelf(); }));
    EXPECT_FALSE(AS::S->mobileLogin->gameObject().activeSelf());
    EXPECT_EQ(eng->app().targetFrameRate, 999);
    fs::current_path(before);
}

TEST_F(AppStartTest, VersionTooLowBlocksTheStart) {
    // Against 1.4.2 the second part decides: 4 is below 5.
    answerConfig(200, configDocument(0, "1.5.0"));
    launch();
    ASSERT_TRUE(pumpUntil([&] { return G::S->appUpdateOverlay->gameObject().activeSelf(); }));
    settle();  // shows the start goes no further: the login would show within this
    EXPECT_FALSE(loginShown());
    EXPECT_TRUE(loaderActive());
}

TEST_F(AppStartTest, UnexpectedOrUnreadableConfigLeavesTheStartWaiting) {
    struct Case {
        int status;
        std::string body;
        const char* report;
    };
    // The second body is valid JSON with a good status, but an array where an object is needed, so
    // it has to be refused like the failed request.
    const Case cases[] = {
        {500, "down", "500 <open/getConfig> 'down'"},
        {200, "[1]", "open/getConfig: the configuration cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        AppFixture::TearDown();
        AppFixture::SetUp();
        startServers();
        answerConfig(c.status, c.body);
        launch();
        waitForConfigAnswer();
        EXPECT_FALSE(loginShown());
        EXPECT_TRUE(loaderActive());
        EXPECT_EQ(reportsContaining(c.report), 1u);
        EXPECT_EQ(servers->mainServer().requestCount("open/getConfig"), 1u) << "no second attempt";
    }
}

TEST_F(AppStartTest, EmergencyClearWipesOnlyWhenTheServerCounterIsHigher) {
    struct Case {
        int serverCounter;
        bool wiped;
    };
    // The stored counter is 3. An equal counter from the server clears nothing; 4 clears and is
    // then stored, so the same answer at the next start would clear nothing again.
    for (const Case c : {Case{3, false}, Case{4, true}}) {
        SCOPED_TRACE(c.serverCounter);
        AppFixture::TearDown();
        AppFixture::SetUp();
        startServers();
        writeFile(home() / "settings", R"({"emergencyDataClearCounter": 3, "fpscap": 2})");
        writeFile(home() / "SavedWorlds/World_1_1/cachedConfig", "{}");
        fakes().credentials.set("oberServerJWT", "token");
        answerConfig(200, configDocument(c.serverCounter, "1.0"));
        launch();
        ASSERT_TRUE(pumpUntil([&] { return loginShown(); }));
        EXPECT_EQ(fs::exists(home() / "SavedWorlds/World_1_1/cachedConfig"), !c.wiped);
        // After the clear the key is gone from the file and reads as 0.
        EXPECT_EQ(SettingsManager::readGlobalDiskSetting("fpscap"), c.wiped ? 0 : 2);
        EXPECT_EQ(SettingsManager::readGlobalDiskSetting("emergencyDataClearCounter"), c.serverCounter);
        // The token was put into the credential double, not the settings file, so it outlives the
        // clear; the exact comparison below also shows that it was not written to the file.
        EXPECT_EQ(SettingsManager::readGlobalDiskSetting("oberServerJWT"), "token");
        if (c.wiped) {
            EXPECT_EQ(json::parse(readFile(home() / "settings")),
                      json::parse(R"({"emergencyDataClearCounter": 4})"));
        }
    }
}
