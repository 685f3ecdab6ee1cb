/*
 * Drives the chunk activity loader through its window tests, requests, answers and activity file.
 * Most tests run on one thread: the recorder only stores what the loader queues, so a test sets
 * the order itself, as checkLoadWindow, runTasks for the file and the request, answer, then
 * runTasks again to store the result. Each test has its own folder, and a second loader on the
 * same folder stands for a restart. Arguments of the loader are round indices, while request
 * bodies, answers and file lines carry round numbers, one higher here. The last test swaps the
 * recorder for a real worker thread.
 */
#include "map/replay/ChunkActivityLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/ChunkWorker.h"
#include "core/net/WebanswerSmall.h"
#include "map/replay/DiplomacySnapshot.h"
#include "map/replay/ReportLog.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/MilitaryUnit.h"
#include "world/rules/ConfigManager.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Covers the tiles with x 30..39 and y 40..49, so the hexes used below, such as 31-41, lie inside
// it.
constexpr Int2D CHUNK{3, 4};
// The tick count the loader is told for each round; a line read from an answer or the file with
// fewer ticks is refused.
constexpr int32_t TICKS = 3;

// Records what the loader asks of the world; tasks and answers run when the test says so.
class Recorder final : public ChunkActivityLoader::Outside {
public:
    using Callback = std::function<void(const WebanswerSmall&)>;

    // Only stores the task, so a test can look at the loader between marking rounds and loading
    // them. The chunk is ignored because each recorder serves loaders of one chunk.
    void queueChunkTask(Int2D, std::function<void()> task) override {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
    }
    void requestChunkActivity(std::string body, Callback callback) override {
        std::lock_guard lock(mutex);
        bodies.push_back(std::move(body));
        callbacks.push_back(std::move(callback));
    }
    // Checked inside the call, so a tick change without the forced jump fails whichever test
    // caused it.
    void requestTickChange(Int2D, bool forceJump) override {
        EXPECT_TRUE(forceJump);
        ++tickChanges;
    }
    void reportChunkLoaded() override { ++coverReports; }
    void startWritingFullVision(int32_t) override {}
    void addFullVision(int32_t roundIndex, int32_t tick, Int2D center, int32_t rings) override {
        std::lock_guard lock(mutex);
        vision.emplace_back(roundIndex, tick, center, rings);
    }
    void finishWritingFullVision(int32_t) override {}

    // Runs the queued tasks, also those they queue.
    void runTasks() {
        // Takes one task per pass, from the front, so tasks run in the order they were queued. The
        // lock is released before the task runs: a task may queue another or send a request, and
        // both lock this same non-recursive mutex, which would deadlock.
        while (true) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (tasks.empty()) return;
                task = std::move(tasks.front());
                tasks.erase(tasks.begin());
            }
            task();
        }
    }
    // Answers the oldest open request.
    void answer(std::optional<std::string> text, int32_t code = 200) {
        // The callback is taken out under the lock and called after it is released, since it may
        // queue a task. With no open request the assertion only leaves this method; the test goes
        // on with a recorded failure. A missing text with code 500 plays a failed request.
        Callback callback;
        {
            std::lock_guard lock(mutex);
            ASSERT_FALSE(callbacks.empty());
            callback = std::move(callbacks.front());
            callbacks.erase(callbacks.begin());
        }
        callback(WebanswerSmall("getChunkActivity", std::move(text), code));
    }
    size_t taskCount() {
        std::lock_guard lock(mutex);
        return tasks.size();
    }

    // Guards the vectors below. The tests read bodies and vision without it, which holds only
    // because tasks and callbacks run on the test's own thread here.
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;
    std::vector<std::string> bodies;
    std::vector<Callback> callbacks;
    std::vector<std::tuple<int32_t, int32_t, Int2D, int32_t>> vision;
    std::atomic<int> tickChanges{0}, coverReports{0};
};

// One round in the wire form: a unit of player 7 walking along row 41 and a claim per tick.
json wedge(int32_t ticks = TICKS, int64_t unitId = 70'001) {
    // Builds the three parallel lists with one element per tick. For t = 0, 1, 2 the unit and the
    // claim stand on 31-41, 32-41 and 33-41, so a test can tell from the tile which tick it was
    // given.
    json entities = json::array(), actions = json::array(), claims = json::array();
    for (int32_t t = 0; t < ticks; ++t) {
        const std::string hex = std::to_string(31 + t) + "-41";
        // The outer braces are the tick's list and the inner ones its single entity, so one entity
        // per tick is pushed as an array of one object.
        entities.push_back({{{"$type", "MU"}, {"i", unitId}, {"p", hex}, {"t", 3}, {"o", 7}, {"l", 1}}});
        actions.push_back(json::array());
        claims.push_back({{{"Item1", hex}, {"Item2", 7}}});
    }
    return {{"entityticks", entities}, {"actionticks", actions}, {"claimedbyticks", claims}};
}

// Takes the round number, not the index: answerLine(2, w) is the line for round index 1. The key
// 3-4 has to match CHUNK. No line feed is added, so the callers join lines themselves.
std::string answerLine(int32_t round, const json& w) {
    return json{{"Item1", "3-4"}, {"Item2", {{"Item1", round}, {"Item2", w}}}}.dump();
}

// Converts the wire form directly, for tests that put a record into memory without a request.
std::unique_ptr<ActivityRound> record(int32_t ticks = TICKS) {
    return std::make_unique<ActivityRound>(
        ActivityRound::ActivityRoundWedge::fromJson(wedge(ticks), jsonread::Path{}).toActivityRound(CHUNK));
}

class ChunkActivityLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name keeps tests apart when they run at the same time in separate processes.
        // Whatever an aborted run left is removed first, because an old activity file would be
        // picked up by the next loader and change its requests.
        folder = fs::temp_directory_path() /
                 ("chunk_activity_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Rounds 1..7 of three ticks each: round index = round - 1.
    std::unique_ptr<ChunkActivityLoader> makeLoader() {
        std::vector<ChunkActivityLoader::KnownRound> rounds;
        for (int32_t r = 1; r <= 7; ++r) rounds.push_back({r, TICKS});
        // The loader keeps the recorder that outside holds at this moment, so a case that needs
        // fresh counts must replace outside before calling makeLoader.
        return std::make_unique<ChunkActivityLoader>(nullptr, CHUNK, folder.string(), rounds, outside);
    }
    // Has to equal the name the loader builds for CHUNK, as tests both plant a file here and look
    // for the one the loader wrote.
    std::string filePath() const { return (folder / "Chunk_3-4_Activity").string(); }
    std::string fileText() const {
        // Binary mode keeps line feeds as they are on every platform, since the text is compared
        // exactly. A missing file reads as an empty string.
        std::ifstream in(filePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void writeFile(const std::string& text) const { std::ofstream(filePath(), std::ios::binary) << text; }
    // Takes round numbers, both ends included: body(1, 4) asks for the indices 0..3.
    static std::string body(int32_t first, int32_t last) {
        return ChunkActivityLoader::requestBody(CHUNK, first, last);
    }

    fs::path folder;
    std::shared_ptr<Recorder> outside = std::make_shared<Recorder>();
    // Lives as long as the test, so its texts add up over the cases of one test. A case that needs
    // only its own reports compares with the count before it or opens a log of its own.
    ReportLog reports;
};

// The window is the shown index plus and minus 3, cut to 0..6: index 0 gives 0..3, which is rounds
// 1..4, and index 6 gives 3..6, rounds 4..7. A round missing only at distance 3 starts no request.
// Once one within distance 2 is missing, a single span runs from the first to the last missing
// round, so in the last case rounds 3 and 5 are asked for again although they are loaded.
TEST_F(ChunkActivityLoaderTest, WindowRequestsTheMissingRoundsAroundTheShownOne) {
    struct Case {
        const char* name;
        std::vector<int32_t> loaded;  // round indices known empty before
        int32_t current;
        std::vector<std::string> want;  // request bodies
    };
    const Case cases[] = {
        {"clipped at the start", {}, 0, {body(1, 4)}},
        {"clipped at the end", {}, 6, {body(4, 7)}},
        {"current - 2 .. + 2 loaded, + 3 missing", {1, 2, 3, 4, 5}, 3, {}},
        {"current - 2 missing: every missing round of +-3", {2, 4}, 3, {body(1, 7)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outside = std::make_shared<Recorder>();
        auto loader = makeLoader();
        // A null record marks the round as known empty, which the window test counts as loaded.
        for (int32_t r : c.loaded) loader->addActivityToRAM(r, nullptr);
        loader->checkLoadWindow(c.current, 0);
        // The decision falls inside checkLoadWindow, so with nothing to load not even a task is
        // queued.
        EXPECT_EQ(outside->taskCount(), c.want.empty() ? 0u : 1u);
        outside->runTasks();
        EXPECT_EQ(outside->bodies, c.want);
    }
    // The other expectations are built with the loader's own requestBody; this literal pins the
    // wire form itself.
    EXPECT_EQ(body(1, 4), R"({"Item1":"3-4","Item2":1,"Item3":4})");
}

TEST_F(ChunkActivityLoaderTest, RoundsUnderWayAreNotMarkedAgain) {
    auto loader = makeLoader();
    loader->checkLoadWindow(6, 0);  // marks 3..6; its task has not run
    loader->checkLoadWindow(6, 0);  // the same position: not tested again
    // The window is 0..6 here, but 3..6 are already marked by the first call, so this task asks
    // for rounds 1..3 only and the two requests don't overlap.
    loader->checkLoadWindow(3, 1);  // 1 and 2 are missing: marks 0..2 only
    outside->runTasks();
    EXPECT_EQ(outside->bodies, (std::vector<std::string>{body(4, 7), body(1, 3)}));
    // The tick differs from the call before; with the same position the window test would be
    // skipped and the check below would prove nothing.
    loader->checkLoadWindow(3, 2);  // everything near is under way
    EXPECT_EQ(outside->taskCount(), 0u);
}

TEST_F(ChunkActivityLoaderTest, EmptyAnswerMarksEveryRoundEmptyAndWritesTheirLines) {
    auto loader = makeLoader();
    loader->checkLoadWindow(0, 0);
    outside->runTasks();
    // The span decides what an empty answer means: the four requested rounds hold nothing. The
    // next runTasks stores that.
    outside->answer("");
    outside->runTasks();
    for (int32_t r = 0; r <= 3; ++r) EXPECT_TRUE(loader->isKnownEmpty(r)) << r;
    EXPECT_FALSE(loader->isLoaded(4));
    // A known empty round is a line with its number and no Item2. Writing it is what spares the
    // request after a restart.
    EXPECT_EQ(fileText(), "{\"Item1\":1}\n{\"Item1\":2}\n{\"Item1\":3}\n{\"Item1\":4}\n");
    // Four rounds were stored, yet one tick change is asked for.
    EXPECT_EQ(outside->tickChanges, 1);  // the shown round
    // Written whole: nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The part after the last line feed must not count as another line: it would be an empty line
// without a round number. Rounds 1 and 3 have a line in the first case, so the indices 0 and 2 get
// records and 1 and 3 become known empty.
TEST_F(ChunkActivityLoaderTest, AnAnswerEndingInALineFeedReadsAsItsLines) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int32_t> withRecord;  // round indices; the rest of 0..3 become known empty
    };
    const Case cases[] = {
        {"two lines, each ending in a line feed",
         answerLine(1, wedge()) + "\n" + answerLine(3, wedge()) + "\n",
         {0, 2}},
        {"one empty line ending in a line feed", "\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outside = std::make_shared<Recorder>();
        // The file of the case before would give the new loader its rounds, and no request would
        // be left to answer.
        fs::remove(filePath());
        const size_t reportsBefore = reports.texts().size();
        auto loader = makeLoader();
        loader->checkLoadWindow(0, 0);
        outside->runTasks();
        outside->answer(c.text);
        outside->runTasks();
        EXPECT_EQ(reports.texts().size(), reportsBefore);
        for (int32_t r = 0; r <= 3; ++r) {
            const bool record = std::count(c.withRecord.begin(), c.withRecord.end(), r) > 0;
            EXPECT_EQ(loader->getActivity(r) != nullptr, record) << r;
            EXPECT_EQ(loader->isKnownEmpty(r), !record) << r;
        }
        EXPECT_EQ(outside->tickChanges, 1);  // the shown round
        // Every round of the span has its line in the rewritten file.
        const std::string text = fileText();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    }
}

// A round that gets a record between the request and its answer keeps it. The answer holds rounds
// 2 and 3, and round 3 (index 2) is already there, so only round 2 gains a record and the other
// five become known empty.
TEST_F(ChunkActivityLoaderTest, PartialAnswerKeepsRoundsLoadedMeanwhile) {
    auto loader = makeLoader();
    loader->checkLoadWindow(3, 0);  // 0..6
    outside->runTasks();
    loader->addActivityToRAM(2, record());  // loaded meanwhile (round 3)
    const ActivityRound* meanwhile = loader->getActivity(2);
    // Round 3 comes with unit 5 instead of 70001, so the keys checked below show which of the two
    // records survived.
    outside->answer(answerLine(2, wedge()) + "\n" + answerLine(3, wedge(TICKS, 5)));
    outside->runTasks();
    EXPECT_NE(loader->getActivity(1), nullptr);
    // The same pointer, not just equal content: a record already handed out by getActivity stays
    // in place.
    EXPECT_EQ(loader->getActivity(2), meanwhile);
    EXPECT_EQ(loader->getActivity(2)->entityticks[0].keys(), std::vector<int64_t>{70'001});
    for (int32_t r : {0, 3, 4, 5, 6}) EXPECT_TRUE(loader->isKnownEmpty(r)) << r;
    const std::string text = fileText();
    // Finding the text at position 0 makes this a test of the beginning. The file isn't a copy of
    // the answer: the list of entities per tick is written as an object keyed by entity id.
    EXPECT_EQ(
        text.rfind("{\"Item1\":1}\n{\"Item1\":2,\"Item2\":{\"entityticks\":[{\"70001\":{\"$type\":\"MU\"", 0),
        0u);
    EXPECT_EQ(text.find("\"Item1\":3"), std::string::npos);  // no new line for the round loaded meanwhile
    EXPECT_EQ(outside->tickChanges, 1);                      // the shown round became known empty
}

TEST_F(ChunkActivityLoaderTest, FileLinesAreReadWhenTheirRoundIsNeeded) {
    {
        auto loader = makeLoader();
        loader->checkLoadWindow(0, 0);
        outside->runTasks();
        outside->answer(answerLine(1, wedge()));
        outside->runTasks();
    }
    // A fresh recorder starts with no bodies, so an empty list afterwards means the second loader
    // sent nothing.
    outside = std::make_shared<Recorder>();
    auto loader = makeLoader();  // as after a restart
    // Opening the file doesn't load its rounds; a line becomes a record in the task that the
    // window test queues.
    EXPECT_FALSE(loader->isLoaded(0));
    loader->checkLoadWindow(0, 0);
    outside->runTasks();
    EXPECT_TRUE(outside->bodies.empty());
    ASSERT_NE(loader->getActivity(0), nullptr);
    EXPECT_EQ(loader->getActivity(0)->tickCount(), std::optional<size_t>(TICKS));
    EXPECT_TRUE(loader->isKnownEmpty(3));
    EXPECT_EQ(outside->tickChanges, 1);
    // A new round further on requests only itself.
    loader->checkLoadWindow(5, 0);
    outside->runTasks();
    // The window of index 5 is 2..6. The indices 2 and 3 are known empty from the file, which
    // leaves 4..6, rounds 5..7.
    EXPECT_EQ(outside->bodies, std::vector<std::string>{body(5, 7)});
}

// The round number of every line is tested when the loader is made, so the report and the deletion
// are there before any task runs. One bad line costs the whole file: round 1 has a good line in
// both cases and is still requested again.
TEST_F(ChunkActivityLoaderTest, DamagedFileIsDroppedAndDeleted) {
    struct Case {
        const char* name;
        std::string text;
        std::string report;
    };
    const Case cases[] = {
        {"unknown round", "{\"Item1\":1}\n{\"Item1\":99}\n", "DISK ACTIVITY OUT OR RANGE"},
        {"no round number", "{\"Item1\":1}\ngarbage\n", "DISK ACTIVITY LINE CORRUPTED: garbage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outside = std::make_shared<Recorder>();
        ReportLog log;
        writeFile(c.text);
        auto loader = makeLoader();
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.report});
        EXPECT_FALSE(fs::exists(filePath()));
        loader->checkLoadWindow(0, 0);
        outside->runTasks();
        EXPECT_EQ(outside->bodies, std::vector<std::string>{body(1, 4)});
    }
}

// The round number of the first line is readable, so the file survives the making of the loader;
// the fault shows only when the round is needed. The same task then requests it. Rounds 1, 3 and 4
// are missing, so the span is 1..4 and takes in round 2, which the file already gave as empty.
TEST_F(ChunkActivityLoaderTest, UnreadableLineIsRequestedInTheSameStep) {
    writeFile("{\"Item1\":1,\"Item2\":{\"entityticks\":[{}]}}\n{\"Item1\":2}\n");  // one tick of three
    auto loader = makeLoader();
    loader->checkLoadWindow(0, 0);
    outside->runTasks();
    EXPECT_TRUE(loader->isKnownEmpty(1));
    EXPECT_EQ(outside->bodies, std::vector<std::string>{body(1, 4)});
    EXPECT_TRUE(reports.has("DISK ACTIVITY LINE UNREADABLE: "));
}

// Blanks around the number are accepted. A negative number is returned like any other, so a result
// still has to be tested against the known rounds before it is used.
TEST(ChunkActivityLoaderFormat, RoundOfFileLine) {
    struct Case {
        const char* line;
        std::optional<int32_t> want;
    };
    const Case cases[] = {
        {"{\"Item1\":5}", 5},
        {"{\"Item1\":12,\"Item2\":{\"entityticks\":[]}}", 12},
        {"{\"Item1\": 3 }", 3},
        {"{\"Item1\":-4}", -4},
        {"{\"Item1\":x}", std::nullopt},
        {"garbage", std::nullopt},
        {"", std::nullopt},
        {"{\"Item1\":}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ChunkActivityLoader::roundOfFileLine(c.line), c.want);
    }
    // A null record gives the short form, the same line an empty round has in the file.
    EXPECT_EQ(ChunkActivityLoader::fileLine(5, nullptr), "{\"Item1\":5}");
}

// Round 99 doesn't exist and round 6 does, but neither was requested. Such a line is dropped on
// its own, in the order of the answer, and the rest still counts: round 2 gets its record and
// round 1, without a line, becomes known empty.
TEST_F(ChunkActivityLoaderTest, AnswerLinesOutsideTheSpanAreSkippedWithAReport) {
    auto loader = makeLoader();
    loader->checkLoadWindow(0, 0);  // rounds 1..4
    outside->runTasks();
    outside->answer(answerLine(99, wedge()) + "\n" + answerLine(6, wedge()) + "\n" + answerLine(2, wedge()));
    outside->runTasks();
    EXPECT_EQ(reports.texts(),
              (std::vector<std::string>{
                  "getChunkActivity: skipped the line of round 99, outside the requested rounds",
                  "getChunkActivity: skipped the line of round 6, outside the requested rounds"}));
    EXPECT_FALSE(loader->isLoaded(5));
    EXPECT_NE(loader->getActivity(1), nullptr);
    EXPECT_TRUE(loader->isKnownEmpty(0));
}

// One bad line fails the whole answer, even when the line before it is good. The cover still has
// to be told, as no second answer will come for these rounds.
TEST_F(ChunkActivityLoaderTest, FailingAnswerWritesNothingAndStillLiftsTheCover) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The cut at 40 characters falls after the round number and inside the key that follows, so
    // the line names its round but isn't complete JSON.
    const Case cases[] = {
        {"fewer ticks than its round", answerLine(1, wedge()) + "\n" + answerLine(2, wedge(TICKS - 1))},
        {"entity twice",
         answerLine(2, json{{"entityticks", {wedge()["entityticks"][0][0], wedge()["entityticks"][0][0]}},
                            {"actionticks", json::array()},
                            {"claimedbyticks", json::array()}})},
        {"cut body", answerLine(1, wedge()).substr(0, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outside = std::make_shared<Recorder>();
        fs::remove(filePath());
        auto loader = makeLoader();
        loader->checkLoadWindow(0, 0);
        outside->runTasks();
        outside->answer(c.text);
        outside->runTasks();
        EXPECT_FALSE(loader->isLoaded(1));
        // Index 2 is round 3, which has no line in these answers. After a failure that gap must
        // not be taken for an empty round.
        EXPECT_FALSE(loader->isKnownEmpty(2));
        EXPECT_FALSE(fs::exists(filePath()));
        EXPECT_EQ(outside->coverReports, 1);
        EXPECT_EQ(outside->tickChanges, 0);
        // The rounds stay under way: not requested again while the loader lives.
        loader->checkLoadWindow(1, 0);
        // The window of index 1 is 0..4. The indices 0..3 are still marked, and 4 is at distance
        // 3, which starts no request by itself.
        EXPECT_EQ(outside->taskCount(), 0u);
    }
}

// Without a text nothing is stored and the round isn't marked empty either, yet the cover gets its
// one report.
TEST_F(ChunkActivityLoaderTest, FailedRequestCountsAsLoadedForTheCover) {
    auto loader = makeLoader();
    loader->checkLoadWindow(0, 0);
    outside->runTasks();
    outside->answer(std::nullopt, 500);
    outside->runTasks();
    EXPECT_EQ(outside->coverReports, 1);
    EXPECT_FALSE(loader->isLoaded(0));
}

// The span is in indices, and onNewActivityDataReceived takes the last one before the first: 9, 5
// is reported as 5..9. A span that is partly inside is refused whole, so 5 and 6 don't become
// empty from the empty text.
TEST_F(ChunkActivityLoaderTest, ASpanOutsideTheRoundsIsReportedAndCountsAsLoadedForTheCover) {
    auto loader = makeLoader();  // round indices 0..6
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string report;
    };
    const Case cases[] = {
        {"an answer past the last round", [&] { loader->onNewActivityDataReceived("", 9, 5); },
         "getChunkActivity: span 5..9 outside the rounds"},
        {"an answer before the first round", [&] { loader->onNewActivityDataReceived("", 2, -1); },
         "getChunkActivity: span -1..2 outside the rounds"},
        {"a load past the last round", [&] { loader->loadActivityData(6, 7); },
         "loadActivityData: span 6..7 outside the rounds"},
    };
    // All cases share one recorder, so the count has to rise by exactly one with each call.
    int covered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        outside->runTasks();
        EXPECT_TRUE(reports.has(c.report));
        EXPECT_EQ(outside->coverReports, ++covered);
    }
    EXPECT_TRUE(outside->bodies.empty());
    for (int32_t r = 0; r < 7; ++r) EXPECT_FALSE(loader->isLoaded(r)) << r;
    EXPECT_FALSE(fs::exists(filePath()));
}

TEST_F(ChunkActivityLoaderTest, QueriesAtTheShownTick) {
    auto loader = makeLoader();
    loader->addActivityToRAM(2, record());
    // These are globals that the queries without a round argument read. They are set back at the
    // end, because later tests in the process start from 0.
    MapView::currentRoundIndex = 2;
    MapView::currentTick = 1;
    EXPECT_EQ(loader->getTileOwner(Int2D{32, 41}), 7);
    // The unit claimed this tile in tick 0. Claims are looked up in the shown tick alone and don't
    // carry over; -10 is the answer for no owner as well as for no record.
    EXPECT_EQ(loader->getTileOwner(Int2D{31, 41}), -10);  // no claim in this tick
    EXPECT_NE(loader->getEntityByID<MilitaryUnit>(70'001), nullptr);
    EXPECT_EQ(loader->getEntityByID<MilitaryUnit>(5), nullptr);
    EXPECT_EQ(loader->getEntityByID<City>(70'001), nullptr);  // another kind: reported, no exception
    EXPECT_TRUE(reports.has("getEntityByID: entity 70001 is of another kind"));
    EXPECT_EQ(loader->getAllEntitiesAt<MilitaryUnit>(2, 1, Int2D{32, 41})->size(), 1u);
    EXPECT_TRUE(loader->getAllEntitiesAt<CivilUnit>(2, 1, Int2D{32, 41})->empty());
    // No value means the round has no record, while the empty list above means it has one with no
    // such entity on the tile.
    EXPECT_FALSE(loader->getAllEntitiesAt<MilitaryUnit>(1, 1, Int2D{32, 41}).has_value());
    MapView::currentRoundIndex = 1;
    EXPECT_EQ(loader->getTileOwner(Int2D{32, 41}), -10);  // no record
    MapView::currentRoundIndex = 0;
    MapView::currentTick = 0;
}

// Index 2 is round 3. Own player 7 counts, and so does ally 8, who joined in round 1. Ally 9
// joined in round 3 itself and doesn't yet count, and player 10 isn't in the snapshot. The entries
// come from addActivityToRAM directly, without a task.
TEST_F(ChunkActivityLoaderTest, FullVisionFollowsThePublishedDiplomacy) {
    // The rules and the diplomacy are shared by the whole process; both are put back at the end so
    // that later tests don't see the values set here.
    const auto savedRules = ConfigManager::snapshot();
    ConfigManager::editTables([](ConfigManager::Tables& rules) {
        // The table is indexed by entity type, so it is sized to include the highest type used as
        // the bound, with every level given the range 2.
        rules.unitConfigs.assign(static_cast<size_t>(PlayerEntityType::PIRATEBASELAND) + 1, {});
        for (auto& series : rules.unitConfigs) {
            series.levels.resize(3);
            for (auto& level : series.levels) level.visionrange = 2;
        }
        rules.cityFieldVisionRange = 1;
    });
    auto diplomacy = std::make_shared<DiplomacySnapshot>();
    diplomacy->players[7] = {DiplomacyStatus::MINE, 1};
    diplomacy->players[8] = {DiplomacyStatus::ALLY, 1};  // joined before round 3
    diplomacy->players[9] = {DiplomacyStatus::ALLY, 3};  // joined in round 3
    diplomacy->myClanJoinedInGlobalRound = 1;
    DiplomacySnapshot::publish(diplomacy);

    json w = {{"entityticks",
               {{{{"$type", "MU"}, {"i", 1}, {"p", "31-41"}, {"t", 3}, {"o", 7}},
                 {{"$type", "MU"}, {"i", 2}, {"p", "32-41"}, {"t", 3}, {"o", 8}},
                 {{"$type", "MU"}, {"i", 3}, {"p", "33-41"}, {"t", 3}, {"o", 9}},
                 {{"$type", "MU"}, {"i", 4}, {"p", "34-41"}, {"t", 3}, {"o", 10}},
                 {{"$type", "C"}, {"i", 5}, {"p", "35-41"}, {"t", 17}, {"o", 7}, {"cF", {"36-41"}}}}}},
              {"actionticks", json::array({json::array()})},
              {"claimedbyticks", json::array({json::array()})}};
    auto loader = makeLoader();
    loader->addActivityToRAM(2,
                             std::make_unique<ActivityRound>(
                                 ActivityRound::ActivityRoundWedge::fromJson(w, {}).toActivityRound(CHUNK)));
    using V = std::tuple<int32_t, int32_t, Int2D, int32_t>;
    // The city yields two entries: its own tile with the unit table's range 2 and its field 36-41
    // with the city field range 1.
    EXPECT_EQ(
        outside->vision,
        (std::vector<V>{{2, 0, {31, 41}, 2}, {2, 0, {32, 41}, 2}, {2, 0, {35, 41}, 2}, {2, 0, {36, 41}, 1}}));
    DiplomacySnapshot::publish(nullptr);
    ConfigManager::editTables([&](ConfigManager::Tables& rules) { rules = *savedRules; });
}

// The worker stores and converts while the main thread tests the window and reads the records.
TEST_F(ChunkActivityLoaderTest, ThreadedWorkerPublishesRecordsToTheMainThread) {
    class WorkerOutside final : public ChunkActivityLoader::Outside {
    public:
        // An exception in a task ends up in this handler, which turns it into a test failure.
        ChunkWorker worker{[](const std::exception&) { ADD_FAILURE(); }};
        std::mutex mutex;
        // Filled on the worker and emptied by the main thread, so it is touched only under the
        // mutex.
        std::vector<std::function<void()>> mainThread;

        void queueChunkTask(Int2D chunk, std::function<void()> task) override {
            worker.queue(chunk, std::move(task));
        }
        void requestChunkActivity(std::string body,
                                  std::function<void(const WebanswerSmall&)> callback) override {
            // Answers the even rounds only, so both outcomes occur: a request for 1..4 brings
            // lines for 2 and 4, and 1 and 3 become known empty.
            const json b = json::parse(body);
            std::string text;
            for (int32_t round = b["Item2"]; round <= b["Item3"].get<int32_t>(); ++round)
                if (round % 2 == 0) text += (text.empty() ? "" : "\n") + answerLine(round, wedge());
            std::lock_guard lock(mutex);
            // The callback isn't run here on the worker but left for the next frame, so answers
            // arrive on the main thread.
            mainThread.push_back(
                [callback, text] { callback(WebanswerSmall("getChunkActivity", text, 200)); });
        }
        void requestTickChange(Int2D, bool) override {}
        void reportChunkLoaded() override {}
        void startWritingFullVision(int32_t) override {}
        void addFullVision(int32_t, int32_t, Int2D, int32_t) override {}
        void finishWritingFullVision(int32_t) override {}
    };
    auto threaded = std::make_shared<WorkerOutside>();
    std::vector<ChunkActivityLoader::KnownRound> rounds;
    for (int32_t r = 1; r <= 40; ++r) rounds.push_back({r, TICKS});
    auto loader = std::make_unique<ChunkActivityLoader>(nullptr, CHUNK, folder.string(), rounds, threaded);
    threaded->worker.start();
    // The main thread walks the timeline, runs the answer callbacks and reads what is stored; then it
    // waits (real time, bounded) for the worker to finish the rest.
    size_t seen = 0;
    auto frame = [&] {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(threaded->mutex);
            // Swapping under the lock and calling afterwards keeps the worker from waiting on the
            // callbacks, which queue new work for it.
            due.swap(threaded->mainThread);
        }
        for (auto& f : due) f();
        // Counted anew in each frame, so it is the number of rounds settled now and not a sum over
        // frames.
        seen = 0;
        for (int32_t r = 0; r < 40; ++r) {
            if (const ActivityRound* a = loader->getActivity(r)) {
                // Tick 2 puts the unit on x = 31 + 2 = 33, so a record seen before it was complete
                // would fail here.
                EXPECT_EQ(a->entityticks.at(2).at(70'001)->p, (Int2D{33, 41}));
                ++seen;
            } else if (loader->isKnownEmpty(r)) {
                ++seen;
            }
        }
        // A short pause per frame: the worker runs between frames.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    // Ten steps per round make every position differ from the one before, so the window is tested
    // in each frame while the worker is storing.
    for (int32_t step = 0; step < 40 * 10; ++step) {
        loader->checkLoadWindow(step / 10, step % 10);
        frame();
    }
    // The walk may end before the last answers are stored. The limit turns a stuck worker into a
    // failed count instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen < 40 && std::chrono::steady_clock::now() < deadline) frame();
    threaded->worker.stop();
    EXPECT_EQ(seen, 40u);
    // Index 1 is round 2, which was answered with a line; index 0 is round 1, which was not.
    EXPECT_NE(loader->getActivity(1), nullptr);
    EXPECT_TRUE(loader->isKnownEmpty(0));
}

}  // namespace
