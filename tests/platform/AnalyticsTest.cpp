/*
 * Checks two receivers of analytics events: one appends each event as a JSON line to a log file,
 * the other keeps events in memory for tests to compare. In both, setUserId is a separate call
 * from logEvent, and the file log stamps each line with the id known at that moment.
 */
#include "platform/Analytics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TempFolder.h"
#include "platform/DesktopAnalytics.h"
#include "platform/FakeAnalytics.h"

namespace platform {
namespace {

TEST(PlatformDesktopAnalytics, LogsEachEventAsOneJsonLineKeepingParameterKinds) {
    testfiles::TempFolder tmp;
    DesktopAnalytics analytics(tmp / "state");
    analytics.logEvent("equipItem", {});
    analytics.setUserId("42");
    // 1 << 40 is 1099511627776, too large for 32 bits, so a narrowed integer would show up.
    analytics.logEvent("upgradeBuilding",
                       {{"type", std::string("FARM")}, {"lvl", int64_t{1} << 40}, {"share", 0.5}});

    auto lines = testfiles::readLines(analytics.logFile());
    ASSERT_EQ(lines.size(), 2u);
    auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first["event"], "equipItem");
    // Logged before setUserId, so the later 42 is not written back into this line.
    EXPECT_EQ(first["userId"], "");
    EXPECT_EQ(first["parameters"], nlohmann::json::object());
    auto second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(second["event"], "upgradeBuilding");
    EXPECT_EQ(second["userId"], "42");
    EXPECT_TRUE(second["parameters"]["type"].is_string());
    EXPECT_TRUE(second["parameters"]["lvl"].is_number_integer());
    EXPECT_EQ(second["parameters"]["lvl"].get<int64_t>(), int64_t{1} << 40);
    EXPECT_TRUE(second["parameters"]["share"].is_number_float());
    // Readable and writable by the owner alone.
    EXPECT_EQ(testfiles::modeOf(analytics.logFile()), 0600u);
}

TEST(PlatformFakeAnalytics, RecordsEventsInOrder) {
    FakeAnalytics analytics;
    analytics.logEvent("purchase_start", {{"product_id", std::string("gems_small")}});
    analytics.setUserId("7");
    analytics.logEvent("purchase_finish_attempt", {{"attempt", int64_t{2}}});

    // Compares the whole list, so order, names and parameter kinds must all match.
    EXPECT_EQ(analytics.events(), (std::vector<FakeAnalytics::Event>{
                                      {"purchase_start", {{"product_id", std::string("gems_small")}}},
                                      {"purchase_finish_attempt", {{"attempt", int64_t{2}}}}}));
    EXPECT_EQ(analytics.userId(), "7");
}

}  // namespace
}  // namespace platform
