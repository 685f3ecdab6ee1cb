/*
 * Runs the alliance directory menu against local test servers. A test opens the directory, types
 * or taps as a player would, steps the engine, and waits until the world server has given a
 * counted number of answers before it reads rows, details or request bodies. The alliances live in
 * the server's table(); changing them there without loading them into the client lets a test give
 * the two sides different views. Joining and founding are followed through to the request body,
 * the player's tag, the menu that opens and the sound.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AllianceFixture.h"
#include "engine/ui/Image.h"
#include "testserver/ChatTestClient.h"

namespace {

using json = nlohmann::json;

class VellmarksMenuTest : public AllianceFixture {
protected:
    // Opens the directory and lets the nearest alliances arrive.
    void openDirectory() {
        directory->open(false);
        eng->step(0);
        ASSERT_TRUE(
            waitForAnswers("getNearestClans", servers->worldServer().requestCount("getNearestClans")));
    }
    // The engine step after the click lets the menu catch up, so callers can read rows and details
    // at once. Searching for a tag sends no nearest request and needs no wait.
    void search(const std::string& text) {
        directory->searchInputField->setText(text);
        directory->onSearchButtonClicked();
        eng->step(0);
    }
    // n counts answers since the start of the test, not since the last call, so a second request
    // is awaited with 2. A failed ASSERT here leaves only this helper; the calling test goes on.
    void nearestArrive(size_t n) { ASSERT_TRUE(waitForAnswers("getNearestClans", n)); }
    bool joinClickable() const { return directory->selectedJoinButton->button()->interactable; }
    std::string selected() const { return text(directory->selectedName); }
    // Reads the count out of the chat server's summary text. Meant to be polled, as JoinEndToEnd
    // does, because the chat connection completes in its own time.
    bool identified() const {
        return servers->chatServer().summary().find("1 identified") != std::string::npos;
    }
};

TEST_F(VellmarksMenuTest, NearestRowsInTableOrderFirstSelected) {
    directory->open(false);
    nearestArrive(1);
    // Requests carry their arguments by position as Item1, Item2 and so on; here the only one is
    // the capital's hex.
    EXPECT_EQ(bodies("getNearestClans").at(0), (json{{"Item1", CAPITAL_HEX}}));
    // The server answers nearest first (CCC, FUL, BBB, HIG); the rows keep the table's order.
    EXPECT_EQ(rowNames(),
              (std::vector<std::string>{"Bears [BBB]", "Cats [CCC]", "Full [FUL]", "High [HIG]"}));
    const auto list = rows(directory->clanListParent);
    // Index 2 is FUL. It is second by distance but third in the rows, and its place reads 3, so
    // the place does not follow the server's order.
    EXPECT_EQ(text(list.at(2)->members), "20 / 20");
    EXPECT_EQ(text(list.at(2)->rank_points_value), "3");  // the place, as text
    EXPECT_EQ(list.at(0)->icon->spriteName, "vellmark/icon/1");
    EXPECT_EQ(list.at(0)->backgroundIcon->spriteName, "vellmark/banner/2");
    // Nothing has been tapped yet: filling the list selects the first row by itself.
    EXPECT_TRUE(shown(directory->selectedClanStatParent));
    EXPECT_EQ(selected(), "Bears [BBB]");
    tap(list.at(1));
    EXPECT_EQ(selected(), "Cats [CCC]");
}

TEST_F(VellmarksMenuTest, SearchFindsOneTagInAnyCase) {
    // The nearest alliances come late, after a search: the search keeps the list.
    servers->worldServer().script("getNearestClans", testserver::RouteScript::slow(200).count(1));
    // The script above has to be in place before this call, because opening the directory is what
    // sends the nearest request.
    directory->open(false);
    search("bbb");
    // Waiting here gives the late answer its chance to overwrite the list. Without the wait the
    // row check would pass simply because the answer had not come yet.
    nearestArrive(1);
    // The found row has no blank before the tag; the details are BBB's.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Bears[BBB]"}));
    EXPECT_EQ(text(rows(directory->clanListParent).at(0)->members), "3 / 20");
    EXPECT_EQ(selected(), "Bears [BBB]");
    // Tapping the found row must lead to the same details that the search had already filled.
    tap(rows(directory->clanListParent).at(0));
    EXPECT_EQ(selected(), "Bears [BBB]");

    search("CCC");
    EXPECT_EQ(selected(), "Cats [CCC]");
    search("ZZZ");  // unknown: the list empties, the details stay
    EXPECT_TRUE(rowNames().empty());
    EXPECT_EQ(selected(), "Cats [CCC]");
    // Still the one request from opening: the three tag searches were answered from alliances the
    // client already holds.
    EXPECT_EQ(servers->worldServer().requestCount("getNearestClans"), 1u);
    // Unlike the tag searches, this one asks the server again, so the second answer has to arrive
    // before the four nearest rows are back.
    search("");
    nearestArrive(2);
    EXPECT_EQ(rowNames().size(), 4u);
}

TEST_F(VellmarksMenuTest, WithoutACityNoRequestAndAnEmptyList) {
    // The nearest request is built from the capital's hex, so the cities must be gone before the
    // directory opens.
    me().realtimeCities.clear();
    directory->open(false);
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->worldServer().requestCount("getNearestClans"), 0u);
    EXPECT_TRUE(rowNames().empty());
    EXPECT_FALSE(shown(directory->selectedClanStatParent));
}

TEST_F(VellmarksMenuTest, DetailsAndWhoMayJoin) {
    directory->open(false);
    nearestArrive(1);
    // One alliance seen by one player: myPoints and inAlliance describe the player, needed is the
    // text of the points field, and joinable is expected of both the button's state and its click.
    struct Case {
        const char* tag;
        int myPoints;
        bool inAlliance;
        const char* needed;
        bool joinable;
    };
    // Each refusal has a single cause. HIG appears on both sides of its limit: 90 of 100 points is
    // refused and exactly 100 is enough. The last BBB case differs from the first only in the
    // player already having an alliance.
    const Case cases[] = {
        {"BBB", 100, false, "0", true},   {"CCC", 100, false, "-", false},   // INVITE
        {"FUL", 100, false, "0", false},                                     // 20 with the leader
        {"HIG", 90, false, "100", false}, {"HIG", 100, false, "100", true},  // points
        {"BBB", 100, true, "0", false},                                      // in an alliance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.myPoints) + (c.inAlliance ? " in" : ""));
        // Points and membership are set before the search, because the search fills the details
        // and the button state checked below. The clan is written straight to the player; the
        // server's table is not told.
        setMyPoints(c.myPoints);
        if (c.inAlliance)
            me().clan = "XYZ";
        else
            me().clan.reset();
        search(c.tag);
        EXPECT_EQ(text(directory->selectedNeededPoints), c.needed);
        EXPECT_EQ(joinClickable(), c.joinable);
        EXPECT_EQ(shown(directory->createButton), !c.inAlliance);
        // The request counter runs on through all cases, so each case compares against its own
        // starting value.
        const size_t before = servers->worldServer().requestCount("joinVellmark");
        // click() reports whether the button took the click, which must agree with the clickable
        // state checked above.
        EXPECT_EQ(directory->selectedJoinButton->button()->click(), c.joinable);
        if (!c.joinable) {
            // Shows nothing is sent: a request sent now would reach the server within this.
            settle(std::chrono::milliseconds(50));
            EXPECT_EQ(servers->worldServer().requestCount("joinVellmark"), before);
        } else {
            ASSERT_TRUE(waitForAnswers("joinVellmark", before + 1));
            // Joined: back out for the next case.
            table().removeMember(c.tag, MY_ID);
            // The clans are loaded again after the table change. A successful join also closes the
            // directory and opens the player's own alliance, so all menus are closed and the
            // directory is opened afresh.
            loadClans();
            OverlayMenu::closeAll();
            directory->open(false);
            eng->step(0);
        }
    }
    // The last case left the player in XYZ; the remaining checks look at the details as a player
    // without an alliance.
    me().clan.reset();
    search("BBB");
    EXPECT_EQ(text(directory->selectedClanStatus), "OPEN");
    EXPECT_EQ(text(directory->selectedDescription), "Bears text");
    EXPECT_EQ(text(directory->selectedMembers), "3 / 20");
    EXPECT_EQ(text(directory->selectedRanking), "1");
    EXPECT_EQ(directory->selectedClanIcon->spriteName, "vellmark/icon/1");
    // The owner comes first and is part of the count: Bea, Bob and Bud make the 3 of "3 / 20".
    EXPECT_EQ(memberTexts(directory->selectedClanMemberListParent),
              (std::vector<std::string>{"Bea owner", "Bob member", "Bud member"}));
    search("CCC");
    EXPECT_EQ(text(directory->selectedClanStatus), "INVITE");
    // A member row opens that player's profile over the directory.
    tap(rows(directory->selectedClanMemberListParent).at(0));
    // The profile lies on top of the directory, which stays open beneath it.
    EXPECT_TRUE(ig->profileMenu->isOpen());
    EXPECT_EQ(ig->profileMenu->shownPlayerId(), CID);
    EXPECT_TRUE(directory->isOpen());
}

TEST_F(VellmarksMenuTest, JoinEndToEnd) {
    // A second chat client, logged in as another player, listens for what the chat server sends
    // out when the join succeeds.
    testserver::ChatTestClient bea(servers->chatServer().port(), "player-20");
    // The join must not happen before the chat server has identified a client, or its message
    // could go out with nobody there to read it.
    ASSERT_TRUE(pumpUntil([this] { return table().clanOf(BEA) && identified(); }));
    directory->open(false);
    nearestArrive(1);
    // Refused first (the alliance turned to invitations meanwhile): nothing changes.
    table().update("BBB", [](json& c) { c["clanStatus"] = 1; });
    // The client was not told of the change, so its button still takes the click and the refusal
    // comes from the server.
    directory->selectedJoinButton->button()->click();
    ASSERT_TRUE(waitForAnswers("joinVellmark", 1));
    EXPECT_FALSE(myTag());
    EXPECT_TRUE(directory->isOpen());
    EXPECT_EQ(heard("clanJoin"), 0);

    table().update("BBB", [](json& c) { c["clanStatus"] = 0; });
    // Cleared so that the single clanJoin sound counted below can only come from the second click.
    engine::AudioLog::clear();
    directory->selectedJoinButton->button()->click();
    ASSERT_TRUE(waitForAnswers("joinVellmark", 2));
    // Index 1 is the second request; index 0 is the refused one.
    EXPECT_EQ(bodies("joinVellmark").at(1), (json{{"Item1", "BBB"}}));
    EXPECT_EQ(myTag(), "BBB");
    // This list leaves out the leader: BBB showed 3 members with Bea, but holds only Bob and Bud
    // before the player is added at the end.
    EXPECT_EQ(PlayerManager::tryGetClan("BBB")->players, (std::vector<int64_t>{BOB, BUD, MY_ID}));
    EXPECT_TRUE(own->isOpen());
    EXPECT_FALSE(directory->isOpen());
    EXPECT_EQ(heard("clanJoin"), 1);
    EXPECT_EQ(table().clanOf(MY_ID), "BBB");

    bool joinSeen = false;
    // Other chat lines may come before the join message, so up to five are read, each with a wait
    // of two seconds. A missing line ends the loop early. The defaults given to value() let a line
    // without these fields be passed over instead of throwing.
    for (int i = 0; i < 5 && !joinSeen; ++i) {
        const auto line = bea.readLine(std::chrono::seconds(2));
        if (!line) break;
        joinSeen = line->value("type", -1) == testserver::ClanRoutes::COMM_VELLMARKJOIN &&
                   line->value("sender", int64_t{0}) == MY_ID && line->value("receiver", int64_t{0}) == -2;
    }
    EXPECT_TRUE(joinSeen);
}

TEST_F(VellmarksMenuTest, FoundingChecksBeforeSending) {
    directory->open(false);
    nearestArrive(1);
    directory->onCreateClanClicked();
    ASSERT_TRUE(shown(directory->createPopup));
    // An expected error of "" means that the label is hidden.
    struct Case {
        const char* name;
        const char* tag;
        const char* nameError;
        const char* tagError;
    };
    // Names need 3 characters and tags 2, counted as characters after trimming. "a  b" is long
    // enough and fails only for its double blank; "bbb" collides with BBB although the case
    // differs. The cases share one popup without a reset, so going from a bad name to a bad tag
    // also shows that the old name error disappears.
    const Case cases[] = {
        {"ab", "nm", "minimumtextlength 3", ""},
        {"Zü", "nm", "minimumtextlength 3", ""},  // two characters, three bytes
        {"a  b", "nm", "naming-restrictions", ""},
        {"Zür", "X", "", "minimumtextlength 2"},
        {"Zür", "A B", "", "clantag-restrictions"},
        {"Zür", "bbb", "", "clantag-taken-error"},
        {"  Northmen  ", "  ü ", "", "minimumtextlength 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.tag);
        directory->vellmarkNameInput->setText(c.name);
        directory->vellmarkTagInput->setText(c.tag);
        directory->onCreateClanSubmitClicked();
        // A hidden label is read as no error, so text left in it from an earlier case does not
        // count.
        EXPECT_EQ(shown(directory->clannameErrorMessage) ? text(directory->clannameErrorMessage) : "",
                  c.nameError);
        EXPECT_EQ(shown(directory->clantagErrorMessage) ? text(directory->clantagErrorMessage) : "",
                  c.tagError);
    }
    // Trimmed and written back.
    EXPECT_EQ(directory->vellmarkNameInput->text(), "Northmen");
    EXPECT_EQ(directory->vellmarkTagInput->text(), "ü");
    // Shows nothing is sent: a request sent now would reach the server within this.
    settle(std::chrono::milliseconds(50));
    EXPECT_EQ(servers->worldServer().requestCount("createClan"), 0u);
}

TEST_F(VellmarksMenuTest, FoundingSendsAndOpensMyAlliance) {
    directory->open(false);
    nearestArrive(1);
    directory->onCreateClanClicked();
    // The starting pictures are read, not assumed; everything expected below is worked out from
    // them.
    const int32_t icon = directory->clanIconRotator.getAct(), banner = directory->clanBannerRotator.getAct();
    EXPECT_EQ(directory->clanIcon->spriteName, "vellmark/icon/" + std::to_string(icon));
    directory->swapIcon(true);
    directory->swapBanner(false);
    const int32_t icon2 = directory->clanIconRotator.getAct(),
                  banner2 = directory->clanBannerRotator.getAct();
    // Both choices run in a ring. swapIcon(true) steps down through 0 to 23, so 0 becomes 23 and 5
    // becomes 4; swapBanner(false) steps up through 0 to 11, so 11 becomes 0.
    EXPECT_EQ(icon2, icon == 0 ? 23 : icon - 1);
    EXPECT_EQ(banner2, banner == 11 ? 0 : banner + 1);

    // Taken meanwhile in another case: the error and a refetch of the tag as typed.
    table().insert(clan("NM", "Other", IVY, json::array(), 0, 0));
    directory->vellmarkNameInput->setText("  Northmen  ");
    directory->vellmarkTagInput->setText("nm");
    directory->description->setText("desc");
    directory->onCreateClanSubmitClicked();
    ASSERT_TRUE(waitForAnswers("createClan", 1));
    // The refused founding makes the client fetch the alliance that holds the tag, so this second
    // answer follows the first.
    ASSERT_TRUE(waitForAnswers("getClan", 1));
    EXPECT_EQ(text(directory->clantagErrorMessage), "clantag-taken-error");
    EXPECT_EQ(bodies("getClan").at(0), (json{{"Item1", "nm"}}));
    EXPECT_TRUE(shown(directory->createPopup));
    EXPECT_FALSE(myTag());

    table().remove("NM");
    // Sent again without retyping: the popup kept its input after the refusal.
    directory->onCreateClanSubmitClicked();
    ASSERT_TRUE(waitForAnswers("createClan", 2));
    // The name travels trimmed but the tag as typed. It is upper case only in the result, where
    // "nm" has become NM.
    EXPECT_EQ(bodies("createClan").at(1), (json{{"Item1", "nm"},
                                                {"Item2", "Northmen"},
                                                {"Item3", "desc"},
                                                {"Item4", icon2},
                                                {"Item5", banner2}}));
    EXPECT_FALSE(shown(directory->createPopup));
    EXPECT_EQ(myTag(), "NM");
    EXPECT_TRUE(own->isOpen());
    EXPECT_EQ(text(own->vellmarkName), "Northmen [NM]");
    EXPECT_EQ(heard("clanJoin"), 1);
}

// The world server's own checks of joining and founding, whatever the client let through.
TEST_F(VellmarksMenuTest, ServerChecksJoiningAndFounding) {
    // 90 points lie below the 100 that HIG asks for, which the points case below depends on.
    setMyPoints(90);
    // Builds a complete founding body in which only tag and name vary, so a refusal can be put
    // down to one of them.
    auto create = [](json tag, json name) {
        return json{{"Item1", tag}, {"Item2", name}, {"Item3", ""}, {"Item4", 0}, {"Item5", 0}};
    };
    struct Case {
        const char* what;
        const char* route;
        std::optional<json> body;
        int status;
    };
    // The order matters: the player has no alliance until "found" succeeds, and the two cases
    // after it need that membership. For joining and founding, 400 answers a malformed body and
    // 429 a well-formed request that the alliances' state rules out; founding while already in an
    // alliance gives 403.
    const std::vector<Case> cases = {
        {"nearest: no hex", "getNearestClans", json{{"Item1", "12"}}, 400},
        {"join: INVITE", "joinVellmark", json{{"Item1", "CCC"}}, 429},
        {"join: full", "joinVellmark", json{{"Item1", "FUL"}}, 429},
        {"join: 90 of 100 points", "joinVellmark", json{{"Item1", "HIG"}}, 429},
        {"join: unknown", "joinVellmark", json{{"Item1", "NOP"}}, 429},
        {"join: no tag", "joinVellmark", json{{"Item1", 5}}, 400},
        {"found: shape", "createClan", json{{"Item1", "NM"}}, 400},
        {"found: short name", "createClan", create("NM", "Zü"), 400},
        {"found: two blanks", "createClan", create("NM", "a  b"), 400},
        {"found: untrimmed", "createClan", create("NM", " Northmen"), 400},
        {"found: short tag", "createClan", create("ü", "Northmen"), 400},
        {"found: blank in tag", "createClan", create("A B", "Northmen"), 400},
        {"found: taken in another case", "createClan", create("bBb", "Northmen"), 429},
        {"no alliance: change", "changeClan", json{{"Item1", "Northmen"}}, 400},
        {"no alliance: revoke", "deleteAllInvitations", std::nullopt, 403},
        {"no alliance: kick", "kickPlayer", json{{"Item1", BOB}}, 403},
        {"no alliance: leave", "leaveVellmark", std::nullopt, 429},
        {"found", "createClan", create("Zür", "Zürich"), 200},
        {"found a second", "createClan", create("NM", "Northmen"), 403},
        {"join while in one", "joinVellmark", json{{"Item1", "BBB"}}, 429},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(statusOf(c.route, c.body), c.status);
    }
    // Only the letters a to z change: in "Zür" the r becomes R while ü stays as it is.
    EXPECT_EQ(table().clanOf(MY_ID), "ZüR");  // the tag in upper case, as the client compares it
}

TEST_F(VellmarksMenuTest, OutsideTextIsEscaped) {
    table().update("BBB", [](json& c) {
        c["name"] = "<b>Bears</b>";
        c["text"] = "<color=red>hi";
    });
    addPlayer(BOB, "<i>Bob", 300, "");
    // Loaded only after both changes, so that the client sees the marked-up texts.
    loadClans();
    directory->openClan("BBB", false);
    eng->step(0);
    // Only the raw tag must be gone while the word remains; how the escaping looks is left open.
    EXPECT_EQ(text(directory->selectedName).find("<b>"), std::string::npos);
    EXPECT_NE(text(directory->selectedName).find("Bears"), std::string::npos);
    EXPECT_EQ(text(directory->selectedDescription).find("<color"), std::string::npos);
    // Index 1 is Bob, because the owner Bea comes first.
    EXPECT_EQ(memberTexts(directory->selectedClanMemberListParent).at(1).find("<i>"), std::string::npos);
    EXPECT_EQ(rowNames().at(0).find("<b>"), std::string::npos);
}

}  // namespace
