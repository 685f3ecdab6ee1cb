/*
 * Pins the text that tells a banned player when the ban is over, from its end in UTC milliseconds
 * and the local offset in minutes.
 */
#include "account/BannedScreen.h"

#include <gtest/gtest.h>

namespace {

TEST(BannedScreenTime, LocalHourAfterTheBanEnds) {
    struct Case {
        int64_t until;
        int offsetMinutes;
        const char* want;
    };
    const Case cases[] = {
        {1'767'225'600'000, 0, "Banned until: 2026-01-01 01"},      // 2026-01-01 00:00 UTC
        {1'767'225'600'000 - 1, 0, "Banned until: 2026-01-01 00"},  // 23:59:59.999 the day before
        {1'767'225'600'000, 60, "Banned until: 2026-01-01 02"},     // UTC+1
        {1'767'225'600'000, -120, "Banned until: 2025-12-31 23"},   // UTC-2
        {1'767'225'600'000 + 22 * 3'600'000, 90, "Banned until: 2026-01-02 00"},
        {0, 0, "Banned until: 1970-01-01 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        // 22:00 plus 90 minutes is 23:30 local, so the next full hour is 00 on 2 January.
        EXPECT_EQ(BannedScreen::banTimeText(c.until, c.offsetMinutes), c.want);
    }
}

}  // namespace
