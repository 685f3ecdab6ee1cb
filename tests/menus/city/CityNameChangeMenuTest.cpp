/*
 * Tests renaming a city from the menu, from the typed text to the request, the answer and the
 * title of the city view behind it. The client trims the text and refuses bad names itself; what
 * passes goes to the world server, and only its acceptance changes the city. The last test sends
 * requests directly, to check the server's own rules apart from the client's.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ShopFixture.h"
#include "core/net/WebanswerSmall.h"
#include "core/ui/SmartText.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"
#include "map/views/CityView.h"
#include "menus/city/CityNameChangeMenu.h"
#include "testserver/TestServer.h"

namespace {

// The rename menu over the city view, which shows my capital (named "city500").
class CityNameChangeMenuTest : public ShopFixture {
protected:
    void SetUp() override {
        ShopFixture::SetUp();
        engine::GameObject* view = eng->createObject("CityView");
        // The view stays inactive, so it does not wake and needs only the two fields the test sets
        // by hand: the selected city and the title text.
        view->setActive(false);
        ig->cityView = view->addComponent<CityView>();
        ig->cityView->selectedCityId = CAPITAL;
        ig->cityView->cityNameAtTheTop = SmartText::build(*view, "CityName", "");
        menu = CityNameChangeMenu::build(*eng->createObject("Menus"));
        menu->open(false);
        eng->step(0);
    }
    // Puts the text into the field and submits in one go, with no frame in between.
    void submit(const std::string& name) {
        menu->nameChangeInput->setText(name);
        menu->submitNameChange();
    }
    // A hidden message counts as no error, even if its label still holds an older text.
    std::string error() const {
        return menu->nameChangeErrorMsg->gameObject().activeSelf() ? menu->nameChangeErrorMsg->label()->text
                                                                   : "";
    }
    std::string title() const { return ig->cityView->cityNameAtTheTop->label()->text; }

    CityNameChangeMenu* menu = nullptr;
};

TEST_F(CityNameChangeMenuTest, RefusesLocallyWhatCannotBeAName) {
    struct Case {
        const char* typed;
        const char* shown;  // the input afterwards
        const char* error;
    };
    // Outer spaces are trimmed before the checks, so "  ab  " is judged as two characters and is
    // too short. A double space inside is refused and left in the field. The third case also shows
    // that the message from the second one is hidden again.
    const Case cases[] = {
        {"  ab  ", "ab", "minimumtextlength"},
        {"New  Town", "New  Town", "naming-restrictions"},
        {" city500 ", "city500", ""},  // the current name: nothing happens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        submit(c.typed);
        EXPECT_EQ(menu->nameChangeInput->text(), c.shown);
        EXPECT_EQ(error(), c.error);
        EXPECT_TRUE(menu->isOpen());
    }
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_TRUE(bodies("changeCityName").empty());
}

TEST_F(CityNameChangeMenuTest, AcceptedNameRenamesAndClosesRefusedKeepsAll) {
    // Only the first request gets the scripted 429; the second is answered by the server's normal
    // route.
    servers->worldServer().script("changeCityName", testserver::RouteScript::answer(429).count(1));
    submit("New Town");
    ASSERT_TRUE(waitForAnswers("changeCityName", 1));
    EXPECT_EQ(capital().name, "city500");
    EXPECT_TRUE(menu->isOpen());

    submit("<b>New</b> Town");
    ASSERT_TRUE(waitForAnswers("changeCityName", 2));
    // Index 0 is the refused attempt, so the accepted name is at index 1. It is sent with its tags
    // unchanged.
    EXPECT_EQ(bodies("changeCityName").at(1),
              (nlohmann::json{{"Item1", "12-7"}, {"Item2", "<b>New</b> Town"}}));
    EXPECT_EQ(capital().name, "<b>New</b> Town");
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(routes->record()["cities"][0]["name"], "<b>New</b> Town");
    // Shown as typed: the tags are text.
    EXPECT_NE(title(), capital().name);
    // The raw tag must not appear in the title's markup, where it would turn the name bold; it is
    // written in another form that displays as the typed characters.
    EXPECT_EQ(title().find("<b>"), std::string::npos);
}

TEST_F(CityNameChangeMenuTest, LateAnswerRenamesOnlyTheCityItWasSentFor) {
    // The delayed answer leaves time to select another city while the request is still under way.
    servers->worldServer().script("changeCityName", testserver::RouteScript::slow(300).count(1));
    submit("Old Town");
    ig->cityView->selectedCityId = TOWN;
    ASSERT_TRUE(waitForAnswers("changeCityName", 1));
    // The new name goes to the city the request was sent for, not to the one selected when the
    // answer arrives. The menu stays open, because it now stands over a different city.
    EXPECT_EQ(capital().name, "Old Town");
    EXPECT_EQ(me().realtimeCities.tryGet(TOWN)->name, "city" + std::to_string(TOWN));
    EXPECT_TRUE(menu->isOpen());
}

}  // namespace

namespace {

// The world server's own checks of the two city routes, whatever the client let through.
TEST_F(CityNameChangeMenuTest, ServerRefusesWhatTheInputFieldWouldNot) {
    struct Case {
        const char* route;
        nlohmann::json body;
        int status;
    };
    // The name cases include both sides of the upper limit: 20 characters are accepted and 21
    // refused. Spaces at the start or doubled inside are refused here, not trimmed, and "0-0" is
    // no city of this player.
    const Case cases[] = {
        {"changeCityName", {{"Item1", "12-7"}, {"Item2", "ab"}}, 429},
        {"changeCityName", {{"Item1", "12-7"}, {"Item2", " abc"}}, 429},
        {"changeCityName", {{"Item1", "12-7"}, {"Item2", "a  bc"}}, 429},
        {"changeCityName", {{"Item1", "12-7"}, {"Item2", std::string(21, 'x')}}, 429},
        {"changeCityName", {{"Item1", "0-0"}, {"Item2", "Nowhere"}}, 429},
        {"changeCityName", {{"Item1", "12-7"}, {"Item2", std::string(20, 'x')}}, 200},
        {"craftCrowns", {{"Item1", "12-7"}, {"Item2", 0}}, 429},
        {"craftCrowns", {{"Item1", "12-7"}, {"Item2", 1}}, 429},  // 5,000 wood a crown, 2,000 stored
        {"craftCrowns", {{"Item1", "0-0"}, {"Item2", 1}}, 429},
    };
    // Answers are counted per route over the whole test, so the number to wait for grows with each
    // request on that route.
    std::map<std::string, size_t> sent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        int status = 0;
        // Skips submitNameChange and with it the client's own checks, so the server sees the body
        // exactly as written. The callback writes to a local of this iteration, so the answer has
        // to be awaited before the loop goes on.
        menu->requestWithCallbackOnMe(
            false, c.route, [&status](const WebanswerSmall& a) { status = a.responseCode; }, c.body.dump());
        ASSERT_TRUE(waitForAnswers(c.route, ++sent[c.route]));
        EXPECT_EQ(status, c.status);
    }
    // Only the one accepted rename may have reached the server's record.
    EXPECT_EQ(routes->record()["cities"][0]["name"], std::string(20, 'x'));
}

}  // namespace
