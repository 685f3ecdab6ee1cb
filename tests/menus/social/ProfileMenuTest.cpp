/*
 * Drives the player profile menu against test servers and checks what it shows, sends and stores.
 * One plain test covers the casual strength comparison; the others share a fixture that adds
 * profile routes to the world server. The usual path is to put players and clans into the client's
 * state, open the profile, wait for the server's answers, then read widgets, messages and recorded
 * request bodies. The server's clan table is separate from the client's clans, so a test whose
 * accept or invite must succeed fills both.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SocialMenuFixture.h"
#include "engine/ui/Image.h"
#include "interaction/SharedCanvasController.h"
#include "menus/social/ChatMenu.h"
#include "menus/social/VellmarkMenu.h"
#include "testserver/ClanTable.h"
#include "testserver/ProfileRoutes.h"

namespace {

using json = nlohmann::json;

TEST(CasualRelation, SmallerShareOfTheLargerAndTheAttackRule) {
    struct Case {
        int32_t me, him;
        int32_t percent;
        bool attackable;
    };
    // The share does not depend on who is stronger: 100 against 40 and 40 against 100 both give
    // 40. The limit of 0.5 is inclusive, so 50 percent is attackable and 40 is not. Two players
    // with 0 points count as equal, at 100 percent.
    const Case cases[] = {
        {100, 40, 40, false}, {100, 60, 60, true},  {200, 125, 62, true},  // 62.5 to even
        {0, 0, 100, true},    {40, 100, 40, false}, {100, 50, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.me) + " vs " + std::to_string(c.him));
        const auto r = ProfileMenu::casualRelation(c.me, c.him, 0.5f);
        EXPECT_EQ(r.percent, c.percent);
        EXPECT_EQ(r.attackable, c.attackable);
    }
}

class ProfileMenuTest : public SocialMenuFixture {
protected:
    void SetUp() override {
        // The accounts and servers used below come from the base fixture, so its setup runs first.
        SocialMenuFixture::SetUp();
        table = std::make_unique<testserver::ClanTable>();
        testserver::ProfileRoutes::Settings s;
        s.defaultPlayerId = MY_ID;
        routes = std::make_unique<testserver::ProfileRoutes>(*table, accounts.get(), s);
        routes->install(servers->worldServer());
    }

    // Opens the profile and, for another player, lets the answer to its statistics request arrive.
    void openAndSettle(int64_t id) {
        // Counted before opening, because opening another player's profile sends the request.
        // Waiting for one more than this count keeps the helper usable several times in one test.
        // My own profile is not waited for.
        const size_t asked = servers->worldServer().requestCount("getPlayerStatistic");
        profile().openPlayer(id, false);
        if (id != MY_ID) {
            ASSERT_TRUE(waitForAnswers("getPlayerStatistic", asked + 1));
        }
    }
    // Builds my record at the engine's current time and overlays the given fields. A merge patch
    // replaces arrays whole and removes a key whose value is null.
    json myRecordWith(const json& fields) {
        json r = myRecord(eng->nowMs());
        r.merge_patch(fields);
        return r;
    }

    // Declared before the routes, which are built on a reference to it. Members are destroyed in
    // reverse order, so the table outlives them.
    std::unique_ptr<testserver::ClanTable> table;
    std::unique_ptr<testserver::ProfileRoutes> routes;
};

TEST_F(ProfileMenuTest, PointsBadgeMoraleAndTrophies) {
    struct Case {
        int64_t id;
        json fields;
        std::string points, rank;
        bool badge;
        std::string smiley;
        bool golden;
        bool civ;
    };
    const UiStorage& u = *g->uiStorage;
    // Each row sits on an edge. Points of -1 show as 0 with the rank "defeated". Happiness 700 is
    // still neutral, 701 is golden and -1 is angry. Civ 2 shows its block, while -1 and 3 hide it.
    // Players 12 and 13 are both AI controlled, yet only 12 gets the badge, so the flag alone does
    // not decide it. Player 12 stays in the state when 13 is added, and with the same 100 points
    // 13 ranks second.
    const Case cases[] = {
        {20,
         {{"pointsFromLastRound", -1}, {"happiness", 700}, {"civ", 2}},
         "0",
         "defeated",
         false,
         u.neutralSmiley,
         false,
         true},
        {12,
         {{"isAiControlled", true}, {"happiness", 701}, {"civ", -1}},
         "100",
         "1",
         true,
         u.goldenSmiley,
         true,
         false},
        {13,
         {{"isAiControlled", true}, {"happiness", -1}, {"civ", 3}},
         "100",
         "2",
         false,
         u.angrySmiley,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        addPlayer(c.id, c.fields);
        openAndSettle(c.id);
        EXPECT_EQ(text(profile().points), c.points);
        EXPECT_EQ(text(profile().rank), c.rank);
        EXPECT_EQ(profile().controlledByVesk->activeSelf(), c.badge);
        EXPECT_EQ(profile().moralSmiley->spriteName, c.smiley);
        EXPECT_EQ(profile().goldenMoralSmileyEffect->activeSelf(), c.golden);
        EXPECT_EQ(profile().civBlock->activeSelf(), c.civ) << "no civilisation, or one the rules lack";
        // The next case then starts from a closed menu, while the players added so far remain.
        OverlayMenu::closeAll();
    }
    // Trophy counts: 0 at half alpha, a count of 2 at full; a short list shows nothing for the rest.
    addPlayer(30, {{"playerRanks", {0, 2}}});
    openAndSettle(30);
    const auto& trophies = profile().playerTrophies_Asc;
    EXPECT_FLOAT_EQ(trophies[0]->color.a, 0.5f);
    EXPECT_FLOAT_EQ(trophies[1]->color.a, 1.f);
    // The number is on the label of the trophy image's first child, not on the image itself.
    auto count = [](engine::Image* image) {
        return image->gameObject().child(0)->getComponent<SmartText>()->label()->text;
    };
    EXPECT_EQ(count(trophies[0]), "0");
    EXPECT_EQ(count(trophies[1]), "2");
    EXPECT_EQ(count(trophies[2]), "");
}

TEST_F(ProfileMenuTest, CasualPanelOnlyForOthersInCasualWorlds) {
    // With the limit at one half, 40 percent falls below it and 60 percent passes, which switches
    // both texts.
    GameStateLoader::currState->minPointFractionToBeAttackable = 0.5f;
    addPlayer(40, {{"pointsFromLastRound", 40}});
    addPlayer(60, {{"pointsFromLastRound", 60}});
    setWorldType(GameServerInstance::GameServerType::CASUAL);
    openAndSettle(40);
    EXPECT_TRUE(profile().ifCasualWorld->activeSelf());
    // Only the first argument is filled in; {1} and {2} are placeholders left as they are.
    EXPECT_EQ(text(profile().powerDiffText), "casualexpl_powerdiffmore|40|{1}|{2}");
    EXPECT_EQ(text(profile().canFightText), "casualexpl_playernotattackable");
    openAndSettle(60);
    EXPECT_EQ(text(profile().powerDiffText), "casualexpl_powerdiffless|60|{1}|{2}");
    EXPECT_EQ(text(profile().canFightText), "casualexpl_playerattackable");
    // The world is still casual here, so only its being my own profile can hide the panel. The
    // last step goes back to player 60, whose panel was shown before, so there only the world type
    // differs.
    openAndSettle(MY_ID);
    EXPECT_FALSE(profile().ifCasualWorld->activeSelf()) << "my own profile";
    setWorldType(GameServerInstance::GameServerType::SPEED);
    openAndSettle(60);
    EXPECT_FALSE(profile().ifCasualWorld->activeSelf()) << "not a casual world";
}

TEST_F(ProfileMenuTest, StatisticsOfAPlayerNoLongerShownAreDropped) {
    addPlayer(50);
    addPlayer(51);
    // Only the first request is slowed, so the answer for 51 can overtake the one for 50.
    servers->worldServer().script("getPlayerStatistic", testserver::RouteScript::slow(400).count(1));
    // Opened directly, since openAndSettle would wait for the very answer that has to come late.
    profile().openPlayer(50, false);
    // His answer is held back until the profile shows the other player.
    ASSERT_TRUE(servers->worldServer().waitForRequests("getPlayerStatistic", 1, std::chrono::seconds(5)));
    profile().openPlayer(51, false);
    // Both answers must be in before the texts are read; otherwise the late one would not yet have
    // had its chance to overwrite them.
    ASSERT_TRUE(waitForAnswers("getPlayerStatistic", 2));
    EXPECT_EQ(text(profile().citycount),
              testserver::ProfileRoutes::statisticOf(51)["currentCityCount"].dump());
    EXPECT_EQ(bodies("getPlayerStatistic"), (std::vector<json>{{{"Item1", 50}}, {{"Item1", 51}}}));
    EXPECT_EQ(text(profile().highestpoints),
              testserver::ProfileRoutes::statisticOf(51)["highestPoints"].dump());
}

TEST_F(ProfileMenuTest, ClosingMyProfileSendsAChangedPictureOnly) {
    profile().openMyself();
    profile().saveAndClose();
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->worldServer().requestCount("changeMyProfile"), 0u);
    EXPECT_FALSE(profile().isOpen());
    profile().openMyself();
    // Five swaps lead to picture 5, the index that is then sent as Item1 and kept in my record.
    for (int i = 0; i < 5; ++i) profile().swapProfilePicture(false);
    EXPECT_EQ(profile().profilePic->spriteName, g->uiStorage->playerProfilePictureSprites[5]);
    profile().saveAndClose();
    ASSERT_TRUE(waitForAnswers("changeMyProfile", 1));
    EXPECT_EQ(bodies("changeMyProfile"), (std::vector<json>{{{"Item1", 5}}}));
    EXPECT_EQ(me().profilepic, 5);
}

TEST_F(ProfileMenuTest, AnUnknownIdOpensNothing) {
    // No player with this id was added, so the menu stays closed and only the warning appears.
    profile().openPlayer(424242, false);
    EXPECT_FALSE(profile().isOpen());
    EXPECT_EQ(warningText(), "Unknown Player");
}

TEST_F(ProfileMenuTest, InvitationRowsAcceptAndDecline) {
    std::vector<int64_t> nineteen;
    for (int64_t i = 0; i < 19; ++i) nineteen.push_back(200 + i);
    for (int64_t id : nineteen) addPlayer(id);
    addPlayer(199);
    addPlayer(300);
    addClan("FUL", 199, nineteen);
    addClan("BBB", 300, {});
    // Rows follow the order of this list: FUL is full, BBB has only its leader, and GON was never
    // added as a clan.
    loadMyRecord(myRecordWith({{"invitations", {"FUL", "BBB", "GON"}}}));
    profile().openMyself();
    eng->step(0);
    const auto& rows = profile().invitationRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(profile().myInvitationsNotificationIcon->activeSelf());
    EXPECT_TRUE(rows[0].accept->button()->interactable) << "19 members and the leader: still clickable";
    EXPECT_EQ(text(rows[2].text), "you_have_been_invited|<color=#FFE888>[GON]</color>|{1}|{2}")
        << "an alliance the world lacks: its tag";
    EXPECT_FALSE(rows[2].accept->button()->interactable);
    // Called again after each reopening or redisplay below, before a row is clicked.
    profile().onCheckMyInvitesClicked();

    click(rows[0].accept);
    EXPECT_EQ(warningText(), "clan-is-full-warning");
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->worldServer().requestCount("acceptInvitation"), 0u);

    // The server holds the invitation: accepting joins BBB.
    // The HUD's alliance button, which opens my alliance's menu once I am in one (never woken here).
    engine::GameObject* hudObject = eng->createObject("Hud");
    // Switched off before the component is added, so that adding it does not wake it.
    hudObject->setActive(false);
    ig->sharedCanvasController = hudObject->addComponent<SharedCanvasController>();
    engine::GameObject* myAlliance = eng->createObject("VellmarkMenu");
    myAlliance->setActive(false);
    ig->sharedCanvasController->vellmarkMenu = myAlliance->addComponent<VellmarkMenu>();
    ig->sharedCanvasController->vellmarksMenu = ig->vellmarksMenu;
    // The base fixture's addClan does not reach this table, so the clan and the invitation are
    // entered here too.
    ASSERT_TRUE(table->insert({{"tag", "BBB"}, {"name", "BBB folk"}, {"leader", 300}}));
    ASSERT_TRUE(table->invite("BBB", MY_ID));
    click(rows[1].accept);
    ASSERT_TRUE(waitForAnswers("acceptInvitation", 1));
    EXPECT_EQ(bodies("acceptInvitation"), (std::vector<json>{{{"Item1", "BBB"}}}));
    EXPECT_EQ(me().clan, "BBB");
    EXPECT_EQ(heard("clanJoin"), 1);
    EXPECT_TRUE(ig->sharedCanvasController->vellmarkMenu->isOpen()) << "my new alliance's menu";
    // Only the accepted invitation is gone, which makes FUL row 0 and GON row 1 from here on.
    EXPECT_EQ(me().invitations, (std::vector<std::string>{"FUL", "GON"}));

    // Now in an alliance.
    profile().openMyself();
    profile().onCheckMyInvitesClicked();
    click(profile().invitationRows()[0].accept);
    EXPECT_EQ(warningText(), "clan-is-full-warning");
    // One member fewer leaves 18 and the leader, so the full check passes and the membership check
    // gives its warning.
    GameStateLoader::currState->clans.tryGet("FUL")->get()->players.pop_back();
    profile().redisplay();
    profile().onCheckMyInvitesClicked();
    click(profile().invitationRows()[0].accept);
    EXPECT_EQ(warningText(), "already-in-clan-warning");

    // A decline clears the row whatever the server says.
    click(profile().invitationRows()[1].decline);
    // GON is not in the server's table, but its row still goes once the answer arrives, leaving
    // FUL.
    ASSERT_TRUE(waitForAnswers("declineInvitation", 1));
    EXPECT_EQ(me().invitations, (std::vector<std::string>{"FUL"}));
    EXPECT_EQ(profile().invitationRows().size(), 1u);
}

TEST_F(ProfileMenuTest, ALeaderInvitesAnOutsiderOnce) {
    addPlayer(80);
    addPlayer(81);
    addClan("MYC", MY_ID, {81});
    // My own record must name the clan as well, since addClan only describes the clan's side.
    loadMyRecord(myRecordWith({{"clan", "MYC"}}));
    openAndSettle(81);
    EXPECT_FALSE(shown(profile().inviteButton)) << "a member";
    openAndSettle(80);
    ASSERT_TRUE(shown(profile().inviteButton));
    // The invite is answered from the server's table, so my clan has to be there before the click.
    ASSERT_TRUE(table->insert({{"tag", "MYC"}, {"name", "mine"}, {"leader", MY_ID}}));
    click(profile().inviteButton);
    ASSERT_TRUE(waitForAnswers("invitePlayer", 1));
    EXPECT_EQ(bodies("invitePlayer"), (std::vector<json>{{{"Item1", 80}}}));
    EXPECT_EQ(successText(), "player-was-invited");
    // After the answer, player 80 is in the clan's invited list and the button is gone, so he
    // cannot be invited twice from here.
    EXPECT_FALSE(shown(profile().inviteButton));
    EXPECT_EQ(GameStateLoader::currState->clans.tryGet("MYC")->get()->invitedPlayers,
              std::vector<int64_t>{80});
}

TEST_F(ProfileMenuTest, BlockingRefetchesTheAccountAndThenWarnsOnPrivateMessages) {
    addPlayer(90);
    openAndSettle(90);
    ASSERT_TRUE(shown(profile().blockButton));
    EXPECT_FALSE(shown(profile().unblockButton));
    // The world server's block route keeps the list in the account record on the main server.
    servers->worldServer().script("blockPlayer", testserver::RouteScript::answer(200, ""));
    // The scripted answer stores nothing, so the blocked list is put into the account by hand,
    // before the click that makes the menu fetch it again.
    accounts->patchRecord(account, {{"blockedPlayers", {90}}});
    engine::GameObject* chatCanvas = eng->createObject("ChatCanvas");
    ig->chatMenu = ChatMenu::build(*chatCanvas);
    const size_t chats = servers->worldServer().requestCount("getChats");
    // Earlier fetches of the account are counted first, so that only a new one satisfies the check
    // below.
    const size_t before = servers->mainServer().requestCount("getUserInformation");
    click(profile().blockButton);
    ASSERT_TRUE(waitForAnswers("blockPlayer", 1));
    // The answer to the block request is not the end: the success text is awaited too before the
    // refetched account is checked.
    ASSERT_TRUE(pumpUntil([&] { return !successText().empty(); }));
    EXPECT_GT(servers->mainServer().requestCount("getUserInformation"), before);
    EXPECT_EQ(successText(), "player-blocked-success");
    EXPECT_TRUE(servers->worldServer().waitForRequests("getChats", chats + 1, std::chrono::seconds(5)))
        << "the chats are loaded again without his messages";
    EXPECT_EQ(g->globalMeManager->getGlobalMe()->blockedPlayers, std::vector<int64_t>{90});
    EXPECT_TRUE(shown(profile().unblockButton));
    click(profile().privateMessageButton);
    // The warning shows that the refetched list is in use, as player 90 is now on it.
    EXPECT_EQ(warningText(), "player-blocked-warning");
}

}  // namespace
