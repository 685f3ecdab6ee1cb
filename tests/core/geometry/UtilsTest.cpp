#include <gtest/gtest.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "platform/FakeLinkOpener.h"
#include "platform/Platform.h"

namespace {

std::string base64Url(std::string_view bytes, bool pad) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(acc >> bits) & 63];
        }
    }
    if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63];
    while (pad && out.size() % 4 != 0) out += '=';
    return out;
}

std::string token(std::string_view payload, bool pad = false) {
    return base64Url(R"({"alg":"HS256","typ":"JWT"})", pad) + "." + base64Url(payload, pad) + ".c2lnbmF0dXJl";
}

enum class Colour { RED = 0, BLUE = 7 };

}  // namespace

class UtilsClock : public testing::Test {
protected:
    void TearDown() override {
        Utils::bindInGameRegistry({});
        Utils::setOffsetToServerClock(0);
    }
    engine::Engine e;
};

TEST_F(UtilsClock, OffsetAppliesOnlyWhileTheInGameRegistryLives) {
    const int64_t engineNow = e.nowMs();
    EXPECT_EQ(Utils::Now(), engineNow);

    Utils::setOffsetToServerClock(5000);
    EXPECT_EQ(Utils::offsetToServerClock(), 5000);
    EXPECT_EQ(Utils::Now(), engineNow);  // not in game: the offset waits

    auto [alive, flag] = engine::LifeToken::make();
    Utils::bindInGameRegistry(alive);
    EXPECT_EQ(Utils::Now(), engineNow - 5000);
    e.advanceClock(250);
    EXPECT_EQ(Utils::Now(), engineNow + 250 - 5000);

    // The registry is gone (back in the world selection): a leftover offset is ignored.
    flag->store(false);
    EXPECT_EQ(Utils::Now(), engineNow + 250);
}

TEST_F(UtilsClock, PassedHours) {
    EXPECT_NEAR(Utils::passedHours(Utils::Now() - 3'600'000), 1.0f, 1e-6f);
    EXPECT_NEAR(Utils::passedHours(Utils::Now() - 900'000), 0.25f, 1e-6f);
    EXPECT_NEAR(Utils::passedHours(Utils::Now() + 7'200'000), -2.0f, 1e-6f);
}

TEST(UtilsRegion, EveryWholeHourOffset) {
    engine::Engine e;
    using R = ServerRegion;
    for (int32_t h = -12; h <= 14; ++h) {
        R want = h == -12  ? R::ASIA
                 : h <= -3 ? R::NORTH_AMERICA
                 : h <= 5  ? R::EUROPE
                 : h <= 12 ? R::ASIA
                           : R::NORTH_AMERICA;
        e.app().timeZoneOffsetMinutes = h * 60;
        EXPECT_EQ(Utils::getMyRegion(), want) << "UTC" << h;
    }
    // Half hours are truncated towards zero.
    struct Case {
        int32_t minutes;
        R want;
    };
    const Case halves[] = {{330, R::EUROPE}, {-210, R::NORTH_AMERICA}, {-150, R::EUROPE}, {345, R::EUROPE}};
    for (const auto& c : halves) {
        e.app().timeZoneOffsetMinutes = c.minutes;
        EXPECT_EQ(Utils::getMyRegion(), c.want) << c.minutes;
    }
}

TEST(UtilsBodies, OneValueAndTuples) {
    struct Case {
        std::string got;
        const char* want;
    };
    nlohmann::json withNull = {{"a", 1}, {"b", nullptr}, {"c", {{"d", nullptr}}}};
    const Case cases[] = {
        {Utils::encodeSingle(Int2D{12, 7}), R"({"Item1":"12-7"})"},
        {Utils::encodeSingle(5), R"({"Item1":5})"},
        {Utils::encodeSingle(std::string("a \"b\"")), R"({"Item1":"a \"b\""})"},
        {Utils::encodeSingle(Colour::BLUE), R"({"Item1":7})"},
        {Utils::encodeSingle(nullptr), R"({})"},
        {Utils::encodeSingle(withNull), R"({"Item1":{"a":1,"c":{}}})"},
        {Utils::encodeTuple(3, Int2D{4, 5}, "x"), R"({"Item1":3,"Item2":"4-5","Item3":"x"})"},
        {Utils::encodeTuple(1, 2, 3, 4, 5, 6, 7, 8, 9, 10),
         R"({"Item1":1,"Item2":2,"Item3":3,"Item4":4,"Item5":5,"Item6":6,"Item7":7,"Item8":8,"Item9":9,"Item10":10})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(UtilsToken, ReadsClaims) {
    struct Case {
        const char* payload;
        bool pad;
        int64_t sub;
    };
    const Case cases[] = {
        {R"({"sub":"42","exp":1700000000})", false, 42},
        {R"({"sub":"42","exp":1700000000})", true, 42},
        {R"({"sub":42,"exp":1.7e9})", false, 42},
        {R"({"sub":"9007199254740993","exp":1})", false, 9007199254740993},  // beyond a double's precision
        {R"({"sub":"-5","exp":1})", false, -5},
        // Lengths that need one and two padding characters, and a body with "-" and "_" in base64url.
        {R"({"sub":"1","exp":2,"n":"x"})", false, 1},
        {R"({"sub":"1","exp":2,"n":"xy"})", false, 1},
        {R"({"sub":"7","exp":3,"n":"???>>>~~~"})", false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        auto claims = Utils::decodeJWT(token(c.payload, c.pad));
        ASSERT_TRUE(claims.has_value());
        EXPECT_EQ(claims->at("sub"), c.sub);
        EXPECT_TRUE(claims->at("exp").is_number());
    }
    std::string specials = base64Url(R"({"sub":"7","exp":3,"n":"???>>>~~~"})", false);
    EXPECT_NE(specials.find_first_of("-_"),
              std::string::npos);  // the case above uses both alphabets' differences
}

TEST(UtilsToken, RejectsWhatItCannotTrust) {
    const std::string header = base64Url("{}", false);
    auto withPayload = [&](std::string_view raw) { return header + "." + std::string(raw) + ".sig"; };
    struct Case {
        const char* what;
        std::string token;
    };
    const Case cases[] = {
        {"no second part", "abcdef"},
        {"empty", ""},
        {"bad characters", withPayload("e30*")},
        {"impossible length", withPayload("eyJzdWIiOjF")},
        {"not json", token("not json")},
        {"an array", token(R"([1,2])")},
        {"no sub", token(R"({"exp":1})")},
        {"no exp", token(R"({"sub":"1"})")},
        {"sub with letters", token(R"({"sub":"12a","exp":1})")},
        {"sub as a path", token(R"({"sub":"../../x","exp":1})")},
        {"sub with a blank", token(R"({"sub":" 12","exp":1})")},
        {"sub with a plus", token(R"({"sub":"+12","exp":1})")},
        {"sub empty", token(R"({"sub":"","exp":1})")},
        {"sub too large", token(R"({"sub":"9223372036854775808","exp":1})")},
        {"sub unsigned too large", token(R"({"sub":18446744073709551615,"exp":1})")},
        {"sub fraction", token(R"({"sub":1.5,"exp":1})")},
        {"sub bool", token(R"({"sub":true,"exp":1})")},
        {"exp as text", token(R"({"sub":"1","exp":"1700000000"})")},
        {"exp null", token(R"({"sub":"1","exp":null})")},
        {"bad utf-8", token("{\"sub\":\"1\",\"exp\":1,\"n\":\"\xff\"}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Utils::decodeJWT(c.token).has_value());
    }
}

TEST(UtilsToken, DamagedTokensNeverCrash) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 80);
    const std::string good = token(R"({"sub":"42","exp":1700000000})");
    for (int i = 0; i < 5000; ++i) {
        std::string t = good;
        if (i % 2) {
            t.assign(static_cast<size_t>(length(rng)), ' ');
            for (auto& ch : t) ch = static_cast<char>(byte(rng));
        } else {
            t[static_cast<size_t>(length(rng)) % t.size()] = static_cast<char>(byte(rng));
        }
        auto claims = Utils::decodeJWT(t);
        if (claims) {
            EXPECT_TRUE(claims->at("sub").is_number_integer());
        }
    }
}

TEST(UtilsScreen, ClearAndToggleChildrenFromAnIndex) {
    engine::Engine e;
    engine::GameObject* parent = e.createObject("list");
    for (int i = 0; i < 4; ++i) e.createObject("row" + std::to_string(i), parent);

    Utils::setChildrenActive(parent, 1, false);
    EXPECT_TRUE(parent->child(0)->activeSelf());
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(parent->child(i)->activeSelf());

    Utils::clearChildren(parent, 1);
    EXPECT_EQ(parent->childCount(), 4);  // destroyed at the end of the frame
    e.frame();
    ASSERT_EQ(parent->childCount(), 1);
    EXPECT_EQ(parent->child(0)->name(), "row0");

    Utils::clearChildren(parent, 0);
    e.frame();
    EXPECT_EQ(parent->childCount(), 0);
    Utils::clearChildren(nullptr, 0);  // nothing to do
}

TEST(UtilsLinks, OpenOnlyWhatIsSet) {
    platform::Platform doubles = platform::Platform::testDoubles();
    platform::Platform::Use use(doubles);
    auto& links = doubles.doubles().links;

    Utils::setLinkSettings("", "");
    EXPECT_FALSE(Utils::openDiscord());
    EXPECT_FALSE(Utils::openStoreAppEntry());

    Utils::setLinkSettings("https://discord.gg/abc", "org.example.game");
    EXPECT_TRUE(Utils::openDiscord());
    EXPECT_TRUE(Utils::openStoreAppEntry());
    EXPECT_EQ(links.opened(),
              (std::vector<std::string>{"https://discord.gg/abc", "market://details?id=org.example.game"}));

    // Values of another form are not kept, so nothing else can be opened through these.
    Utils::setLinkSettings("file:///etc/passwd", "x&y=1");
    EXPECT_FALSE(Utils::openDiscord());
    EXPECT_FALSE(Utils::openStoreAppEntry());
    EXPECT_EQ(links.opened().size(), 2u);
    Utils::setLinkSettings("", "");
}
