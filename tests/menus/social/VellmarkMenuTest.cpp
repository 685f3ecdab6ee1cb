/*
 * Plays the alliance menu as a member and as its leader, and follows each action from the button
 * to the server and back. Two copies of the alliances are involved: table() is what the test
 * server holds, and PlayerManager is what the client has loaded. A test changes the table, calls
 * loadClans to bring the client in line, opens the menu and then works its buttons. After a
 * request it waits for the answer and compares both copies with the screen. statusOf bypasses the
 * menu to show that the server enforces the rules by itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AllianceFixture.h"
#include "core/app/ConfirmPopUp.h"
#include "core/app/ToastManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace {

using json = nlohmann::json;

// My own alliance, BBB, with me as its leader (members BEA, BOB, BUD; IVY invited) or as a member.
class VellmarkMenuTest : public AllianceFixture {
protected:
    // BBB already exists in the table, so it is taken out first and put in again with me as
    // leader. The invitation to IVY gives the tests something to revoke. A failed ASSERT in a
    // helper leaves only the helper, and the test goes on.
    void leadBBB() {
        table().remove("BBB");
        json bbb = clan("BBB", "Bears", MY_ID, {BEA, BOB, BUD}, 0, 0);
        bbb["invitedPlayers"] = {IVY};
        ASSERT_TRUE(table().insert(bbb));
        loadClans();
    }
    // Keeps BEA as the leader and puts me at the end of the member list, so my row is the last
    // one.
    void joinBBB() {
        ASSERT_TRUE(table().addMember("BBB", MY_ID));
        loadClans();
    }
    // Goes through the button of the main screen as a player would, then runs one step before
    // checking that the menu is open.
    void openOwn() {
        hud->onVellmarkButtonClicked();
        eng->step(0);
        ASSERT_TRUE(own->isOpen());
    }
    // Row 0 is the leader and the members follow in list order. The rows are looked up anew on
    // each call, so a row taken before a redraw should not be kept.
    PlayerOrVellmarkElement* memberRow(int i) const {
        return rows(&own->contentScroll->content->gameObject()).at(i);
    }
    std::vector<std::string> members() const {
        return memberTexts(&own->contentScroll->content->gameObject());
    }
    std::string successText() const {
        engine::GameObject* toast = g->toastManager->successMessage.get();
        if (!toast || !toast->activeSelf()) return "";
        return toast->child(0)->getComponent<SmartText>()->label()->text;
    }
};

TEST_F(VellmarkMenuTest, MemberSeesTheAllianceWithoutLeaderControls) {
    joinBBB();
    openOwn();
    EXPECT_EQ(text(own->vellmarkName), "Bears [BBB]");
    EXPECT_EQ(text(own->vellmarkDescription), "Bears text");
    // BEA as leader plus BOB, BUD and me.
    EXPECT_EQ(text(own->membersValue), "4 / 20");
    EXPECT_EQ(text(own->rankingValue), "1");
    EXPECT_EQ(text(own->powerValue), "100");
    EXPECT_EQ(text(own->joinStatusText), "clanstatus_OPEN");
    EXPECT_EQ(text(own->necessaryPowerValue), "0");
    EXPECT_EQ(own->clanBanner->spriteName, "vellmark/banner/2");
    EXPECT_FALSE(shown(own->leaderOnly));
    EXPECT_EQ(members(), (std::vector<std::string>{"Bea owner", "Bob member", "Bud member", "me member"}));

    // A member clicking anyone, the leader included, opens the profile at once.
    for (int row : {0, 2}) {
        // Row 0 is BEA and row 2 is BUD. The profile is closed again at the end of each pass so
        // that the second tap starts from the alliance menu.
        tap(memberRow(row));
        EXPECT_FALSE(shown(own->playerActionsPopup));
        EXPECT_TRUE(ig->profileMenu->isOpen());
        EXPECT_EQ(ig->profileMenu->shownPlayerId(), row == 0 ? BEA : BUD);
        ig->profileMenu->close();
        eng->step(0);
    }
    // The server refuses what only the leader may do.
    EXPECT_EQ(statusOf("kickPlayer", json{{"Item1", BOB}}), 403);
    // This request has no body, so the refusal can come only from who is asking.
    EXPECT_EQ(statusOf("deleteAllInvitations", std::nullopt), 403);
    // The fields are filled as in a request the server accepts from a leader, so the 403 is about
    // the role and not about the content.
    EXPECT_EQ(statusOf("changeClan", json{{"Item1", "Bears"},
                                          {"Item2", "quoven"},
                                          {"Item3", ""},
                                          {"Item4", "0"},
                                          {"Item5", 0},
                                          {"Item6", 1},
                                          {"Item7", 2}}),
              403);
}

// Covers the settings from the prefilled fields to the redrawn menu: first names the client itself
// refuses, then a value only the server refuses, then a change that goes through, and last the
// server's checks without the menu.
TEST_F(VellmarkMenuTest, LeaderChangesTheSettings) {
    leadBBB();
    openOwn();
    ASSERT_TRUE(shown(own->leaderOnly));
    own->changeSettingsButtonPressed();
    ASSERT_TRUE(shown(own->settingsPopup));
    // Prefilled from the alliance.
    EXPECT_EQ(own->vellmarkNameIfField->text(), "Bears");
    EXPECT_EQ(own->vellmarkDescriptionInputField->text(), "Bears text");
    EXPECT_EQ(own->necessaryPoweriInputField->text(), "0");
    EXPECT_EQ(text(own->settingsJoinStatusText), "clanstatus_OPEN");
    EXPECT_TRUE(shown(own->deleteAllOutgoingInvitationsButton));
    EXPECT_EQ(own->clanChangeIcon->spriteName, "vellmark/icon/1");
    EXPECT_EQ(own->clanChangeBanner->spriteName, "vellmark/banner/2");
    // There are only two states, 0 for open and 1 for invite, so a second press comes back to the
    // first.
    own->onSwitchJoinStatusPressed();
    EXPECT_EQ(text(own->settingsJoinStatusText), "clanstatus_INVITE");
    own->onSwitchJoinStatusPressed();
    EXPECT_EQ(own->settingsSelectedStatus, 0);
    EXPECT_EQ(text(own->settingsJoinStatusText), "clanstatus_OPEN");

    // A 2-character name sends nothing.
    own->vellmarkNameIfField->setText(" ab ");
    // The name is trimmed before its length is checked: the four typed characters become ab, which
    // is below the minimum of 3, and the field then shows the trimmed text.
    own->onChangeButtonClickedInPopup();
    EXPECT_EQ(text(own->clannameErrorMessage), "minimumtextlength 3");
    EXPECT_EQ(own->vellmarkNameIfField->text(), "ab");
    // Four characters are long enough, so here it is the naming check that refuses the text.
    own->vellmarkNameIfField->setText("a  b");
    own->onChangeButtonClickedInPopup();
    EXPECT_EQ(text(own->clannameErrorMessage), "naming-restrictions");
    // Shows nothing is sent: a request sent now would reach the server within this.
    settle(std::chrono::milliseconds(50));
    EXPECT_EQ(servers->worldServer().requestCount("changeClan"), 0u);

    // A power that is no whole number: 400, nothing changes, the pop-up stays.
    own->vellmarkNameIfField->setText("  Northmen  ");
    // The name typed above is valid once trimmed, so the power is the only field left that can be
    // refused. The client does not check it and sends the request.
    own->vellmarkDescriptionInputField->setText("desc");
    own->necessaryPoweriInputField->setText("abc");
    own->onChangeButtonClickedInPopup();
    ASSERT_TRUE(waitForAnswers("changeClan", 1));
    // The name error of the earlier tries goes away once a name passes.
    EXPECT_FALSE(shown(own->clannameErrorMessage));
    // Neither the client's copy nor the server's may have taken the new name, although that field
    // by itself was valid.
    EXPECT_EQ(PlayerManager::tryGetClan("BBB")->name, "Bears");
    EXPECT_EQ(table().find("BBB")->at("name"), "Bears");
    EXPECT_TRUE(shown(own->settingsPopup));

    // The pop-up stayed open with the name and text still in it, so only the power has to be typed
    // again.
    own->necessaryPoweriInputField->setText("250");
    own->onSwitchJoinStatusPressed();
    // Two swaps take the icon from 1 to 3. The banner is left alone and goes out as 2.
    own->swapIcon(false);
    own->swapIcon(false);
    own->onChangeButtonClickedInPopup();
    // The count covers the whole test, so 2 means the refused request and this one. The list of
    // bodies counts from 0, which makes this one number 1.
    ASSERT_TRUE(waitForAnswers("changeClan", 2));
    EXPECT_EQ(bodies("changeClan").at(1), (json{{"Item1", "Northmen"},
                                                {"Item2", "quoven"},
                                                {"Item3", "desc"},
                                                {"Item4", "250"},
                                                {"Item5", 1},
                                                {"Item6", 3},
                                                {"Item7", 2}}));
    // Only an accepted change closes the pop-up; after the 400 it stayed open.
    EXPECT_FALSE(shown(own->settingsPopup));
    const auto bbb = PlayerManager::tryGetClan("BBB");
    EXPECT_EQ(bbb->minPoints, 250);
    EXPECT_EQ(bbb->clanStatus, Clan::ClanStatus::INVITE);
    // Redrawn on the change of my alliance.
    EXPECT_EQ(text(own->vellmarkName), "Northmen [BBB]");
    // The power of 250 is stored, but an alliance that takes players by invitation only shows a
    // dash in its place.
    EXPECT_EQ(text(own->necessaryPowerValue), "-");
    EXPECT_EQ(text(own->joinStatusText), "clanstatus_INVITE");
    EXPECT_EQ(own->clanIcon->spriteName, "vellmark/icon/3");

    // The server's own checks of the settings.
    struct Case {
        json second, power, status;
        int want;
    };
    // The power has to be a text holding a whole number that is not negative, so the plain number
    // 250 is refused as well. The status may be 0 or 1. The last case is correct in every field
    // and shows that the 400s come from the one value changed.
    const Case cases[] = {
        {"x", "250", 0, 400},    {"quoven", "-5", 0, 400}, {"quoven", "2.5", 0, 400}, {"quoven", "", 0, 400},
        {"quoven", 250, 0, 400}, {"quoven", "7", 2, 400},  {"quoven", "7", 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second.dump() + " " + c.power.dump() + " " + c.status.dump());
        EXPECT_EQ(statusOf("changeClan", json{{"Item1", "Northmen"},
                                              {"Item2", c.second},
                                              {"Item3", ""},
                                              {"Item4", c.power},
                                              {"Item5", c.status},
                                              {"Item6", 1},
                                              {"Item7", 2}}),
                  c.want);
    }
}

// Takes the leader through a tap on himself, a kick outside the period, a kick inside it and the
// kicks the server refuses.
TEST_F(VellmarkMenuTest, KickOnlyInTheKickPeriod) {
    leadBBB();
    openOwn();
    // The leader on his own row: the profile.
    tap(memberRow(0));
    EXPECT_FALSE(shown(own->playerActionsPopup));
    EXPECT_EQ(ig->profileMenu->shownPlayerId(), MY_ID);
    ig->profileMenu->close();
    eng->step(0);
    // On a member: profile or kick.
    tap(memberRow(2));
    ASSERT_TRUE(shown(own->playerActionsPopup));
    EXPECT_EQ(own->selectedPlayerId, BOB);

    // The round is changed with the pop-up still open, so the period has to be checked at the
    // press of the button and not when the pop-up opens.
    setRound(10);
    own->onPlayerKickButtonClicked();
    EXPECT_EQ(warningText(), "kick-period-over-warning");
    EXPECT_FALSE(g->confirmPopUp->isOpen());
    // This request counts too, which is why the kick below waits for 2 answers and reads body
    // number 1.
    EXPECT_EQ(statusOf("kickPlayer", json{{"Item1", BOB}}), 429);  // the server knows the period too

    // BOB is still selected from the tap above, since the refused kick left the pop-up as it was.
    setRound(6);
    own->onPlayerKickButtonClicked();
    ASSERT_TRUE(g->confirmPopUp->isOpen());
    EXPECT_EQ(g->confirmPopUp->titleText->label()->text, "kick Bob");
    EXPECT_EQ(g->confirmPopUp->descriptionText->label()->text, "really kick Bob");
    // Passing true is the player's yes. The request goes out only after it.
    g->confirmPopUp->onFinish(true);
    ASSERT_TRUE(waitForAnswers("kickPlayer", 2));
    EXPECT_EQ(bodies("kickPlayer").at(1), (json{{"Item1", BOB}}));
    EXPECT_FALSE(shown(own->playerActionsPopup));
    EXPECT_EQ(members(), (std::vector<std::string>{"me owner", "Bea member", "Bud member"}));
    // The kick has to reach both sides: BOB loses his tag on the client and his alliance in the
    // server's table.
    EXPECT_FALSE(PlayerManager::tryGetPlayer(BOB)->clan);
    EXPECT_FALSE(table().clanOf(BOB));

    EXPECT_EQ(statusOf("kickPlayer", json{{"Item1", IVY}}), 429);    // not a member
    EXPECT_EQ(statusOf("kickPlayer", json{{"Item1", MY_ID}}), 429);  // himself
    // An id that is no number is a malformed request and gets 400, while the well-formed but
    // forbidden kicks above get 429.
    EXPECT_EQ(statusOf("kickPlayer", json{{"Item1", "x"}}), 400);

    // From the pop-up to the profile.
    tap(memberRow(1));
    // After the kick the rows are me, Bea and Bud, so row 1 is BEA.
    own->onPlayerProfileOpenClicked();
    EXPECT_FALSE(shown(own->playerActionsPopup));
    EXPECT_EQ(ig->profileMenu->shownPlayerId(), BEA);
}

// A member who leaves must not stay in front of menus about an alliance that is no longer his, so
// all of them close and not just this one.
TEST_F(VellmarkMenuTest, MemberLeavesAndEveryMenuCloses) {
    joinBBB();
    openOwn();
    own->leaveButtonPressed();
    ASSERT_TRUE(g->confirmPopUp->isOpen());
    EXPECT_EQ(g->confirmPopUp->titleText->label()->text, "leave Bears");
    EXPECT_EQ(g->confirmPopUp->descriptionText->label()->text, "really leave Bears");
    g->confirmPopUp->onFinish(true);
    ASSERT_TRUE(waitForAnswers("leaveVellmark", 1));
    EXPECT_TRUE(OverlayMenu::openMenus().empty());
    EXPECT_FALSE(myTag());
    // BEA is missing here because the leader is kept apart from the member list.
    EXPECT_EQ(PlayerManager::tryGetClan("BBB")->players, (std::vector<int64_t>{BOB, BUD}));
    EXPECT_EQ(statusOf("leaveVellmark", std::nullopt), 429);  // in no alliance now
}

TEST_F(VellmarkMenuTest, AnAllianceThatVanishedWhileCoveredClosesTheMenuWhenItShowsAgain) {
    joinBBB();
    openOwn();
    directory->open(true);
    eng->step(0);
    // The covered menu is only hidden and still waits below the directory.
    ASSERT_FALSE(own->gameObject().activeSelf());
    // The alliance ends while the directory covers my alliance's menu.
    table().remove("BBB");
    // Removing the row from the table does not reach the client by itself, so the client's copy is
    // cleared as well. That also takes the tag from me, as the next check shows.
    PlayerManager::setClan("BBB", nullptr);
    ASSERT_FALSE(myTag());
    EXPECT_TRUE(directory->isOpen());
    // Closing the directory would bring my alliance's menu back. It finds no alliance to show and
    // closes itself, which leaves no menu open.
    directory->close();
    eng->step(0);
    EXPECT_FALSE(own->isOpen());
    EXPECT_FALSE(own->gameObject().activeSelf());
    EXPECT_TRUE(OverlayMenu::openMenus().empty());
    // With an alliance again it opens as before.
    ASSERT_TRUE(table().insert(clan("BBB", "Bears", BEA, {BOB, BUD, MY_ID}, 0, 0)));
    loadClans();
    openOwn();
    EXPECT_EQ(text(own->vellmarkName), "Bears [BBB]");
}

TEST_F(VellmarkMenuTest, LeaderHandsOverAndTheLastOneEndsTheAlliance) {
    leadBBB();
    openOwn();
    own->leaveButtonPressed();
    g->confirmPopUp->onFinish(true);
    ASSERT_TRUE(waitForAnswers("leaveVellmark", 1));
    EXPECT_FALSE(own->isOpen());
    // The lead passes to BEA, the first in the member list, and she leaves that list because a
    // leader is not kept in it.
    EXPECT_EQ(PlayerManager::tryGetClan("BBB")->leader, BEA);
    EXPECT_EQ(PlayerManager::tryGetClan("BBB")->players, (std::vector<int64_t>{BOB, BUD}));
    EXPECT_EQ(table().leaderOf("BBB"), BEA);

    ASSERT_TRUE(table().insert(clan("SOL", "Solo", MY_ID, json::array(), 0, 0)));
    loadClans();
    openOwn();
    own->leaveButtonPressed();
    g->confirmPopUp->onFinish(true);
    // The answers add up over the test: one for leaving BBB and one for leaving SOL.
    ASSERT_TRUE(waitForAnswers("leaveVellmark", 2));
    EXPECT_FALSE(PlayerManager::tryGetClan("SOL"));
    EXPECT_FALSE(myTag());
    // Gone from the next load too.
    Asker* asker = newAsker();
    // Stays empty until the answer arrives, so the wait below can tell no answer yet from an empty
    // list.
    std::optional<json> clans;
    asker->requestWithCallbackOnMe(false, "getAllClans",
                                   [&clans](const WebanswerSmall& a) { clans = a.parse(); });
    ASSERT_TRUE(pumpUntil([&clans] { return clans.has_value(); }));
    std::vector<std::string> tags;
    for (const auto& c : *clans) tags.push_back(c["tag"]);
    // SOL is gone, while BBB lives on under its new leader. It stands last because leadBBB took it
    // out and inserted it again.
    EXPECT_EQ(tags, (std::vector<std::string>{"CCC", "FUL", "HIG", "BBB"}));
}

TEST_F(VellmarkMenuTest, RevokingTakesTheTagFromTheInvitations) {
    leadBBB();
    // Makes sure there is an invitation to begin with; otherwise the empty lists below would prove
    // nothing.
    ASSERT_EQ(table().invitationsOf(IVY), (std::vector<std::string>{"BBB"}));
    openOwn();
    own->btn_deleteAllOutgoingInvitations();
    ASSERT_TRUE(waitForAnswers("deleteAllInvitations", 1));
    EXPECT_EQ(successText(), "all-invitations-revoked");
    // The invitation has to go on the server and in the client's copy, since the menu decides from
    // the latter whether to offer the button.
    EXPECT_TRUE(table().invitationsOf(IVY).empty());
    EXPECT_TRUE(PlayerManager::tryGetClan("BBB")->invitedPlayers.empty());
    // With nobody invited there is nothing left to revoke, so the button hides.
    EXPECT_FALSE(shown(own->deleteAllOutgoingInvitationsButton));
}

}  // namespace
