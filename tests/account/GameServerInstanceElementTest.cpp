/*
 * Checks how a world of the server list judges whether it can be joined, reads its round times,
 * sorts against others and is read from JSON. The joining and sorting tests use a bare engine and
 * give start times relative to its now. The test of crash reports needs the full AccountFixture,
 * since it counts the messages collected there.
 */
#include "account/GameServerInstanceElement.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "AccountFixture.h"
#include "engine/Engine.h"

namespace {

using GSI = GameServerInstance;
using Status = GameServerStatus;
using Standing = RemotePlayerState;

class GameServerInstanceTest : public ::testing::Test {
protected:
    // Declared before now, whose initialiser reads the clock of this engine.
    engine::Engine eng;
    const int64_t now = eng.nowMs();

    GSI world(Status state, int64_t startedAt, int32_t freePlaces, Standing standing) const {
        GSI w;
        w.serverState = state;
        w.startedAt = startedAt;
        w.freeSpawnPlaces = freePlaces;
        w.joinStatus = standing;
        return w;
    }
};

TEST_F(GameServerInstanceTest, JoinableTable) {
    struct Case {
        const char* what;
        Status state;
        int64_t startOffset;
        int32_t freePlaces;
        Standing standing;
        bool maintenance, planned, joined, joinable;
    };
    // A world is joinable when it is neither in maintenance nor planned and either has a free
    // place or already holds the player. The starting world shows which rule wins: the player is
    // joined and five places are free, yet maintenance keeps it closed.
    const Case cases[] = {
        {"normal, free places", Status::NORMAL, -1, 5, Standing::NOTSPAWNED, false, false, false, true},
        {"startup error, free places", Status::STARTUPERROR, -1, 5, Standing::NOTSPAWNED, true, false, false,
         false},
        {"starting", Status::STARTING, -1, 5, Standing::SPAWNEDANDALIVE, true, false, true, false},
        {"full, not joined", Status::NORMAL, -1, 0, Standing::NOTSPAWNED, false, false, false, false},
        {"full, alive", Status::NORMAL, -1, 0, Standing::SPAWNEDANDALIVE, false, false, true, true},
        {"full, defeated", Status::NORMAL, -1, 0, Standing::DEFEAT, false, false, true, true},
        {"full, choosing spawn", Status::NORMAL, -1, 0, Standing::SELECTINGSPAWNPOINT, false, false, true,
         true},
        {"starts in 1 ms", Status::NORMAL, 1, 5, Standing::NOTSPAWNED, false, true, false, false},
        {"started this ms", Status::NORMAL, 0, 5, Standing::NOTSPAWNED, false, false, false, true},
        {"computing a round", Status::ROUND_CALCULATION, -1, 1, Standing::NOTSPAWNED, false, false, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The offset decides planned: a start at now + 1 is still ahead, a start at now counts as
        // begun.
        const GSI w = world(c.state, now + c.startOffset, c.freePlaces, c.standing);
        EXPECT_EQ(w.isInMaintenance(), c.maintenance);
        EXPECT_EQ(w.isPlanned(), c.planned);
        EXPECT_EQ(w.isJoined(), c.joined);
        EXPECT_EQ(w.isJoinable(), c.joinable);
    }
}

TEST_F(GameServerInstanceTest, RoundTimes) {
    using Times = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* timer;
        std::optional<Times> want;
    };
    // The fields are a number that does not show in the result, the minute, and a comma list of
    // hours whose order is kept: "0 5 23,1" gives 23:05 and then 1:05. One bad part, such as
    // minute 60, hour 24 or an empty list item, voids the whole timer.
    const Case cases[] = {
        {"0 30 8,14,20", Times{{8, 30}, {14, 30}, {20, 30}}},
        {"45 0 0", Times{{0, 0}}},
        {"0 5 23,1", Times{{23, 5}, {1, 5}}},
        {"0 30", std::nullopt},
        {"0 30 8,14 9", std::nullopt},
        {"0 60 8", std::nullopt},
        {"0 30 24", std::nullopt},
        {"0 30 8,,20", std::nullopt},
        {"0 x 8", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timer);
        GSI w;
        w.roundTimer = c.timer;
        EXPECT_EQ(w.roundTimes_utc0(), c.want);
    }
}

class GameServerInstanceReports : public AccountFixture {};

TEST_F(GameServerInstanceReports, MalformedTimerIsReportedOncePerCall) {
    GSI w;
    w.id = 7;
    w.roundTimer = "0 30";
    EXPECT_FALSE(w.roundTimes_utc0());
    EXPECT_EQ(reportsContaining("world 7: round timer does not read: '0 30'"), 1u);
    // The same text read again gives a second report; nothing is held back as a repeat.
    EXPECT_FALSE(w.roundTimes_utc0());
    EXPECT_EQ(reportsContaining("round timer"), 2u);
    w.roundTimer = "0 30 8";
    EXPECT_TRUE(w.roundTimes_utc0());
    EXPECT_EQ(reportsContaining("round timer"), 2u);
}

TEST_F(GameServerInstanceTest, SortOrder) {
    // planned first, then joined, then newest start first
    const GSI planned = world(Status::PLANNED, now + 10, 5, Standing::NOTSPAWNED);
    // Started 5 s ago, against 100 ms for otherNew: being joined must outweigh the later start.
    const GSI joinedOld = world(Status::NORMAL, now - 5'000, 5, Standing::SPAWNEDANDALIVE);
    // DEFEAT counts as joined, so this world is ordered among the joined ones by start time.
    const GSI joinedNew = world(Status::NORMAL, now - 1'000, 5, Standing::DEFEAT);
    const GSI otherNew = world(Status::NORMAL, now - 100, 5, Standing::NOTSPAWNED);
    const GSI otherOld = world(Status::NORMAL, now - 9'000, 5, Standing::NOTSPAWNED);

    struct Case {
        const char* what;
        // References, so the worlds above must outlive the table.
        const GSI& a;
        const GSI& b;
        int sign;
    };
    const Case cases[] = {
        {"planned before joined", planned, joinedNew, -1},
        {"joined after planned", joinedNew, planned, 1},
        {"joined before newer other", joinedOld, otherNew, -1},
        {"newer joined first", joinedNew, joinedOld, -1},
        {"newer other first", otherNew, otherOld, -1},
        {"equal standing and start", otherOld, otherOld, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int got = c.a.CompareTo(c.b);
        // Reduces the result to -1, 0 or 1, as the table fixes only its sign.
        EXPECT_EQ((got > 0) - (got < 0), c.sign);
    }

    std::vector<GSI> list = {otherOld, joinedOld, otherNew, planned, joinedNew};
    // A world compared with itself gives 0, so the predicate is false for equals, as std::sort
    // requires.
    std::sort(list.begin(), list.end(), [](const GSI& a, const GSI& b) { return a.CompareTo(b) < 0; });
    std::vector<int64_t> starts;
    for (const auto& w : list) starts.push_back(w.startedAt);
    // The five start times all differ, so they are enough to identify the worlds.
    EXPECT_EQ(starts, (std::vector<int64_t>{planned.startedAt, joinedNew.startedAt, joinedOld.startedAt,
                                            otherNew.startedAt, otherOld.startedAt}));
}

TEST_F(GameServerInstanceTest, ReadsRecordAndRejectsWrongKinds) {
    // Enumerations arrive as numbers, here 3 for NORMAL and 1 for EUROPE, and the unknown key
    // "extra" must not fail the read.
    const auto j = nlohmann::json::parse(R"({"id": 12, "startedAt": 1767225600000, "ip": "10.0.0.2",
        "name": "Ares", "roundTimer": "0 30 8,14,20", "round": 40, "freeSpawnPlaces": 3,
        "emergencyDataClearCounter": 2, "port": 8443, "chatPort": 8444, "serverSpeedMultiplikator": 2.5,
        "serverState": 3, "region": 1, "gameServerType": 2, "joinStatus": 3, "extra": "ignored"})");
    auto w = GSI::fromJson(j);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->id, 12);
    EXPECT_EQ(w->startedAt, 1'767'225'600'000);
    EXPECT_EQ(w->ip, "10.0.0.2");
    EXPECT_EQ(w->name, "Ares");
    EXPECT_EQ(w->round, 40);
    EXPECT_EQ(w->freeSpawnPlaces, 3);
    EXPECT_EQ(w->emergencyDataClearCounter, 2);
    EXPECT_EQ(w->port, 8443);
    EXPECT_EQ(w->chatPort, 8444);
    EXPECT_FLOAT_EQ(w->serverSpeedMultiplikator, 2.5f);
    EXPECT_EQ(w->serverState, Status::NORMAL);
    EXPECT_EQ(w->region, GSI::Region::EUROPE);
    EXPECT_EQ(w->gameServerType, GSI::GameServerType::SPEED);
    EXPECT_EQ(w->joinStatus, Standing::SELECTINGSPAWNPOINT);

    // Text for a number, a fraction for an integer and a list in place of the object are each
    // refused. The third record breaks two fields at once, so it does not show which one stopped
    // the read.
    for (const char* bad : {R"({"id": "12"})", R"({"port": 1.5})", R"({"startedAt": null, "ip": 5})", "[]"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(GSI::fromJson(nlohmann::json::parse(bad), &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
