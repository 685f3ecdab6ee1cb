/*
 * Starts real local servers for main, world and chat, sends them HTTPS requests through
 * MyHTTPClient and compares the answers with what the test put in directly. The fixture holds one
 * LocalServers object, and client() connects to one of its servers, with or without a token. Tests
 * that need accounts or a world first set them up through serveAccountsAndWorlds or one of the
 * seed calls, then issue tokens and send requests. The last test reads the world generator's
 * records and entities directly, without HTTP.
 */
#include "testserver/LocalServers.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "core/geometry/Int2D.h"
#include "core/geometry/Utils.h"
#include "core/net/MyHTTPClient.h"

using testserver::RouteScript;

namespace {

class LocalServersThreaded : public ::testing::Test {
protected:
    // The port is read from the running server, so no port number is fixed here. The servers' own
    // CA file goes into the options because they are reached over https on the loopback address.
    // Without a token setAuth is not called, which is how the requests without a login are made.
    std::unique_ptr<MyHTTPClient> client(testserver::TestServer& server,
                                         std::optional<std::string> token = std::nullopt) {
        MyHTTPClient::Options o;
        o.caFile = servers.caFile().string();
        auto c =
            std::make_unique<MyHTTPClient>("https://127.0.0.1:" + std::to_string(server.port()) + "/api/", o);
        if (token) c->setAuth(token);
        return c;
    }
    // GoogleTest builds a new fixture object per test, so scripts, request counts and saved
    // settings in this object do not carry over to the next test.
    testserver::LocalServers servers;
};

}  // namespace

TEST_F(LocalServersThreaded, ServesTheConfigurationAndKeepsSettingsPerServerAndToken) {
    auto main = client(servers.mainServer(), "alice");
    const auto config = main->request("open/getConfig", std::nullopt);
    ASSERT_EQ(config.responseCode, 200);
    EXPECT_EQ(config.parse().at("minimalFrontendVersionGoogle"), "1.0.0");

    EXPECT_EQ(main->request("getSettings", std::nullopt).text, "");
    // Item1 is a text that itself holds JSON, hence the escaped quotes. The server hands back the
    // inner text, so the escaped form saved here reads as {"a":1} on the next line.
    EXPECT_EQ(main->request("saveSettings", R"({"Item1":"{\"a\":1}"})").responseCode, 200);
    EXPECT_EQ(main->request("getSettings", std::nullopt).text, R"({"a":1})");
    // A number in Item1 is well-formed JSON but not a text, and is refused with 400.
    EXPECT_EQ(main->request("saveSettings", R"({"Item1":5})").responseCode, 400);

    // Alice's save on the main server must show up neither for bob there nor for alice on the
    // world server, so both the server and the token choose the settings.
    EXPECT_EQ(client(servers.mainServer(), "bob")->request("getSettings", std::nullopt).text, "");
    EXPECT_EQ(client(servers.worldServer(), "alice")->request("getSettings", std::nullopt).text, "");
    EXPECT_EQ(client(servers.worldServer())->request("open/getConfig", std::nullopt).responseCode, 404);
}

TEST_F(LocalServersThreaded, ScriptsServeInOrderThenTheHandlerAgain) {
    auto& main = servers.mainServer();
    // Scripts for one route queue up in the order they are added. With count(1) each serves a
    // single request, so requests one to three use them up and the fourth reaches the normal
    // handler.
    main.script("open/getConfig", RouteScript::malformed().count(1));
    main.script("open/getConfig", RouteScript::truncated(5).count(1));
    main.script("open/getConfig", RouteScript::answer(503, "maintenance").count(1));
    auto c = client(main);
    const auto malformed = c->request("open/getConfig", std::nullopt);
    // The malformed answer still has status 200, so the damage shows only when the body is parsed.
    EXPECT_EQ(malformed.responseCode, 200);
    EXPECT_THROW(malformed.parse(), nlohmann::json::parse_error);
    EXPECT_EQ(c->request("open/getConfig", std::nullopt).text,
              testserver::LocalServers::defaultConfigDocument().substr(0, 5));
    EXPECT_EQ(c->request("open/getConfig", std::nullopt).responseCode, 503);
    EXPECT_EQ(c->request("open/getConfig", std::nullopt).text,
              testserver::LocalServers::defaultConfigDocument());
    // Scripted answers count as requests too: three scripted and one from the handler make 4.
    EXPECT_EQ(main.requestCount("open/getConfig"), 4u);
}

TEST_F(LocalServersThreaded, PortFileTellsWhereTheServersListen) {
    // The process id in the name keeps test processes running at the same time from writing to one
    // file.
    const auto file =
        std::filesystem::temp_directory_path() / ("ports-" + std::to_string(::getpid()) + ".json");
    servers.writePortFile(file);
    std::ifstream in(file);
    const auto doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc.at("main"), servers.mainServer().port());
    EXPECT_EQ(doc.at("world"), servers.worldServer().port());
    EXPECT_EQ(doc.at("chat"), servers.chatServer().port());
    EXPECT_EQ(doc.at("caFile"), servers.caFile().string());
    std::filesystem::remove(file);
}

TEST_F(LocalServersThreaded, WorldListAndJoinTellTheSameJoinStatus) {
    // As the default run sets up its account: joined to the generated world through the accounts.
    servers.serveAccountsAndWorlds(1'767'225'600'000);
    auto& accounts = *servers.accounts();
    const int64_t me = accounts.addAccount("LocalPlayer");
    const int32_t worldId = servers.worldState().recipe().worldId;
    accounts.setJoinStatus(me, worldId, 1);
    auto main = client(servers.mainServer(), accounts.issueToken(me));

    const auto list = main->request("v1/getServerList", std::nullopt);
    ASSERT_EQ(list.responseCode, 200);
    const nlohmann::json doc = list.parse();
    // Counting the joined worlds keeps an empty list from passing, since the loop's own checks
    // would then not run at all.
    int joined = 0;
    for (const auto& w : doc.at("Item1")) {
        SCOPED_TRACE(w.dump());
        const int status = w.at("joinStatus").get<int>();
        EXPECT_EQ(status, w.at("id").get<int32_t>() == worldId ? 1 : 0);
        if (status) {
            EXPECT_EQ(w.at("chatPort"), servers.chatServer().port());
        }
        joined += status != 0;
    }
    EXPECT_EQ(joined, 1);
    const auto join = main->request("joinServer", nlohmann::json{{"Item1", worldId}}.dump());
    ASSERT_EQ(join.responseCode, 200);
    EXPECT_EQ(join.parse().at("Item2").at("joinStatus"), 1);
}

namespace {

// The text must be a hex position such as "12-7", because the parse result is dereferenced
// directly.
Int2D hexOf(const nlohmann::json& text) { return *Int2D::tryParse(text.get<std::string>()); }

}  // namespace

// Settings belong to the account behind the token: a renewed token finds them, another account does
// not, and an account can be given some before it signs in. The local player's world settings mark
// every tutorial done; the tutorial player's hold no stages.
TEST_F(LocalServersThreaded, KeepsSettingsPerAccountAcrossTokensAndBeforeTheLogin) {
    servers.serveAccountsAndWorlds(0);
    auto& accounts = *servers.accounts();
    const int64_t alice = accounts.addAccount("alice"), bob = accounts.addAccount("bob");
    // The settings are stored before bob's first token is issued, so they must be found by account
    // id and not by token.
    servers.setAccountSettings("world", bob, R"({"given":1})");
    EXPECT_EQ(client(servers.worldServer(), accounts.issueToken(bob))->request("getSettings", std::nullopt).text,
              R"({"given":1})");

    ASSERT_EQ(client(servers.worldServer(), accounts.issueToken(alice))
                  ->request("saveSettings", R"({"Item1":"{\"a\":1}"})")
                  .responseCode,
              200);
    EXPECT_EQ(client(servers.worldServer(), accounts.issueToken(alice))->request("getSettings", std::nullopt).text,
              R"({"a":1})");
    // The save went to the world server, so the main server still has nothing for the same
    // account.
    EXPECT_EQ(client(servers.mainServer(), accounts.issueToken(alice))->request("getSettings", std::nullopt).text,
              "");
    EXPECT_EQ(servers.accountSettings("world", alice), R"({"a":1})");

    const auto local = servers.seedLocalPlayer(0);
    const auto stored = client(servers.worldServer(), local.loginToken)->request("getSettings", std::nullopt).parse();
    // The parentheses matter: they give seven entries of 100,000, while braces would give the two
    // entries 7 and 100,000.
    EXPECT_EQ(stored.at("v1-tutorialStages"), nlohmann::json(std::vector<int32_t>(7, 100'000)));
}

TEST_F(LocalServersThreaded, TheTutorialPlayerHasWhatTheFirstTutorialLeadsThrough) {
    const auto me = servers.seedTutorialPlayer(0);
    // The seed call hands over a login token, and verifying it yields the account id that the
    // record calls below need.
    const int64_t id = *servers.accounts()->verifyToken(me.loginToken);
    EXPECT_EQ(servers.accountSettings("world", id), std::nullopt) << "no stored stages";

    const testserver::WorldGenerator world = servers.worldState().world();
    const nlohmann::json record = world.tutorialRecord(id, 0);
    // Made for the same id and time as the tutorial record, so differences between the two come
    // from the tutorial alone.
    const nlohmann::json plain = world.ownRecord(id, 0);
    const Int2D capital = hexOf(record.at("capitalPosition"));
    const auto& buildings = record.at("cities").at(0).at("buildings");
    EXPECT_EQ(buildings.at(0).at("level"), 0);  // FARM
    EXPECT_EQ(buildings.at(8).at("level"), 0);  // BARRACKS
    // Building 1 keeps its ordinary level, which shows that the tutorial does not simply reset the
    // whole city.
    EXPECT_EQ(buildings.at(1).at("level"), plain.at("cities").at(0).at("buildings").at(1).at("level"));
    EXPECT_EQ(record.at("scienceLevel").at(2), -1);
    // A stage of 0 means the quest's first stage is claimed already; -1 would mean none is.
    EXPECT_EQ(record.at("queststages").at(8), 0);
    EXPECT_EQ(record.at("queststages").at(14), 0);
    ASSERT_EQ(record.at("tuppi").size(), 1u);
    EXPECT_EQ(record.at("tuppi").at(0).at("finishAt"), 0) << "at home";
    // Stays empty if no unit has the id 70,002. The ASSERT after the loop then ends the test
    // before the value is dereferenced for the distance.
    std::optional<Int2D> spearman;
    for (const auto& u : record.at("units"))
        if (u.at("Item1") == 70'002) {
            EXPECT_TRUE(u.at("Item3").is_null());
            spearman = hexOf(u.at("Item2"));
        }
    ASSERT_TRUE(spearman);
    EXPECT_NE(plain, record);
    EXPECT_EQ(plain, world.ownRecord(id, 0)) << "the default record stays as it is";

    const auto entities = world.tutorialEntities();
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0].at("o"), -1);
    EXPECT_EQ(Utils::oddr_distance(hexOf(entities[0].at("p")), *spearman), 1) << "pirate beside the spearman";
    EXPECT_EQ(entities[1].at("$type"), "R");
    // The limit is inclusive: a ruin one or two hexes from the capital passes, one at three does
    // not.
    EXPECT_LE(Utils::oddr_distance(hexOf(entities[1].at("p")), capital), 2) << "ruin in the city's sight";
}
