/*
 * Checks the account record and the manager that holds it. The record tests parse JSON alone. The
 * fetch tests set an issued token, ask the local main server for the record and watch the change
 * event, the callback and the record kept. The last test puts a record in directly to check when
 * paid time ends.
 */
#include "account/GlobalMeManager.h"

#include <gtest/gtest.h>

#include "AccountFixture.h"
#include "core/net/NetworkManager.h"
#include "platform/FakeCrashReporter.h"

namespace {

using GlobalMe = GlobalMeManager::GlobalMe;

TEST(GlobalMeRecord, ReadsEveryField) {
    // The times 5, 6 and 7 differ so that swapped fields would show, and the blocked player id
    // 9'000'000'000 does not fit in 32 bits.
    const auto j = nlohmann::json::parse(R"({"username": "Kira", "profilePic": 4, "diamonds": 250,
        "passwordFlag": true, "googleFlag": false, "appleFlag": true, "premiumUntil": 1767225601000,
        "goldenPassUntil": 5, "registeredAt": 6, "bannedUntil": 7, "banReason": "<b>spam</b>",
        "inviteAmount": 2, "storeRatingDone": true, "subscribedNewServer": 2, "maxConcurrentServers": 3,
        "campaignProgress": [3, 1, 0], "ownedCivs": [0, 4], "onlyBuyableOnce": ["starter"],
        "boughtGemPacks": ["gems_500"], "openInvoices": ["a", "b"], "blockedPlayers": [9000000000]})");
    auto me = GlobalMe::fromJson(j);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->username, "Kira");
    EXPECT_EQ(me->profilePic, 4);
    EXPECT_EQ(me->diamonds, 250);
    EXPECT_TRUE(me->passwordFlag);
    EXPECT_FALSE(me->googleFlag);
    EXPECT_TRUE(me->appleFlag);
    EXPECT_EQ(me->premiumUntil, 1'767'225'601'000);
    EXPECT_EQ(me->goldenPassUntil, 5);
    EXPECT_EQ(me->registeredAt, 6);
    EXPECT_EQ(me->bannedUntil, 7);
    // The markup comes through as sent; reading the record does not strip it.
    EXPECT_EQ(me->banReason, "<b>spam</b>");
    EXPECT_EQ(me->inviteAmount, 2);
    EXPECT_TRUE(me->storeRatingDone);
    EXPECT_EQ(me->subscribedNewServer, ServerRegion::ASIA);
    EXPECT_EQ(me->maxConcurrentServers, 3);
    EXPECT_EQ(me->campaignProgress, (std::vector<int32_t>{3, 1, 0}));
    EXPECT_EQ(me->ownedCivs, (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(me->onlyBuyableOnce, (std::vector<std::string>{"starter"}));
    EXPECT_EQ(me->boughtGemPacks, (std::vector<std::string>{"gems_500"}));
    EXPECT_EQ(me->openInvoices, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(me->blockedPlayers, (std::vector<int64_t>{9'000'000'000}));
}

TEST(GlobalMeRecord, RejectsMalformed) {
    // Campaign progress must be there with at least one entry. The later texts carry a valid
    // entry, so it is the other field, or the list around the record, that fails them.
    const char* bad[] = {
        R"({"campaignProgress": []})",
        R"({"username": "x"})",
        R"({"campaignProgress": [0], "diamonds": "many"})",
        R"({"campaignProgress": [0], "openInvoices": "a"})",
        R"({"campaignProgress": [0], "bannedUntil": 1.5})",
        R"([{"campaignProgress": [0]}])",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(GlobalMe::fromJson(nlohmann::json::parse(text), &error));
        EXPECT_FALSE(error.empty());
    }
}

class GlobalMeManagerTest : public AccountFixture {};

TEST_F(GlobalMeManagerTest, RefetchReplacesRecordRaisesChangeThenRunsCallback) {
    const int64_t id = accounts->addAccount("Kira");
    // A chosen amount, so the check below can only pass with the server's record.
    accounts->patchRecord(id, {{"diamonds", 77}});
    net->setMainServerAuth(tokenFor(id));

    std::vector<std::string> order;
    auto sub = GlobalMeManager::onGlobalMeChange.subscribe([&] { order.push_back("change"); });
    bool done = false;
    globalMe->refetchGlobalMe([&] {
        order.push_back("callback");
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_TRUE(globalMe->globalMe);
    EXPECT_EQ(globalMe->globalMe->username, "Kira");
    EXPECT_EQ(globalMe->globalMe->diamonds, 77);
    // The change event comes first, so the callback may count on the listeners having run.
    EXPECT_EQ(order, (std::vector<std::string>{"change", "callback"}));
    EXPECT_TRUE(doubles->doubles().crashReporter.keys().count("oberserver-ping"));
}

TEST_F(GlobalMeManagerTest, FailedOrMalformedAnswerKeepsRecordAndSkipsCallback) {
    const int64_t id = accounts->addAccount("Kira");
    net->setMainServerAuth(tokenFor(id));
    bool first = false;
    // One good fetch comes first, so that there is a record the failed answers could wrongly
    // replace.
    globalMe->refetchGlobalMe([&] { first = true; });
    ASSERT_TRUE(pumpUntil([&] { return first; }));

    int changes = 0;
    auto sub = GlobalMeManager::onGlobalMeChange.subscribe([&] { ++changes; });
    // A server error, an unreadable body, and an answer that is valid JSON but holds text where
    // the campaign list belongs.
    for (auto script : {testserver::RouteScript::answer(500, "down"), testserver::RouteScript::malformed(),
                        testserver::RouteScript::answer(200, R"({"campaignProgress": "none"})")}) {
        servers->mainServer().script("getUserInformation", script.count(1));
        // Taken before the request, since earlier fetches are counted too; asked + 1 is then the
        // answer to this one.
        const size_t asked = servers->mainServer().requestCount("getUserInformation");
        bool called = false;
        globalMe->refetchGlobalMe([&] { called = true; });
        // The callback is expected not to run, so the wait has to be on the server's answer
        // instead.
        ASSERT_TRUE(waitForAnswers(servers->mainServer(), "getUserInformation", asked + 1));
        EXPECT_FALSE(called);
        EXPECT_EQ(changes, 0);
        ASSERT_TRUE(globalMe->globalMe);
        EXPECT_EQ(globalMe->globalMe->username, "Kira");
    }
}

TEST_F(GlobalMeManagerTest, PremiumAndSeasonPassEndAtTheirMillisecond) {
    GlobalMe me;
    // Reading from JSON refuses a record without campaign progress, so the one built by hand gets
    // an entry as well.
    me.campaignProgress = {0};
    const int64_t now = eng->nowMs();
    struct Case {
        int64_t until;
        bool active;
    };
    // The end is exclusive: with until equal to now the status is already gone, with now + 1 it
    // still holds.
    for (const Case c : {Case{now - 1, false}, Case{now, false}, Case{now + 1, true}}) {
        SCOPED_TRACE(c.until - now);
        me.premiumUntil = c.until;
        me.goldenPassUntil = c.until;
        globalMe->setGlobalMe(me);
        EXPECT_EQ(globalMe->myPremiumStatus(), c.active);
        EXPECT_EQ(globalMe->myGoldenPassStatus(), c.active);
    }
}

}  // namespace
