/*
 * Follows the four kinds of settings through their stores: global ones in the "settings" file, the
 * login token in the credential store, world ones in the current world's "0general" file, and
 * remote ones sent to a server as "saveSettings". Global reads fall back to a table of defaults,
 * while world and remote reads give null for an absent key. Writing null removes a key in each of
 * them. Rereading a file through initGlobalSettings stands in for a restart, and the remote tests
 * run against local test servers whose recorded requests show what was sent.
 */
#include "core/storage/SettingsManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "account/GameServerInstanceElement.h"
#include "core/app/AppFixture.h"
#include "account/G.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "platform/FakeCredentialStore.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Leaves starting the app to each test, so that RemoteSettingsTest can bring its servers up first.
class SettingsTest : public AppFixture {
protected:
    fs::path settingsFile() const { return home() / "settings"; }
    // The settings file as an earlier run left it, read again. (At the real start G does not exist
    // yet, so its reports reach only the error log; read here after the start, they are countable.)
    void startWithFile(const std::string& text) {
        startApp();
        writeFile(settingsFile(), text);
        SettingsManager::initGlobalSettings();
    }
};

}  // namespace

TEST_F(SettingsTest, FreshInstallReadsEveryDefault) {
    startApp();
    struct Case {
        const char* key;
        json value;
    };
    // The JSON library compares numbers by value, so 1 here also matches a default held as 1.0.
    const Case cases[] = {
        {"language", 0},
        {"graphicslevel", 0},
        {"fpscap", 0},
        {"musicVolume", 0.5},
        {"soundVolume", 1},
        {"ambienceVolume", 1},
        {"oberServerJWT", nullptr},
        {"last_played_server_instance_id", -1},
        {"last_friend_invite_event-timestamp", 0},
        {"last_rate_us_event-timestamp", 0},
        {"preferred_world_type", 0},
        {"notification_General", true},
        {"notification_Building Upgraded", true},
        {"notification_Expedition Finished", true},
        {"notification_Research Finished", true},
        {"emergencyDataClearCounter", 0},
        {"forceExternalPayment", false},
        {"dev_login_dontkick", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(SettingsManager::readGlobalDiskSetting(c.key), c.value);
    }
    // The eighteen keys above and dev_login_username. A new key changes this number and needs a
    // row in the table.
    EXPECT_EQ(SettingsManager::globalKeys().size(), 19u);
    // Only the length of this default is checked, since the table above pins no text for it.
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("dev_login_username").get<std::string>().size(), 9u);
    EXPECT_FLOAT_EQ(SettingsManager::readGlobalDiskSettingAs<float>("soundVolume"), 1.f);
    EXPECT_FALSE(fs::exists(settingsFile())) << "nothing is written before the first change";
    EXPECT_TRUE(reportMessages().empty());
}

TEST_F(SettingsTest, AfterOneWriteTheFileHoldsExactlyThat) {
    startApp();
    // The file holds changed values only, not the defaults around them. Writing null takes the key
    // out again, which leaves "{}" and lets the default 0 show through.
    SettingsManager::writeGlobalDiskSetting("fpscap", 2);
    EXPECT_EQ(readFile(settingsFile()), "{\n  \"fpscap\": 2\n}");
    SettingsManager::writeGlobalDiskSetting("fpscap", nullptr);
    EXPECT_EQ(readFile(settingsFile()), "{}");
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("fpscap"), 0);
}

TEST_F(SettingsTest, StartDropsUnknownKeysAndValuesOfTheWrongKind) {
    // Four values have the wrong kind: a text and a boolean where numbers belong, a number for a
    // boolean and a number for a text. Each goes back to its default with one report, while the
    // good values beside them stay.
    startWithFile(R"({"language": 1, "favouriteColour": "red", "graphicslevel": "high", "musicVolume": true,
                      "notification_General": 0, "dev_login_username": 5, "soundVolume": 0.25,
                      "oberServerJWT": "in-clear"})");
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("language"), 1);
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("soundVolume"), 0.25);
    for (const char* dropped :
         {"graphicslevel", "musicVolume", "notification_General", "dev_login_username"}) {
        SCOPED_TRACE(dropped);
        // Both sides ask for the default separately, so this also needs the default of
        // dev_login_username to stay the same between calls.
        EXPECT_EQ(SettingsManager::readGlobalDiskSetting(dropped),
                  SettingsManager::getDefaultGlobalDiskSetting(dropped));
        EXPECT_EQ(reportsContaining(std::string("SETTING ") + dropped), 1u);
    }
    EXPECT_EQ(reportsContaining("favouriteColour"), 0u) << "unknown keys go silently";
    // A token found in the file is not taken as the login token.
    EXPECT_TRUE(SettingsManager::readGlobalDiskSetting("oberServerJWT").is_null());
    // The file is rewritten only at the next change, then without what was dropped.
    SettingsManager::writeGlobalDiskSetting("fpscap", 1);
    // Compared as parsed JSON, so the order of keys and the spacing do not matter. The token from
    // the old file is gone as well.
    EXPECT_EQ(json::parse(readFile(settingsFile())),
              json::parse(R"({"language": 1, "soundVolume": 0.25, "fpscap": 1})"));
}

TEST_F(SettingsTest, DamagedFileStartsEmpty) {
    startApp();
    for (const char* text : {"[1, 2, 3]", "{\"fpscap\": ", "garbage", "\"fpscap\""}) {
        SCOPED_TRACE(text);
        // From the second round on, memory still holds the fpscap of 1 written at the end of the
        // round before. Reading 0 after the init shows that a damaged file clears the old values
        // too.
        writeFile(settingsFile(), text);
        const size_t before = reportsContaining("DISK FILE CORRUPTED " + settingsFile().string());
        SettingsManager::initGlobalSettings();
        EXPECT_EQ(SettingsManager::readGlobalDiskSetting("fpscap"), 0);
        EXPECT_EQ(reportsContaining("DISK FILE CORRUPTED " + settingsFile().string()), before + 1);
        // The next write replaces the damaged file.
        SettingsManager::writeGlobalDiskSetting("fpscap", 1);
        EXPECT_EQ(json::parse(readFile(settingsFile())), json::parse(R"({"fpscap": 1})"));
    }
}

TEST_F(SettingsTest, TypedReadsFallBackToTheDefault) {
    // All four are numbers, so the start keeps them; whether they fit is decided at each typed
    // read. 1e12 exceeds the int32_t limit of 2'147'483'647 and gives the default 0, yet reads in
    // full as int64_t. 2.5 is not whole and also gives 0, while 1.0 is accepted as 1.
    startWithFile(R"({"fpscap": 1e12, "graphicslevel": 2.5, "language": 1.0, "preferred_world_type": -3})");
    EXPECT_EQ(SettingsManager::readGlobalDiskSettingAs<int32_t>("fpscap"), 0);
    EXPECT_EQ(SettingsManager::readGlobalDiskSettingAs<int32_t>("graphicslevel"), 0);
    EXPECT_EQ(SettingsManager::readGlobalDiskSettingAs<int32_t>("language"), 1)
        << "a whole number with a fraction part";
    EXPECT_EQ(SettingsManager::readGlobalDiskSettingAs<int32_t>("preferred_world_type"), -3);
    EXPECT_EQ(SettingsManager::readGlobalDiskSettingAs<int64_t>("fpscap"), 1'000'000'000'000);
    // One report from the int32_t read; the int64_t read of the same value added none.
    EXPECT_EQ(reportsContaining("SETTING fpscap"), 1u);
    EXPECT_EQ(reportsContaining("SETTING graphicslevel"), 1u);
    EXPECT_EQ(reportsContaining("SETTING language"), 0u);
}

TEST_F(SettingsTest, LoginTokenLivesInTheCredentialStoreOnly) {
    startApp();
    SettingsManager::writeGlobalDiskSetting("oberServerJWT", "secret-token");
    // Changes an ordinary setting so that the settings file is written while a token exists.
    // Without it, the search for the secret in the file would prove little.
    SettingsManager::writeGlobalDiskSetting("fpscap", 1);
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("oberServerJWT"), "secret-token");
    EXPECT_EQ(fakes().credentials.secrets().at("oberServerJWT"), "secret-token");
    EXPECT_EQ(readFile(settingsFile()).find("secret-token"), std::string::npos);

    // Null deletes the secret from the store and does not leave an empty entry behind.
    SettingsManager::writeGlobalDiskSetting("oberServerJWT", nullptr);
    EXPECT_TRUE(SettingsManager::readGlobalDiskSetting("oberServerJWT").is_null());
    EXPECT_TRUE(fakes().credentials.secrets().empty());

    // A store that fails is reported, without the secret.
    fakes().credentials.failWith("store locked");
    SettingsManager::writeGlobalDiskSetting("oberServerJWT", "second-token");
    // A token that the store refused is not handed out as if it had been saved.
    EXPECT_TRUE(SettingsManager::readGlobalDiskSetting("oberServerJWT").is_null());
    EXPECT_GE(reportsContaining("store locked"), 1u);
    EXPECT_EQ(reportsContaining("second-token"), 0u);
}

TEST_F(SettingsTest, KeyOutsideTheTableIsAProgrammingError) {
    startApp();
    try {
        SettingsManager::readGlobalDiskSetting("notification_Chat");
        // FAIL leaves the test at once, so a missing exception cannot slip through to the checks
        // further down.
        FAIL() << "no error";
    } catch (const SettingsManager::MissingDefault& e) {
        EXPECT_STREQ(e.what(), "MISSING DEFAULT SETTING FOR: notification_Chat");
    }
    // Asking for the default directly fails in the same way as a read.
    EXPECT_THROW(SettingsManager::getDefaultGlobalDiskSetting("x"), SettingsManager::MissingDefault);
    // Writing accepts it, but the next start drops it.
    SettingsManager::writeGlobalDiskSetting("scratch", 1);
    // The init drops the key from memory only. The write after it is what brings the file in line,
    // so the file is compared after that.
    SettingsManager::initGlobalSettings();
    SettingsManager::writeGlobalDiskSetting("fpscap", 1);
    EXPECT_EQ(json::parse(readFile(settingsFile())), json::parse(R"({"fpscap": 1})"));
}

TEST_F(SettingsTest, WorldDiskSettingsRoundTrip) {
    startApp();
    DiskUtils::initWorld(12, 5);
    // World settings have no table of defaults: an absent key reads as null and is not an error,
    // and keys made up at run time, such as the one with the building name, are accepted.
    EXPECT_TRUE(SettingsManager::readWorldDiskSetting("respawnCounter").is_null());
    SettingsManager::writeWorldDiskSetting("respawnCounter", 3);
    SettingsManager::writeWorldDiskSetting("everClickedBuilding-FARM", true);
    const fs::path file = home() / "SavedWorlds/World_12_5/0general";
    EXPECT_EQ(json::parse(readFile(file)),
              json::parse(R"({"respawnCounter": 3, "everClickedBuilding-FARM": true})"));

    // Switching worlds swaps the whole set of values. World 13_5 sees nothing of the 3, and going
    // back to 12_5 finds it again in that world's file.
    DiskUtils::initWorld(13, 5);
    EXPECT_TRUE(SettingsManager::readWorldDiskSetting("respawnCounter").is_null());
    DiskUtils::initWorld(12, 5);
    EXPECT_EQ(SettingsManager::readWorldDiskSetting("respawnCounter"), 3);
    SettingsManager::writeWorldDiskSetting("respawnCounter", nullptr);
    EXPECT_EQ(json::parse(readFile(file)), json::parse(R"({"everClickedBuilding-FARM": true})"));
}

TEST_F(SettingsTest, RemoteSettingsParse) {
    startApp();
    SettingsManager::initRemoteWorldSettings(std::string());
    EXPECT_TRUE(SettingsManager::readWorldRemoteSetting("maxEverLoadedRoundIndex").is_null());
    // No text at all is accepted and gives an object without keys, unlike the malformed texts
    // further down.
    SettingsManager::initGlobalRemoteSettings(std::nullopt);
    EXPECT_TRUE(SettingsManager::readGlobalRemoteSetting("creator_code").is_null());
    SettingsManager::initGlobalRemoteSettings(std::string(R"({"creator_code": "abc"})"));
    EXPECT_EQ(SettingsManager::readGlobalRemoteSetting("creator_code"), "abc");

    // Valid JSON that is not an object is refused just like broken text. Both throw before the
    // current object is replaced, so the "abc" from the good init stays readable.
    EXPECT_ANY_THROW(SettingsManager::initGlobalRemoteSettings(std::string("[1]")));
    EXPECT_ANY_THROW(SettingsManager::initGlobalRemoteSettings(std::string("{broken")));
    EXPECT_EQ(SettingsManager::readGlobalRemoteSetting("creator_code"), "abc")
        << "a failed init keeps the object";
}

// Brings up the local servers before the app, so that they are there from the app's start. No
// world is joined yet; tests that need one call joinWorld.
class RemoteSettingsTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        startServers();
        startApp();
    }
    // Sets the world directly on the network manager, with the port of the local world server, so
    // no login or world list is needed.
    void joinWorld() {
        GameServerInstanceElement::GameServerInstance world;
        world.id = 1;
        world.ip = "127.0.0.1";
        world.port = servers->worldServer().port();
        G::S->networkManager->setGameServer(world, std::string("world-token"));
    }
    // Two parses, because Item1 is a text that itself contains JSON: the body
    // {"Item1":"{\"counter\":1}"} gives {"counter":1}.
    static json savedObject(const testserver::RecordedRequest& r) {
        return json::parse(json::parse(r.body).at("Item1").get<std::string>());
    }
};

TEST_F(RemoteSettingsTest, WorldSaveSendsTheWholeObject) {
    joinWorld();
    SettingsManager::initRemoteWorldSettings(std::string(R"({"v1-tutorialStages": [1, 2]})"));
    // Changes one key, yet the request must also carry v1-tutorialStages, which came from the
    // init.
    SettingsManager::writeWorldRemoteSetting("maxEverLoadedRoundIndex", 7);
    auto& world = servers->worldServer();
    // The save goes out in the background, so the test waits for the request to arrive before it
    // looks at it.
    ASSERT_TRUE(pumpUntil([&] { return world.requestCount("saveSettings") == 1; }));
    const auto req = world.requests("saveSettings").at(0);
    EXPECT_EQ(req.method, "POST");
    const std::string text = json::parse(req.body).at("Item1").get<std::string>();
    // An exact text can be compared because the library keeps object keys sorted and writes them
    // without spaces here.
    EXPECT_EQ(text, R"({"maxEverLoadedRoundIndex":7,"v1-tutorialStages":[1,2]})");
    EXPECT_EQ(json::parse(req.body).size(), 1u);
    // World settings go to the world server; the main server must see nothing of them.
    EXPECT_EQ(servers->mainServer().requestCount("saveSettings"), 0u);
}

TEST_F(RemoteSettingsTest, RapidSavesEndWithTheLatestObject) {
    SettingsManager::initGlobalRemoteSettings(std::string("{}"));
    auto& main = servers->mainServer();
    // Only the first save is answered slowly, which keeps it under way while the remaining writes
    // come in.
    main.script("saveSettings", testserver::RouteScript::slow(300).count(1));
    // The write of 1 starts a save at once. Those of 2 to 6 and the creator code arrive while it
    // is still open, so they change the object but send nothing yet. When the answer comes, one
    // save with the state of that moment follows: seven writes, two requests.
    for (int i = 1; i <= 6; ++i) SettingsManager::writeGlobalRemoteSetting("counter", i);
    SettingsManager::writeGlobalRemoteSetting("creator_code", "last");

    // Waits for answers, not just requests, so that no save is still open when the later change is
    // made.
    ASSERT_TRUE(waitForAnswers(main, "saveSettings", 2));
    settle();  // shows no third save follows: one sent now would reach the server within this
    const auto saves = main.requests("saveSettings");
    ASSERT_EQ(saves.size(), 2u) << "the first save, then only the newest snapshot";
    EXPECT_EQ(savedObject(saves[0]), json::parse(R"({"counter": 1})"));
    EXPECT_EQ(savedObject(saves[1]), json::parse(R"({"counter": 6, "creator_code": "last"})"));

    // A later change starts a new save at once.
    SettingsManager::writeGlobalRemoteSetting("counter", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return main.requestCount("saveSettings") == 3; }));
    // The removed key is missing from the object sent, not present with a null.
    EXPECT_EQ(savedObject(main.requests("saveSettings").at(2)), json::parse(R"({"creator_code": "last"})"));
}

TEST_F(RemoteSettingsTest, WorldSaveWithoutAWorldStaysLocal) {
    SettingsManager::initRemoteWorldSettings(std::string("{}"));
    SettingsManager::writeWorldRemoteSetting("maxEverLoadedRoundIndex", 1);
    // The change takes effect locally although it could not be sent; the report is the only sign
    // of the failed save.
    EXPECT_EQ(SettingsManager::readWorldRemoteSetting("maxEverLoadedRoundIndex"), 1);
    EXPECT_EQ(reportsContaining("no world joined"), 1u);
    // Once a world is joined, the next change is sent.
    joinWorld();
    // Since a save carries the whole object, this one also makes up for the change that never
    // left.
    SettingsManager::writeWorldRemoteSetting("maxEverLoadedRoundIndex", 2);
    ASSERT_TRUE(pumpUntil([&] { return servers->worldServer().requestCount("saveSettings") == 1; }));
}
