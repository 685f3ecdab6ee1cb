/*
 * Checks the text form "x-y" of Int2D, its use as a JSON value and as a JSON key, and its
 * arithmetic and hash. The JSON forms rest on the text form, so the parsing table also fixes which
 * values and keys can be read. Parsing reports bad text with an empty optional, whereas the JSON
 * serializer throws.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/geometry/Int2D.h"
#include "core/geometry/JsonKey.h"

TEST(Int2DText, ReadsAndRejects) {
    struct Case {
        const char* text;
        std::optional<Int2D> want;
    };
    // The dash is both separator and sign. At the start of a component it is a sign, after a
    // number it separates: "3--5" reads as 3, separator, -5. So "-12" is one negative number with
    // no second part, and "12---7" fails because "--7" is not a number. Values outside 32 bits are
    // rejected, not wrapped.
    const Case cases[] = {
        {"12-7", Int2D{12, 7}},
        {"0-0", Int2D{0, 0}},
        {"12-7-9", Int2D{12, 7}},  // parts after the second are ignored
        {"12-7-", Int2D{12, 7}},
        {"12-7--x", Int2D{12, 7}},
        {"+4-+2", Int2D{4, 2}},
        // A sign on either component, as negative coordinates are written.
        {"-3-5", Int2D{-3, 5}},
        {"3--5", Int2D{3, -5}},
        {"-3--5", Int2D{-3, -5}},
        {"2147483647--2147483648", Int2D{INT32_MAX, INT32_MIN}},
        {"12", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12-", std::nullopt},
        {"-12", std::nullopt},
        {"a-b", std::nullopt},
        {"12-x", std::nullopt},
        {"12-7x", std::nullopt},
        {"12---7", std::nullopt},
        {"1.5-2", std::nullopt},
        {" 12-7", std::nullopt},
        {"12-7 ", std::nullopt},
        {"2147483648-0", std::nullopt},
        {"0--2147483649", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Int2D::tryParse(c.text), c.want);
    }
}

TEST(Int2DText, WritesWhatItReads) {
    // The mixed signs and both 32-bit limits are the cases where a dash or an overflow could spoil
    // the round trip.
    const Int2D values[] = {{12, 7}, {0, 0}, {-3, 5}, {3, -5}, {-3, -5}, {INT32_MIN, INT32_MAX}};
    for (Int2D v : values) {
        SCOPED_TRACE(v.toString());
        EXPECT_EQ(Int2D::tryParse(v.toText()), v);
    }
    EXPECT_EQ(Int2D(12, 7).toText(), "12-7");
    EXPECT_EQ(Int2D(-3, 5).toText(), "-3-5");
    // toString is a display form for messages; toText is the one that tryParse reads back.
    EXPECT_EQ(Int2D(12, 7).toString(), "[ X: 12 - Y: 7 ]");
}

TEST(Int2DJson, ValueForm) {
    EXPECT_EQ(nlohmann::json(Int2D{12, 7}), nlohmann::json("12-7"));
    EXPECT_EQ(nlohmann::json::parse(R"("12-7")").get<Int2D>(), Int2D(12, 7));

    struct Case {
        const char* json;
        std::optional<Int2D> want;
    };
    const Case cases[] = {
        {R"("12-7")", Int2D{12, 7}},        {R"("12")", std::nullopt}, {R"(12)", std::nullopt},
        {R"({"x":1,"y":2})", std::nullopt}, {R"(null)", std::nullopt}, {R"(["1-2"])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto j = nlohmann::json::parse(c.json);
        std::optional<Int2D> got;
        // fromJson never throws for these inputs, not even for numbers, objects or null, so
        // callers can test the result instead of catching.
        EXPECT_NO_THROW(got = Int2D::fromJson(j));
        EXPECT_EQ(got, c.want);
        // Through the serializer a bad text fails the whole read with the library's own error.
        if (!c.want) {
            EXPECT_THROW(j.get<Int2D>(), nlohmann::json::exception);
        }
    }
}

TEST(Int2DJson, DictionaryKeys) {
    std::map<Int2D, int> byHex{{{0, 0}, 1}, {{3, 10}, 2}};
    nlohmann::json j = keyedToJson(byHex);
    EXPECT_EQ(j, nlohmann::json::parse(R"({"0-0":1,"3-10":2})"));

    std::map<Int2D, int> back;
    keyedFromJson(j, back);
    EXPECT_EQ(back, byHex);

    std::map<Int2D, int> untouched{{{9, 9}, 9}};
    // The key "12" has no second component, and the next input is an array where an object is
    // required.
    EXPECT_THROW(keyedFromJson(nlohmann::json::parse(R"({"12":1})"), untouched), nlohmann::json::exception);
    EXPECT_THROW(keyedFromJson(nlohmann::json::parse(R"([1])"), untouched), nlohmann::json::exception);
    EXPECT_EQ(untouched.size(), 1u);  // a failed read leaves the target as it was
}

TEST(Int2DArithmetic, OperatorsWrapAndDivideTowardZero) {
    struct Case {
        Int2D got, want;
    };
    // Results wrap at 32 bits: INT32_MAX + 1 becomes INT32_MIN, and INT32_MAX * 2 becomes -2.
    // Division by 0 gives 0 and INT32_MIN / -1 stays INT32_MIN, two cases that are undefined for
    // plain C++ integers.
    const Case cases[] = {
        {Int2D(7, -3) / 2, {3, -1}},
        {Int2D(-5, 3) / 10, {0, 0}},
        {Int2D(5, -5) / 0, {0, 0}},
        {Int2D(INT32_MIN, 4) / -1, {INT32_MIN, -4}},
        {Int2D(1, 2) + Int2D(3, -4), {4, -2}},
        {Int2D(1, 2) - Int2D(3, -4), {-2, 6}},
        {Int2D(3, -2) * 4, {12, -8}},
        {Int2D(INT32_MAX, INT32_MIN) + Int2D(1, -1), {INT32_MIN, INT32_MAX}},
        {Int2D(INT32_MAX, 2) * 2, {-2, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.got.toString();
    EXPECT_NE(Int2D(1, 2), Int2D(2, 1));
}

TEST(Int2DArithmetic, HashSpreadsAMap) {
    std::hash<Int2D> h;
    EXPECT_EQ(h({12, 7}), h(Int2D(12, 7)));
    std::unordered_set<size_t> seen;
    // Covers 250000 pairs, negative ones included, and demands a different hash for each. A simple
    // x ^ y would fail here, and also for the swapped pair below.
    for (int32_t x = -50; x < 450; ++x)
        for (int32_t y = -50; y < 450; ++y) seen.insert(h({x, y}));
    EXPECT_EQ(seen.size(), 500u * 500u);
    EXPECT_NE(h({1, 2}), h({2, 1}));
}
