/*
 * Checks how crash reports are shortened, written and faked. The desktop reporter joins each
 * report with the custom keys and user id set so far and sends it as one JSON line to a log file
 * and to an error stream, so a report survives when the file cannot be written. The fake one
 * records calls, and lets a test decide when the readiness check ends and whether calls throw.
 */
#include "platform/CrashReporter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "TempFolder.h"
#include "platform/DesktopCrashReporter.h"
#include "platform/FakeCrashReporter.h"

namespace platform {
namespace {

using testfiles::modeOf;
using testfiles::readLines;
using testfiles::TempFolder;

// max counts bytes, not characters. When the limit falls inside a character the cut moves back to
// where that character starts, so the result may be shorter than max.
TEST(PlatformScrub, CutsToBytesWithoutSplittingUtf8) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t max;
        std::string want;
    };
    // In "a\xC3\xA9z" the letter takes bytes 1 and 2. A limit of 2 would split it, so only "a"
    // stays; a limit of 3 keeps it whole. Stray continuation bytes have no start to move back to,
    // so six of them with a limit of 4 give exactly 4.
    const Case cases[] = {
        {"short text kept", "hello", 10, "hello"},
        {"exact length kept", "hello", 5, "hello"},
        {"ascii cut", "hello", 3, "hel"},
        {"zero", "hello", 0, ""},
        {"two-byte letter not split", "a\xC3\xA9z", 2, "a"},
        {"two-byte letter kept whole", "a\xC3\xA9z", 3, "a\xC3\xA9"},
        {"three-byte sign not split", "a\xE2\x82\xAC", 3, "a"},
        {"four-byte sign not split", "\xF0\x9F\x98\x80!", 3, ""},
        {"four-byte sign kept whole", "\xF0\x9F\x98\x80!", 4, "\xF0\x9F\x98\x80"},
        {"stray continuation bytes cut as bytes", "\x80\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CrashReporter::scrub(c.text, c.max), c.want);
    }
}

TEST(PlatformDesktopCrashReporter, WritesOneJsonLinePerReportWithKeysAndUser) {
    TempFolder tmp;
    std::ostringstream errors;
    DesktopCrashReporter reporter(tmp / "logs/crash", errors);

    bool available = false;
    // The desktop check answers before checkReady returns, so the local variable can be read on
    // the next line.
    reporter.checkReady([&](bool a) { available = a; });
    EXPECT_TRUE(available);
    EXPECT_TRUE(reporter.ready());

    reporter.setCustomKey("Scene", "AppStartScene");
    reporter.setCustomKey("WorldId", 12);
    reporter.setCustomKey("premium", true);
    // 0.25 is exact in binary, so going from float to JSON and back cannot change it.
    reporter.setCustomKey("ping", 0.25f);
    reporter.setCustomKey("Scene", "WorldSelection");  // later value wins
    reporter.setUserId("4711");
    reporter.recordNonFatal({"std::runtime_error", "first", "MapManager.update"});
    // A message with a line break and a byte that is not UTF-8 still makes exactly one line.
    reporter.recordNonFatal({"ExceptionNot200", "line one\nline two \xFF", "NetworkManager"});

    auto lines = readLines(reporter.logFile());
    ASSERT_EQ(lines.size(), 2u);
    auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first["type"], "std::runtime_error");
    EXPECT_EQ(first["message"], "first");
    EXPECT_EQ(first["where"], "MapManager.update");
    EXPECT_EQ(first["userId"], "4711");
    EXPECT_EQ(first["keys"],
              nlohmann::json::parse(R"({"Scene":"WorldSelection","WorldId":12,"premium":true,"ping":0.25})"));
    EXPECT_TRUE(first["time"].get<std::string>().ends_with("Z"));
    auto second = nlohmann::json::parse(lines[1]);
    // "line one", the line break and "line two " make 8 + 1 + 9 = 18 characters. The comparison
    // stops just before the invalid byte, so what replaces it is left open.
    EXPECT_EQ(second["message"].get<std::string>().substr(0, 18), "line one\nline two ");

    // The same lines reach the error stream.
    std::string shown = errors.str();
    // Two reports, two line ends: the break inside the second message is escaped and does not
    // count.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2);
    EXPECT_NE(shown.find(lines[0]), std::string::npos);

    // Only the owner can read the log, even though it names the user.
    EXPECT_EQ(modeOf(reporter.logFile()), 0600u);
    // Both folders were missing and were made by the reporter, so the parent has to be closed to
    // others as well.
    EXPECT_EQ(modeOf(tmp / "logs"), 0700u);
    EXPECT_EQ(modeOf(tmp / "logs/crash"), 0700u);
}

TEST(PlatformDesktopCrashReporter, ReportStillReachesStreamWhenFileCannotBeWritten) {
    TempFolder tmp;
    testfiles::writeFile(tmp / "plain-file", "x");
    std::ostringstream errors;
    DesktopCrashReporter reporter(tmp / "plain-file/logs", errors);  // a folder cannot be made there

    reporter.recordNonFatal({"Error", "boom", "here"});

    std::string shown = errors.str();
    // The stream gets two things: a note that the log failed, and the report itself.
    EXPECT_NE(shown.find("crash report log:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"message\":\"boom\""), std::string::npos) << shown;
}

TEST(PlatformFakeCrashReporter, BecomesReadyOnlyWhenTheTestFinishesTheCheck) {
    for (bool available : {true, false}) {
        SCOPED_TRACE(available);
        FakeCrashReporter reporter;
        EXPECT_FALSE(reporter.finishCheck(true)) << "no check started yet";

        int calls = 0;
        // Starts as the opposite of the expected value, so the comparison below holds only if the
        // callback really set it.
        bool seen = !available;
        reporter.checkReady([&](bool a) {
            ++calls;
            seen = a;
        });
        EXPECT_TRUE(reporter.checkStarted());
        EXPECT_FALSE(reporter.ready());
        EXPECT_EQ(calls, 0);

        // Ending the check runs the callback and fixes ready(), which follows the outcome: a check
        // that ends with false leaves the reporter not ready.
        EXPECT_TRUE(reporter.finishCheck(available));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, available);
        EXPECT_EQ(reporter.ready(), available);
        EXPECT_FALSE(reporter.finishCheck(true)) << "a check ends once";
        EXPECT_EQ(calls, 1);
    }
}

TEST(PlatformFakeCrashReporter, RecordsCallsAndCanFailLikeTheSdk) {
    FakeCrashReporter reporter;
    reporter.recordNonFatal({"E", "m", "w"});
    reporter.setCustomKey("language", "German");
    reporter.setUserId("17");

    reporter.setThrowing(true);
    // While throwing is on, a call must fail before it records anything; the checks below still
    // find the values from before.
    EXPECT_THROW(reporter.recordNonFatal({"E", "lost", "w"}), std::runtime_error);
    EXPECT_THROW(reporter.setCustomKey("language", "English"), std::runtime_error);
    EXPECT_THROW(reporter.setUserId("18"), std::runtime_error);

    EXPECT_EQ(reporter.reports(), (std::vector<CrashReporter::Report>{{"E", "m", "w"}}));
    EXPECT_EQ(reporter.keys().at("language"), CrashReporter::KeyValue("German"));
    EXPECT_EQ(reporter.userId(), "17");
}

TEST(PlatformCrashReporterThreaded, ReportsFromManyThreadsEachMakeOneWholeLine) {
    TempFolder tmp;
    std::ostringstream errors;
    // All threads share this one reporter and its one stream, so it has to do the locking.
    DesktopCrashReporter reporter(tmp.path(), errors);
    constexpr int threads = 4, perThread = 50;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                reporter.setCustomKey("thread" + std::to_string(t), i);
                // Each thread writes 300 copies of its own letter. Mixed lines would no longer
                // parse or would have another length.
                reporter.recordNonFatal({"E", std::string(300, static_cast<char>('a' + t)), "worker"});
            }
        });
    }
    // The log is read only after all writers have ended; 4 threads with 50 reports each must give
    // 200 lines.
    for (auto& th : pool) th.join();

    auto lines = readLines(reporter.logFile());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
    for (const auto& line : lines) {
        // Parsing without exceptions lets a broken line be printed with the failure.
        auto doc = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << line;
        EXPECT_EQ(doc["message"].get<std::string>().size(), 300u);
    }
}

}  // namespace
}  // namespace platform
