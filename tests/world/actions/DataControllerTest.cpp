/*
 * Runs a bare controller against a scripted world server to pin down which answers DataController
 * hands to its subclass and which it drops. The fixture's "probe" route looks up a status and a
 * delay by request number, so a test scripts its numbers with answerWith, posts them, waits with
 * waitForProbes for the total of answers so far, and then reads the applied numbers and the
 * counters. The script map is shared with the route handler and is accessed under its mutex. The
 * last test sends a building upgrade instead and compares my city before and after the answer.
 */
#include "world/actions/DataController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

#include "core/geometry/Utils.h"
#include "world/actions/ActionFixture.h"

namespace {

// A controller whose answers are {"n": request number}; it keeps the numbers it applied.
class ProbeController final : public DataController {
public:
    explicit ProbeController(bool newestOnly) : DataController(newestOnly) {}
    void post(int n) { managedPostRequest(Utils::encodeSingle(n), "probe"); }
    void handleRelevantResponse(const nlohmann::json& res) override {
        // Since at throws when the answer is null or has no n, such an answer adds no number.
        applied.push_back(res.at("n").get<int>());
    }
    std::vector<int> applied;
};

class DataControllerTest : public ActionFixture {
protected:
    struct Scripted {
        int delayMs = 0;
        int status = 200;
    };

    void SetUp() override {
        ActionFixture::SetUp();
        // "probe" {"Item1": n} answers {"n": n} with the status and after the delay given for n.
        servers->worldServer().handle("probe", [this](const testserver::RecordedRequest& r) {
            const int n = nlohmann::json::parse(r.body).at("Item1").get<int>();
            Scripted s;
            {
                // Held only for the lookup and the copy: sleeping under the lock would let one
                // slow answer hold up the others and answerWith. A number without an entry keeps
                // the defaults, status 200 without delay.
                std::lock_guard lock(scriptMutex);
                if (auto it = script.find(n); it != script.end()) s = it->second;
            }
            // Late answers on purpose: the order in which answers come back is what is tested.
            std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMs));
            return testserver::Reply{s.status, nlohmann::json{{"n", n}}.dump()};
        });
    }

    ProbeController* probe(bool newestOnly) {
        return eng->createObject("probe")->addComponent<ProbeController>(newestOnly);
    }
    void answerWith(int n, Scripted s) {
        std::lock_guard lock(scriptMutex);
        script[n] = s;
    }
    // Every posted request has been answered and its callback has run.
    void waitForProbes(size_t n) { ASSERT_TRUE(waitForAnswers("probe", n)); }

    std::mutex scriptMutex;
    std::map<int, Scripted> script;
};

TEST(DataControllerRoute, EncodesEverythingButUnreservedBytesAndSlashes) {
    struct Case {
        const char* route;
        const char* encoded;
    };
    // Encoding works byte by byte with upper-case hex digits, so the two UTF-8 bytes C3 A4 become
    // %C3%A4. A trailing space is kept as %20, not trimmed.
    const Case cases[] = {
        {"upgradeBuilding", "upgradeBuilding"}, {"finishResearch ", "finishResearch%20"},
        {"v1/equipItem", "v1/equipItem"},       {"a-b.c_d~e", "a-b.c_d~e"},
        {"x?y#z&%", "x%3Fy%23z%26%25"},         {"\xC3\xA4", "%C3%A4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        EXPECT_EQ(DataController::encodeRoute(c.route), c.encoded);
    }
}

TEST_F(DataControllerTest, RelevanceByModeAndArrivalOrder) {
    struct Case {
        const char* name;
        bool newestOnly;
        std::vector<int> delays;  // by request number; answers arrive in the order of the delays
        std::vector<int> applied;
        // In order mode this ends at the highest applied request number: 2 after 1 and 2, and 0
        // after request 0 alone. In both newest-only cases it stays 0.
        int receivedAnswerCounter;
    };
    // In the first case request 2 is answered after 50 ms and applied; 0 and 1 follow at 300 and
    // 450 ms and are dropped. In the second, request 0 is dropped although it arrives first,
    // because 1 has already been posted. In the third, 1 is applied, 0 is then older than the last
    // applied one, and 2 still counts. Neighbouring answers are at least 150 ms apart, which keeps
    // their order stable.
    const Case cases[] = {
        {"newest only, arriving 2, 0, 1", true, {300, 450, 50}, {2}, 0},
        {"newest only, the first arrives while the second is pending", true, {50, 400}, {1}, 0},
        {"in order, arriving 1, 0, 2", false, {300, 50, 550}, {1, 2}, 2},
        {"in order, a single first answer", false, {0}, {0}, 0},
    };
    size_t posted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeController* p = probe(c.newestOnly);
        {
            std::lock_guard lock(scriptMutex);
            script.clear();
        }
        for (size_t n = 0; n < c.delays.size(); ++n) answerWith(static_cast<int>(n), {c.delays[n], 200});
        for (size_t n = 0; n < c.delays.size(); ++n) p->post(static_cast<int>(n));
        // The server counts answers across all cases, so the wait needs a running total: 3, 5, 8,
        // then 9.
        posted += c.delays.size();
        waitForProbes(posted);
        EXPECT_EQ(p->applied, c.applied);
        EXPECT_EQ(p->getSentRequestCounter(), static_cast<int>(c.delays.size()));
        EXPECT_EQ(p->getReceivedAnswerCounter(), c.receivedAnswerCounter);
    }
}

TEST_F(DataControllerTest, StatusesAndTheRefusalRefetch) {
    ProbeController* p = probe(false);
    // 438 is applied like 200.
    answerWith(0, {0, 438});
    p->post(0);
    waitForProbes(1);
    EXPECT_EQ(p->applied, std::vector<int>{0});

    // Round computation: nothing applied, no counter moves, no refetch and no warning.
    answerWith(1, {0, 430});
    p->post(1);
    waitForProbes(2);
    EXPECT_EQ(p->applied, std::vector<int>{0});
    // Applying request 0 leaves the counter at 0 too, so 0 here means that the 430 did not advance
    // it.
    EXPECT_EQ(p->getReceivedAnswerCounter(), 0);
    EXPECT_EQ(servers->worldServer().requestCount("getPlayer"), 0u);
    EXPECT_EQ(warningText(), "");

    // A final refusal of the still relevant request: no counter moves, my record is fetched again and
    // the player is warned.
    answerWith(2, {0, 500});
    p->post(2);
    waitForProbes(3);
    EXPECT_EQ(p->applied, std::vector<int>{0});
    EXPECT_EQ(p->getReceivedAnswerCounter(), 0);
    ASSERT_TRUE(waitForAnswers("getPlayer", 1));
    EXPECT_EQ(bodies("getPlayer"), (std::vector<nlohmann::json>{{{"Item1", MY_ID}}}));
    EXPECT_EQ(warningText(), DataController::REFUSED_WARNING_KEY);

    // A refusal that a newer request has overtaken is left to that request's answer.
    ProbeController* newest = probe(true);
    // Request 4 is answered at once and applied, and the 500 for request 3 comes about 300 ms
    // later. The wait for 5 counts the three earlier probes as well, and getPlayer stays at the
    // one fetch from before.
    answerWith(3, {300, 500});
    answerWith(4, {0, 200});
    newest->post(3);
    newest->post(4);
    waitForProbes(5);
    EXPECT_EQ(newest->applied, std::vector<int>{4});
    EXPECT_EQ(servers->worldServer().requestCount("getPlayer"), 1u);
}

TEST_F(DataControllerTest, BrokenAnswersAreDroppedWithAReportAndChangeNothing) {
    ProbeController* p = probe(false);
    struct Case {
        const char* name;
        testserver::RouteScript script;
    };
    const Case cases[] = {
        {"null", testserver::RouteScript::answer(200, "null")},
        {"truncated", testserver::RouteScript::truncated(4)},
        {"not JSON", testserver::RouteScript::malformed()},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so that a report from an earlier case cannot satisfy the
        // check.
        const size_t reportsBefore = reports().size();
        // The script covers a single answer; after it the route handler replies again, which the
        // last post relies on.
        servers->worldServer().script("probe", testserver::RouteScript(c.script).count(1));
        p->post(static_cast<int>(n + 5));
        waitForProbes(++n);
        EXPECT_TRUE(p->applied.empty());
        EXPECT_EQ(p->getReceivedAnswerCounter(), 0);
        EXPECT_GT(reports().size(), reportsBefore);
    }
    // A later good answer still applies: the broken ones left the counter alone.
    p->post(9);
    waitForProbes(++n);
    EXPECT_EQ(p->applied, std::vector<int>{9});
}

TEST_F(DataControllerTest, AnAnswerAboutACityThatIsNotMineChangesNothing) {
    // The storages and the empty building list differ from my city's, so applying them would show
    // in the checks below.
    nlohmann::json foreign = {{"updateTimestamp", eng->nowMs()},
                              {"newGlobalResourceStorages", {1, 1, 1, 1, 1, 1}},
                              {"cityId", 999},
                              {"newLocalResourceStorages", {1, 1, 1}},
                              {"buildings", nlohmann::json::array()},
                              {"buildingInUpgrade", nlohmann::json::array()},
                              {"pass", {{"Item1", 1}}}};
    servers->worldServer().script("upgradeBuilding",
                                  testserver::RouteScript::answer(200, foreign.dump()).count(1));
    const size_t reportsBefore = reports().size();
    buildings->requestBuildingUpgrade(CAPITAL, BuildingType::LUMBERJACK, 2);
    // The copies are taken after the request, so whatever it changes locally at once is already in
    // them and only a change made by the answer can fail the comparison.
    const auto queued = capital().buildingInUpgrade;
    const auto local = capital().cityResources.local_resource_storages;
    const auto global = me().playerResources.global_resource_storage;
    ASSERT_TRUE(waitForAnswers("upgradeBuilding", 1));
    EXPECT_EQ(capital().buildingInUpgrade, queued);
    EXPECT_EQ(capital().cityResources.local_resource_storages, local);
    EXPECT_EQ(me().playerResources.global_resource_storage, global);
    EXPECT_EQ(capital().buildings.size(), 11u);
    EXPECT_GT(reports().size(), reportsBefore);
}

}  // namespace
