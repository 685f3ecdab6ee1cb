/*
 * Fixes the exact text that Utils produces for durations, shortened numbers, ages and lists, along
 * with the rounding rules beneath them. The tables concentrate on the values where a unit, a
 * rounding direction or a wording changes. Ages and lists take their words from a replaceable text
 * source, which a fixture installs before each of its tests and removes afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/geometry/Utils.h"
#include "engine/Engine.h"

TEST(UtilsFormat, FormatTime) {
    struct Case {
        int64_t ms;
        const char* want;
    };
    // At most the largest unit and the one directly below it are shown, and a zero second unit is
    // left out: 3'601'000 ms is 1h 0m 1s and prints "1h". Negative durations count as zero.
    const Case cases[] = {
        {0, "0s"},
        {999, "0s"},
        {-5000, "0s"},
        {1000, "1s"},
        {59'999, "59s"},
        {60'000, "1m"},
        {61'000, "1m 1s"},
        {3'600'000, "1h"},
        {3'601'000, "1h"},  // never a third unit
        {3'660'000, "1h 1m"},
        {86'400'000, "1d"},
        {86'460'000, "1d"},  // 1 day and 1 minute: minutes are dropped
        {90'061'000, "1d 1h"},
        {(2 * 86'400 + 5 * 3'600) * 1000LL, "2d 5h"},
        {400LL * 86'400'000, "400d"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::formatTime(c.ms), c.want) << c.ms;
}

TEST(UtilsFormat, RoundValue) {
    struct Case {
        float num;
        bool ceil;
        const char* want;
    };
    // Below 10'000 the result is a whole number, from there on it has a unit and at most one
    // decimal. The unit is chosen before rounding: 999'960 becomes 999.96 thousand, then "1000k"
    // and not "1m".
    const Case cases[] = {
        {0.4f, false, "0"},
        {-5.0f, true, "0"},
        {1.0f, true, "1"},
        {2.5f, false, "2"},  // halves to even
        {3.5f, false, "4"},
        {2.1f, true, "3"},
        {9999.5f, false, "10000"},
        {9999.4f, false, "9999"},
        {10'000.0f, false, "10k"},
        {12'340.0f, false, "12.3k"},
        {10'050.0f, true, "10.1k"},
        {999'960.0f, false, "1000k"},  // the rounding never moves to the next unit
        {1'500'000.0f, false, "1.5m"},
        {2.5e9f, false, "2.5b"},
        {3e12f, false, "3t"},
        {std::numeric_limits<float>::quiet_NaN(), false, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::roundValue(c.num, c.ceil), c.want) << c.num << " " << c.ceil;
}

TEST(UtilsFormat, Roundings) {
    struct Case {
        float number;
        int32_t digits;
        float want;
    };
    // Halves go to the even digit: 0.25 is scaled to 2.5, rounded to 2 and scaled back to 0.2.
    const Case toDigits[] = {
        {0.25f, 1, 0.2f}, {0.75f, 1, 0.8f}, {-0.25f, 1, -0.2f},
        {2.5f, 0, 2.0f},  {3.5f, 0, 4.0f},  {1.2345f, 2, 1.23f},
    };
    for (const auto& c : toDigits) EXPECT_EQ(Utils::roundToDigits(c.number, c.digits), c.want) << c.number;
    // Up means towards positive infinity, so -1.05 is scaled to -10.5, goes to -10 and ends as
    // -1.0.
    const Case upToDigits[] = {{10.05f, 1, 10.1f}, {1.01f, 1, 1.1f}, {-1.05f, 1, -1.0f}, {2.0f, 1, 2.0f}};
    for (const auto& c : upToDigits)
        EXPECT_EQ(Utils::roundUpToDigits(c.number, c.digits), c.want) << c.number;

    struct NumberCase {
        double number;
        int32_t places;
        bool up;
        double want;
    };
    // places counts leading digits: 12'342 with 3 is handled in hundreds, as 123.42, which goes up
    // to 124 or down to 123. 12'450 is 124.5 and goes to the even 124.
    const NumberCase numbers[] = {
        {12'342, 3, true, 12'400},  {12'342, 3, false, 12'300}, {12'350, 3, false, 12'400},
        {12'450, 3, false, 12'400}, {999, 1, true, 1000},       {1.5, 1, false, 0},
        {0.0, 1, true, 0},
    };
    for (const auto& c : numbers)
        EXPECT_DOUBLE_EQ(Utils::roundNumber(c.number, c.places, c.up), c.want) << c.number;

    EXPECT_EQ(Utils::roundHalfEven(-2.5), -2.0);
    EXPECT_EQ(Utils::roundHalfEven(-3.5), -4.0);
    // The largest double below one half: adding 0.5 and taking the floor would give 1, because the
    // sum itself rounds to 1.
    EXPECT_EQ(Utils::roundHalfEven(0.49999999999999994), 0.0);
}

class UtilsTexts : public testing::Test {
protected:
    void SetUp() override {
        // An unknown key comes back in angle brackets, so an unexpected lookup shows in the
        // output, and "und" proves that the joining word is looked up.
        Utils::setTextSource([](std::string_view key) -> std::string {
            if (key == "today") return "today";
            if (key == "daysago") return "{0} days ago";
            if (key == "yearsago") return "{0} years ago";
            if (key == "and") return "und";
            return "<" + std::string(key) + ">";
        });
    }
    // The source is shared by all of Utils and would otherwise stay installed for later tests.
    void TearDown() override { Utils::setTextSource(nullptr); }
};

TEST_F(UtilsTexts, DaysAgo) {
    engine::Engine e;
    // The engine is not stepped, so its clock stands still and the cases exactly on a day boundary
    // are stable.
    const int64_t now = Utils::Now();
    const int64_t day = 86'400'000;
    struct Case {
        int64_t at;
        const char* want;
    };
    // Days are rounded down, not towards zero: 1 ms in the future is already -1 day and not
    // "today". Years are whole blocks of 365 days, so 800 days give 2.
    const Case cases[] = {
        {now, "today"},
        {now - day / 2, "today"},
        {now - day, "1 days ago"},
        {now - 364 * day, "364 days ago"},
        {now - 365 * day, "1 years ago"},
        {now - 800 * day, "2 years ago"},
        {now + 1, "-1 days ago"},  // a future time
        {now + 3 * day, "-3 days ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::getDaysAgo(c.at), c.want) << (now - c.at);
}

TEST_F(UtilsTexts, PrintList) {
    using L = std::vector<std::string>;
    EXPECT_EQ(Utils::printList(L{}), "");
    EXPECT_EQ(Utils::printList(L{"a"}), "a");
    // The comma stays before the joining word even with two entries.
    EXPECT_EQ(Utils::printList(L{"a", "b"}), "a, und b");
    EXPECT_EQ(Utils::printList(L{"a", "b", "c"}), "a, b, und c");
    EXPECT_EQ(Utils::printList(L{"a", "b", "c", "d"}), "a, b, c, und d");
    EXPECT_EQ(Utils::printList(std::vector<int>{1, 2}), "1, und 2");
    EXPECT_EQ(Utils::printList(std::vector<Int2D>{{1, 2}}), "[ X: 1 - Y: 2 ]");
}

TEST(UtilsFormat, BuildString) {
    const char* missing = nullptr;
    std::optional<int> none;
    // A separator follows every value, the last one included.
    EXPECT_EQ(Utils::buildString(3, "x"), "3; x; ");
    EXPECT_EQ(Utils::buildString(missing, none, std::optional<int>(4)), "null; null; 4; ");
    EXPECT_EQ(Utils::buildString(), "");
    EXPECT_EQ(Utils::buildString(std::string("Offset to Server Clock:"), int64_t{-5}),
              "Offset to Server Clock:; -5; ");
}
