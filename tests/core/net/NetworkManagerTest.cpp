#include "core/net/NetworkManager.h"

#include <gtest/gtest.h>

#include <atomic>

#include "account/G.h"
#include "core/net/MyTaskManager.h"
#include "platform/FakeCrashReporter.h"
#include "support/LocalServerFixture.h"
#include "testserver/Certificates.h"

using testserver::RecordedRequest;
using testserver::Reply;
using testserver::RouteScript;

namespace {

// A record of the binary form: a count, then that many 32-bit numbers.
struct Numbers final : IBinarySerializable {
    std::vector<int32_t> values;
    void readFromBinary(BinaryReader& r) override {
        const int32_t n = r.readInt32();
        if (n < 0) throw BinaryReader::FormatError("negative count");
        values.clear();
        for (int32_t i = 0; i < n; ++i) values.push_back(r.readInt32());
    }
    void writeToBinary(BinaryWriter& w) const override {
        w.writeInt32(static_cast<int32_t>(values.size()));
        for (int32_t v : values) w.writeInt32(v);
    }
};

std::string bytesOf(const Numbers& n) {
    std::ostringstream out;
    {
        BinaryWriter w(out);
        n.writeToBinary(w);
    }
    return out.str();
}

class NetworkManagerThreaded : public LocalServerFixture {
protected:
    // Collects the answers one component gets.
    struct Answers {
        std::vector<WebanswerSmall> got;
        ResponsibleBehaviour::Callback callback() {
            return [this](const WebanswerSmall& a) { got.push_back(a); };
        }
    };

    void joinWorld(int32_t id, int port, std::optional<std::string> token = std::nullopt) {
        GameServerInstance world;
        world.id = id;
        world.ip = "127.0.0.1";
        world.port = port;
        net->setGameServer(world, std::move(token));
    }
    testserver::TestServer& main() { return servers->mainServer(); }
    testserver::TestServer& world() { return servers->worldServer(); }
};

}  // namespace

TEST_F(NetworkManagerThreaded, AtMostFourRequestsRunAtOnce) {
    main().script("slow", RouteScript::answer(200, "ok").after(1'500));
    Asker* asker = newAsker();
    Answers answers;
    for (int i = 0; i < 5; ++i) asker->requestWithCallbackOnMe(true, "slow", answers.callback());

    ASSERT_TRUE(main().waitForRequests("slow", 4, std::chrono::seconds(5)));
    settle(std::chrono::milliseconds(150));  // shows the fifth waits: it would reach the server within this
    EXPECT_EQ(main().requestCount("slow"), 4u);  // the fifth waits for a slot
    EXPECT_EQ(net->getRunningRequestCount(), 4);

    ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 5; }));
    EXPECT_EQ(main().maxInFlight(), 4);
    EXPECT_EQ(net->getRunningRequestCount(), 0);
    for (const auto& a : answers.got) EXPECT_EQ(a.text, "ok");
}

TEST_F(NetworkManagerThreaded, NoAnswerShowsTheOverlayAndRetriesEveryThreeSecondsOfEngineTime) {
    const int port = main().port();
    main().stop();
    Asker* asker = newAsker();
    Answers answers;
    asker->requestWithCallbackOnMe(true, "open/getConfig", answers.callback());

    ASSERT_TRUE(pumpUntil([&] { return notices->noConnection == 1; }));
    settle();  // shows the overlay is raised once: a second raise would come within this
    EXPECT_EQ(notices->noConnection, 1);
    EXPECT_EQ(net->getRunningRequestCount(), 1);  // the waiting request keeps its slot

    stepMs(2'999);
    settle();  // shows no retry goes early: it would raise the overlay within this
    EXPECT_EQ(notices->noConnection, 1);  // not yet
    stepMs(1);
    ASSERT_TRUE(pumpUntil([&] { return notices->noConnection == 2; }));

    main().start(port);
    stepMs(2'999);
    settle();  // shows no retry goes early: one would reach the server within this
    EXPECT_TRUE(answers.got.empty());
    EXPECT_EQ(main().requestCount("open/getConfig"), 0u);
    stepMs(1);
    ASSERT_TRUE(pumpUntil([&] { return !answers.got.empty(); }));
    settle();  // shows no second answer follows: one would arrive within this
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].responseCode, 200);
    EXPECT_EQ(main().requestCount("open/getConfig"), 1u);
    EXPECT_EQ(notices->noConnection, 2);
    EXPECT_TRUE(notices->errors.empty());
    EXPECT_TRUE(reports().empty());  // "TIMEOUT" is reported on developer devices only
}

TEST_F(NetworkManagerThreaded, OnDeveloperDevicesEachMissedAttemptIsReported) {
    eng->app().isEditor = true;
    main().script("open/getConfig", RouteScript::drop().count(2));
    Answers answers;
    newAsker()->requestWithCallbackOnMe(true, "open/getConfig", answers.callback());
    ASSERT_TRUE(pumpUntil([&] { return notices->noConnection == 1; }));
    stepMs(3'000);
    ASSERT_TRUE(pumpUntil([&] { return notices->noConnection == 2; }));
    stepMs(3'000);
    ASSERT_TRUE(pumpUntil([&] { return !answers.got.empty(); }));
    const auto r = reports();
    ASSERT_EQ(r.size(), 2u);
    for (const auto& one : r) EXPECT_EQ(one.message.rfind("TIMEOUT: open/getConfig (", 0), 0u) << one.message;
}

TEST_F(NetworkManagerThreaded, WithoutRetryTheCallbackGetsTheNoAnswer) {
    main().stop();
    Answers answers;
    newAsker()->requestWithCallbackOnMe(true, "open/getConfig", answers.callback(), std::nullopt, false);
    ASSERT_TRUE(pumpUntil([&] { return !answers.got.empty(); }));
    EXPECT_EQ(answers.got[0].responseCode, -1);
    EXPECT_EQ(answers.got[0].text, std::nullopt);
    EXPECT_EQ(notices->noConnection, 0);
    EXPECT_TRUE(notices->errors.empty());
    EXPECT_TRUE(reports().empty());
}

TEST_F(NetworkManagerThreaded, BearerHeaderOnlyAfterTheTokenIsSet) {
    Answers answers;
    Asker* asker = newAsker();
    asker->requestWithCallbackOnMe(true, "open/getConfig", answers.callback());
    ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 1; }));
    net->setMainServerAuth("tok-1");
    asker->requestWithCallbackOnMe(true, "open/getConfig", answers.callback());
    ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 2; }));

    const auto r = main().requests("open/getConfig");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(r[1].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r[1].method, "GET");
    EXPECT_EQ(r[1].body, "");
}

TEST_F(NetworkManagerThreaded, PostBodyArrivesByteExactWithItsContentType) {
    Answers answers;
    joinWorld(7, world().port(), "world-token");
    newAsker()->requestWithCallbackOnMe(false, "saveSettings", answers.callback(),
                                        R"({"Item1":"{\"a\":5}"})");
    ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 1; }));
    EXPECT_EQ(answers.got[0].responseCode, 200);
    const auto r = world().requests("saveSettings").at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, R"({"Item1":"{\"a\":5}"})");
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.header("Authorization"), "Bearer world-token");
    EXPECT_EQ(net->getChatBearerToken(), "world-token");

    main().handle("echo", [](const RecordedRequest& q) { return Reply{200, q.body}; });
    newAsker()->requestWithCallbackOnMe(true, "echo", answers.callback(), R"({"Item1":5})");
    ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 2; }));
    EXPECT_EQ(main().requests("echo").at(0).body, R"({"Item1":5})");
}

TEST_F(NetworkManagerThreaded, UnexpectedStatusesAreReportedAndShownAcceptedOnesAreNot) {
    using Codes = std::optional<std::vector<int32_t>>;
    const struct Case {
        int status;
        Codes accepted;
        bool reported;
    } cases[] = {
        {429, Codes{{429}}, false}, {429, std::nullopt, true}, {430, std::nullopt, false},
        {438, Codes{{438}}, false}, {500, Codes{{429}}, true}, {200, std::nullopt, false},
    };
    Asker* asker = newAsker();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        doubles->doubles().crashReporter.finishCheck(true);
        const size_t reportsBefore = reports().size();
        const size_t toastsBefore = notices->errors.size();
        main().script("joinClan", RouteScript::answer(c.status, "no such clan").count(1));
        Answers answers;
        asker->requestWithCallbackOnMe(true, "joinClan", answers.callback(), R"({"Item1":"TAG"})", true,
                                       c.accepted);
        ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 1; }));
        EXPECT_EQ(answers.got[0].responseCode, c.status);
        EXPECT_EQ(answers.got[0].expectedResponseCodes, c.accepted);
        const auto r = reports();
        ASSERT_EQ(r.size(), reportsBefore + (c.reported ? 1 : 0));
        ASSERT_EQ(notices->errors.size(), toastsBefore + (c.reported ? 1 : 0));
        if (c.reported) {
            const std::string message = std::to_string(c.status) + " <joinClan> 'no such clan'";
            EXPECT_EQ(r.back().message, message);
            EXPECT_EQ(r.back().type, "WebanswerSmall::ExceptionNot200");
            EXPECT_EQ(notices->errors.back(), message);
        }
    }
}

TEST_F(NetworkManagerThreaded, ReportsCarryAtMost512BytesOfTheBodyAndNeverTheRequest) {
    net->setMainServerAuth("secret-token");
    main().script("buy", RouteScript::answer(500, std::string(2'000, 'x')));
    Answers answers;
    newAsker()->requestWithCallbackOnMe(true, "buy", answers.callback(), R"({"Item1":"password123"})");
    ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 1; }));
    const auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].message, "500 <buy> '" + std::string(512, 'x') + "'");
    for (const auto& text : {r[0].message, notices->errors.at(0)}) {
        EXPECT_EQ(text.find("secret-token"), std::string::npos);
        EXPECT_EQ(text.find("password123"), std::string::npos);
    }
    EXPECT_EQ(answers.got[0].text->size(), 2'000u);  // the caller still gets the whole body
}

TEST_F(NetworkManagerThreaded, ADestroyedComponentGetsNoCallbackNorToastButTheReportStays) {
    main().script("slow", RouteScript::answer(500, "late").after(300));
    Asker* asker = newAsker();
    bool called = false;
    asker->requestWithCallbackOnMe(true, "slow", [&](const WebanswerSmall&) { called = true; });
    ASSERT_TRUE(main().waitForRequests("slow", 1, std::chrono::seconds(5)));
    eng->destroy(&asker->gameObject());
    eng->step(0);
    ASSERT_TRUE(pumpUntil([&] { return reports().size() == 1; }));
    settle();  // shows no callback nor toast follows: they would come within this
    EXPECT_FALSE(called);
    EXPECT_TRUE(notices->errors.empty());
}

TEST_F(NetworkManagerThreaded, ARetryAfterAWorldChangeGoesToTheNewWorld) {
    const int firstPort = world().port();
    joinWorld(1, firstPort, "t1");
    world().script("getPlayer", RouteScript::drop());
    Answers answers;
    newAsker()->requestWithCallbackOnMe(false, "getPlayer", answers.callback());
    ASSERT_TRUE(pumpUntil([&] { return notices->noConnection == 1; }));

    world().clearScripts();
    world().stop();
    world().start(0);  // the same server, somewhere else: a different world address
    ASSERT_NE(world().port(), firstPort);
    joinWorld(2, world().port(), "t2");
    stepMs(3'000);
    ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 1; }));
    EXPECT_EQ(answers.got[0].responseCode, 404);  // answered by the new address: no such route there
    const auto r = world().requests("getPlayer");
    EXPECT_EQ(r.back().header("Authorization"), "Bearer t2");
    EXPECT_EQ(net->getCurrentGameServerInstance()->id, 2);
    EXPECT_EQ(std::get<std::string>(doubles->doubles().crashReporter.keys().at("WorldId")), "2");
}

TEST_F(NetworkManagerThreaded, AWorldRequestBeforeAnyJoinIsReportedNotAnswered) {
    Answers answers;
    newAsker()->requestWithCallbackOnMe(false, "getPlayer", answers.callback());
    ASSERT_TRUE(pumpUntil([&] { return reports().size() == 1; }));
    settle();  // shows no answer follows: one would arrive within this
    EXPECT_TRUE(answers.got.empty());
    EXPECT_EQ(reports()[0].message, "NO WORLD JOINED: world request getPlayer");
    EXPECT_EQ(net->getRunningRequestCount(), 0);
}

TEST_F(NetworkManagerThreaded, AWorldAddressThatIsNoHostIsRefused) {
    GameServerInstance bad;
    bad.id = 9;
    bad.ip = "evil.example/path?x=";
    bad.port = 443;
    net->setGameServer(bad, "t");
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].message, "WORLD ADDRESS REFUSED: world 9 port 443");
}

TEST_F(NetworkManagerThreaded, BinaryAnswersAreReadOrTurnedIntoNoAnswerAndReportedEachTime) {
    Numbers sample;
    sample.values = {3, -4, 5};
    const std::string good = bytesOf(sample);
    joinWorld(1, world().port());
    struct Case {
        const char* what;
        RouteScript script;
        int32_t status;
        bool reported;
    };
    const Case cases[] = {
        {"whole", RouteScript::binary(good), 200, false},
        {"ends early", RouteScript::binary(good.substr(0, good.size() - 2)), -1, true},
        {"bytes left over", RouteScript::binary(good + "zz"), -1, true},
        {"does not fit", RouteScript::binary(std::string("\xFF\xFF\xFF\xFF", 4)), -1, true},
        {"not found", RouteScript::answer(404, "none"), 404, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = reports().size();
        world().clearScripts();
        world().script("v1/getMiniMapTiles", c.script);
        std::atomic<bool> done{false};
        TypedWebanswerSmall<Numbers> answer;
        MyTaskManager::startAsync([&] {
            answer = net->requestBinary<Numbers>(false, "v1/getMiniMapTiles", R"({"Item1":0})", false);
            done = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
        settle(std::chrono::milliseconds(20));  // shows no report comes late: one would arrive within this
        EXPECT_EQ(answer.responseCode, c.status);
        EXPECT_EQ(answer.content != nullptr, c.status == 200);
        if (answer.content) {
            EXPECT_EQ(answer.content->values, sample.values);
        }
        ASSERT_EQ(reports().size(), before + (c.reported ? 1 : 0));
        if (c.reported) {
            EXPECT_NE(reports().back().message.find("<v1/getMiniMapTiles>"), std::string::npos);
        }
    }

    // With retry on, an answer that never decodes is asked again, and each failure is reported.
    world().clearScripts();
    world().script("v1/getMiniMapTiles", RouteScript::binary(good.substr(0, 3)).count(2));
    world().script("v1/getMiniMapTiles", RouteScript::binary(good));
    const size_t before = reports().size();
    std::atomic<bool> done{false};
    TypedWebanswerSmall<Numbers> answer;
    MyTaskManager::startAsync([&] {
        answer = net->requestBinary<Numbers>(false, "v1/getMiniMapTiles");
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return notices->noConnection == 1; }));
    stepMs(3'000);
    ASSERT_TRUE(pumpUntil([&] { return notices->noConnection == 2; }));
    stepMs(3'000);
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    EXPECT_EQ(answer.responseCode, 200);
    EXPECT_EQ(reports().size(), before + 2);
}

TEST_F(NetworkManagerThreaded, ABlockingRequestOnTheMainThreadIsRefused) {
    EXPECT_THROW(net->request(true, "open/getConfig"), std::logic_error);
    EXPECT_EQ(net->getRunningRequestCount(), 0);
    EXPECT_EQ(main().requestCount("open/getConfig"), 0u);
}

TEST_F(NetworkManagerThreaded, ARefusedCertificateIsANoAnswerThatSaysWhyOnEveryDevice) {
    // The world's server is checked against the roots of another authority than the one that signed it.
    testserver::Certificates strangers;
    NetworkManager::Settings settings = NetworkManager::settings();
    settings.client.caFile = strangers.caFile().string();
    NetworkManager::setSettings(settings);
    joinWorld(1, world().port(), "world-secret");
    Answers answers;
    newAsker()->requestWithCallbackOnMe(false, "getPlayer", answers.callback(), R"({"Item1":"body-secret"})");
    ASSERT_TRUE(pumpUntil([&] { return notices->noConnection == 1; }));
    ASSERT_EQ(reports().size(), 1u);
    const std::string refused = "CERTIFICATE CHECK FAILED <getPlayer>: SSL certificate problem: ";
    EXPECT_EQ(reports()[0].message.rfind(refused, 0), 0u) << reports()[0].message;

    // With detailed logs the no-answer's own report says why as well.
    eng->app().isEditor = true;
    stepMs(3'000);
    ASSERT_TRUE(pumpUntil([&] { return notices->noConnection == 2; }));
    const auto r = reports();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].message.rfind(refused, 0), 0u) << r[1].message;
    EXPECT_EQ(r[2].message.rfind("TIMEOUT: getPlayer (SSL certificate problem: ", 0), 0u) << r[2].message;
    for (const auto& one : r) {
        EXPECT_EQ(one.message.find("secret"), std::string::npos) << one.message;
        EXPECT_EQ(one.message.find("Authorization"), std::string::npos) << one.message;
    }
    EXPECT_TRUE(answers.got.empty());
    EXPECT_TRUE(world().requests("getPlayer").empty());

    // Without retry the caller gets the no-answer with the same words.
    newAsker()->requestWithCallbackOnMe(false, "getPlayer", answers.callback(), std::nullopt, false);
    ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 1; }));
    EXPECT_EQ(answers.got[0].responseCode, -1);
    EXPECT_EQ(answers.got[0].failure.rfind("SSL certificate problem: ", 0), 0u) << answers.got[0].failure;
}

TEST_F(NetworkManagerThreaded, AnAnswerOverTheSizeLimitIsANoAnswerWithAReport) {
    NetworkManager::Settings settings = NetworkManager::settings();
    settings.client.maxAnswerBytes = 100'000;
    NetworkManager::setSettings(settings);
    joinWorld(1, world().port());
    struct Case {
        const char* what;
        RouteScript script;
        int32_t status;
    };
    const Case cases[] = {
        {"at the limit", RouteScript::answer(200, std::string(100'000, 'x')), 200},
        {"one byte over, length announced", RouteScript::answer(200, std::string(100'001, 'x')), -1},
        {"over, in pieces without a length", RouteScript::answer(200, std::string(300'000, 'x')).inChunks(),
         -1},
        {"an error page over the limit", RouteScript::answer(500, std::string(200'000, 'x')), -1},
        {"at the limit, in pieces", RouteScript::answer(200, std::string(100'000, 'y')).inChunks(), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world().clearScripts();
        world().script("getPlayer", c.script);
        const size_t before = reports().size();
        Answers answers;
        newAsker()->requestWithCallbackOnMe(false, "getPlayer", answers.callback(), std::nullopt, false);
        ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 1; }));
        EXPECT_EQ(answers.got[0].responseCode, c.status);
        if (c.status == 200) {
            EXPECT_EQ(answers.got[0].text->size(), 100'000u);
            EXPECT_EQ(reports().size(), before);
            continue;
        }
        EXPECT_EQ(answers.got[0].text, std::nullopt);
        EXPECT_EQ(answers.got[0].failure, "the answer is larger than 100000 bytes");
        ASSERT_EQ(reports().size(), before + 1);
        EXPECT_EQ(reports().back().message,
                  "ANSWER TOO LARGE <getPlayer>: the answer is larger than 100000 bytes");
    }
}
