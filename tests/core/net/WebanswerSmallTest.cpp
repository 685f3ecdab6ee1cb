/*
 * Checks how a small web answer is judged by its status, how a bad one turns into an exception,
 * and how its text becomes JSON. The typed variant runs through the same status table and throws
 * the same exception type, here with null content. Answers are built by hand from route, text and
 * status, so no server takes part.
 */
#include "core/net/WebanswerSmall.h"

#include <gtest/gtest.h>

#include <map>

#include "core/net/TypedWebanswerSmall.h"

namespace {

// A record without bytes, enough to satisfy the binary interface so that the typed answer can be
// instantiated.
struct Nothing final : IBinarySerializable {
    void readFromBinary(BinaryReader&) override {}
    void writeToBinary(BinaryWriter&) const override {}
};

}  // namespace

TEST(WebanswerSmall, AsExpectedByStatusAndAcceptedList) {
    using Codes = std::optional<std::vector<int32_t>>;
    struct Case {
        int32_t status;
        Codes accepted;
        bool want;
    };
    // 200 passes even when the list names only 429, so the list adds codes and does not replace
    // 200. An empty list acts like none: 404 still fails.
    const Case cases[] = {
        {200, std::nullopt, true},
        {200, Codes{{429}}, true},
        {438, Codes{{438}}, true},
        {438, std::nullopt, false},
        {-1, std::nullopt, false},
        {-1, Codes{{-1}}, true},
        {404, Codes{std::vector<int32_t>{}}, false},
        {429, Codes{{430, 429}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " accepted " << (c.accepted ? c.accepted->size() : 0));
        WebanswerSmall a("r", "x", c.status);
        a.setAcceptableResponseCodes(c.accepted);
        EXPECT_EQ(a.asExpected(), c.want);
        TypedWebanswerSmall<Nothing> t("r", nullptr, c.status);
        t.setAcceptableResponseCodes(c.accepted);
        EXPECT_EQ(t.asExpected(), c.want);
    }
}

TEST(WebanswerSmall, AssertGivesTheAnswerOrThrowsWithRouteStatusAndText) {
    WebanswerSmall ok("open/getConfig", "{}", 200);
    // Comparing addresses shows that the same object comes back, not a copy.
    EXPECT_EQ(&ok.assert_(), &ok);

    // The space after the status stays when the text is absent or empty, hence the trailing blank
    // in "getPlayer -1 ".
    const struct {
        WebanswerSmall answer;
        const char* message;
    } cases[] = {
        {WebanswerSmall("v1/equipItem", "server broke", 500), "v1/equipItem 500 server broke"},
        {WebanswerSmall("getPlayer", std::nullopt, -1), "getPlayer -1 "},
        {WebanswerSmall("getPlayer", "", 404), "getPlayer 404 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.answer.assert_();
            ADD_FAILURE() << "no exception";
        } catch (const WebanswerSmall::ExceptionNot200& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(WebanswerSmall, TypedAnswerWithoutContentAssertsWithRouteAndStatus) {
    TypedWebanswerSmall<Nothing> t("v1/getMiniMapTiles", nullptr, 404);
    EXPECT_EQ(t.content, nullptr);
    EXPECT_EQ(t.responseCode, 404);
    try {
        t.assert_();
        ADD_FAILURE() << "no exception";
    } catch (const WebanswerSmall::ExceptionNot200& e) {
        // Unlike the untyped answer, the message ends at the status, without a trailing space.
        EXPECT_STREQ(e.what(), "v1/getMiniMapTiles 404");
    }
}

TEST(WebanswerSmall, ParseGivesAnyJsonValue) {
    EXPECT_TRUE(WebanswerSmall("r", "null", 200).parse().is_null());
    EXPECT_EQ(WebanswerSmall("r", "[]", 200).parse(), nlohmann::json::array());
    EXPECT_EQ(WebanswerSmall("r", "\"text\"", 200).parse(), "text");
    EXPECT_EQ(WebanswerSmall("r", "12.5", 200).parse(), 12.5);
    using Map = std::map<std::string, int>;
    EXPECT_EQ(WebanswerSmall("r", "{\"Item1\":5}", 200).parse<Map>().at("Item1"), 5);
}

TEST(WebanswerSmall, ParseOfAbsentOrMalformedTextThrowsTheReadersError) {
    // Absent text fails in the parser just like malformed text; the status -1 does not turn it
    // into ExceptionNot200.
    EXPECT_THROW(WebanswerSmall("r", std::nullopt, -1).parse(), nlohmann::json::parse_error);
    EXPECT_THROW(WebanswerSmall("r", "{\"Item1\": [1,", 200).parse(), nlohmann::json::parse_error);
    EXPECT_THROW(WebanswerSmall("r", "\"text\"", 200).parse<int>(), nlohmann::json::type_error);
}

TEST(WebanswerSmall, ParseWithAReaderOfItsOwn) {
    // The library reads a pair from a two-element array, so an object with Item1 and Item2 needs
    // this reader.
    auto readPair = [](const nlohmann::json& j) {
        return std::pair(j.at("Item1").get<int>(), j.at("Item2").get<std::string>());
    };
    auto p = WebanswerSmall("r", R"({"Item1": 3, "Item2": "x"})", 200)
                 .parse<std::pair<int, std::string>>(readPair);
    EXPECT_EQ(p, std::pair(3, std::string("x")));
}
