/*
 * Tests the version gate in two layers: the static comparison of a minimum with the app's version,
 * and the overlay that blocks the player when the app is too old. The fixture starts the app
 * without servers or a scene, because the overlay is reached through G. Each test sets the
 * engine's app version and then calls the check directly.
 */
#include "core/app/AppUpdateOverlay.h"

#include <gtest/gtest.h>

#include "core/app/AppFixture.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"
#include "platform/FakeLinkOpener.h"

namespace {

class AppStartVersionGate : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startApp();
    }
};

}  // namespace

TEST_F(AppStartVersionGate, ComparesPartByPart) {
    struct Case {
        const char* minimum;
        const char* app;
        bool tooLow;
        bool reported;
    };
    // Parts are compared as numbers from the left, and the first difference decides: 1.4.10 is
    // above 1.4.9 because 10 > 9, though as text it would sort lower. A missing part counts as 0,
    // so 1.4 meets 1.4.0 but not 1.4.1. An empty part is 0 too, but reported: 1..2 reads as 1.0.2.
    const Case cases[] = {
        {"1.4.10", "1.4.9", true, false},
        {"1.4", "1.4.0.7", false, false},
        {"2", "1.9.9", true, false},
        {"1.4.0", "1.4", false, false},
        {"1.4.1", "1.4", true, false},
        {"1.4.12", "1.4.12", false, false},
        {"1.10", "1.9", true, false},
        {"1.3", "1.4.0", false, false},
        // Parts that are not plain numbers count by their leading digits, and are reported.
        {"1.4.12-beta", "1.4.12", false, true},
        {"1.4.13", "1.4.12b", true, true},
        {"1.5", "1.x", true, true},
        {"1..2", "1.0.2", false, true},
        {"", "1.0", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.minimum) + " vs app " + c.app);
        eng->app().version = c.app;
        // All rows share one app and its reports add up, so only growth shows that this row was
        // reported; one row may add more than one.
        const size_t before = reportsContaining("VERSION PART NOT A NUMBER");
        EXPECT_EQ(AppUpdateOverlay::isVersionTooLow(c.minimum), c.tooLow);
        EXPECT_EQ(reportsContaining("VERSION PART NOT A NUMBER") > before, c.reported);
    }
}

TEST_F(AppStartVersionGate, OverlayShowsOnlyWhenTooLow) {
    AppUpdateOverlay* overlay = G::S->appUpdateOverlay;
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->gameObject().activeSelf());
    eng->app().version = "1.4.0";
    EXPECT_TRUE(overlay->isMyGameVersionOkay("1.3.9"));
    EXPECT_FALSE(overlay->gameObject().activeSelf());
    EXPECT_FALSE(overlay->isMyGameVersionOkay("1.5"));
    EXPECT_TRUE(overlay->gameObject().activeSelf());

    // The join answer carries the minimum in "Item3"; without it the player is not blocked.
    EXPECT_FALSE(overlay->isMyGameVersionOkayJoin(nlohmann::json::parse(R"({"Item3": "9.0"})")));
    EXPECT_TRUE(overlay->isMyGameVersionOkayJoin(nlohmann::json::parse(R"({"Item3": "1.0"})")));
    EXPECT_TRUE(overlay->isMyGameVersionOkayJoin(nlohmann::json::parse(R"({"Item2": {}})")));
    // Of the three join answers only the last lacks "Item3", hence exactly one report.
    EXPECT_EQ(reportsContaining("no minimum version"), 1u);
}

TEST_F(AppStartVersionGate, OverlayButtonOpensTheStorePage) {
    // The package name given here has to come back as the id in the store link.
    Utils::setLinkSettings("", "com.example.hexgame");
    eng->app().version = "1.0";
    AppUpdateOverlay* overlay = G::S->appUpdateOverlay;
    ASSERT_FALSE(overlay->isMyGameVersionOkay("2.0"));
    eng->step(0);
    EXPECT_EQ(overlay->gameObject().find("Title")->getComponent<engine::RichText>()->text, "Update required");
    auto* button = overlay->gameObject().find("UpdateButton")->getComponent<engine::Button>();
    ASSERT_TRUE(button->click());
    // Comparing the whole list also shows that one click opens one link and no more.
    EXPECT_EQ(fakes().links.opened(), std::vector<std::string>{"market://details?id=com.example.hexgame"});
}
