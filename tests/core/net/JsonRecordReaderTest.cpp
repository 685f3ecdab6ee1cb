/*
 * Checks the short text form of a JSON value used in reports: small values appear in full, while
 * long or deeply nested ones are shortened without breaking a character.
 */
#include "core/net/JsonRecordReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

TEST(JsonReportText, SmallValuesAsDumpedLargeOrDeepOnesCutWithoutWalkingThem) {
    constexpr size_t MAX = 64;
    const json small = json::parse(R"({"b":[1,2.5,"x\n"],"a":null,"c":{"d":true}})");
    // The dump has 43 bytes, below the limit of 64, so nothing may be cut.
    EXPECT_EQ(jsonread::reportText(small, MAX), small.dump());

    struct Case {
        const char* name;
        json value;
        std::string want;  // the whole text, or its start when it is cut ("..." at the end)
        bool cut;
    };
    const Case cases[] = {
        {"100,000 levels", json::parse(std::string(100'000, '[') + std::string(100'000, ']')),
         std::string(jsonread::REPORT_DEPTH, '[') + "[...]" + std::string(jsonread::REPORT_DEPTH, ']'),
         false},
        {"a long text", json(std::string(10'000, 'q')), "\"qqqq", true},
        {"a wide list", json(std::vector<int>(10'000, 7)), "[7,7,7", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = jsonread::reportText(c.value, MAX);
        // The limit covers the text itself; the three dots of a cut come on top, so 67 bytes at
        // most.
        EXPECT_LE(text.size(), MAX + 3) << text;
        if (!c.cut) {
            EXPECT_EQ(text, c.want);
            continue;
        }
        EXPECT_EQ(text.substr(0, c.want.size()), c.want);
        EXPECT_EQ(text.substr(text.size() - 3), "...");
    }
}

TEST(JsonReportText, ACutNeverSplitsACharacter) {
    std::string accents;
    // Each é takes two bytes, so shifting the start by lead puts the limit sometimes between two
    // characters and sometimes inside one.
    for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
    for (size_t lead = 0; lead < 4; ++lead) {
        for (size_t max = 4; max < 12; ++max) {
            SCOPED_TRACE(testing::Message() << lead << " " << max);
            const std::string text = jsonread::reportText(json(std::string(lead, 'a') + accents), max);
            // dump throws on a string that is not valid UTF-8, which makes it the test for a split
            // character.
            EXPECT_NO_THROW(json(text).dump()) << "not UTF-8: " << text;
        }
    }
}

}  // namespace
