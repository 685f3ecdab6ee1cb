/*
 * Checks the ranking window and the winning pop-up against a world whose players and alliances
 * each test puts in by hand. Points go into GameStateLoader::currState first, then the menu is
 * opened or redisplayed, and the test reads the label texts, sprites and active flags that result.
 * Places and pages are counted from 0 inside the menu and from 1 in its texts, so most expected
 * values come in such pairs. Menus keep what they drew until they are opened or redisplayed, so a
 * change to the world has to be followed by one of the two before the labels are read.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SocialMenuFixture.h"
#include "core/geometry/Utils.h"
#include "engine/ui/Image.h"
#include "menus/social/PlayerOrVellmarkElement.h"

namespace {

using json = nlohmann::json;
using ElementType = PlayerOrVellmarkElement::ElementType;

// Places count from 0, so 0 is the winner and 99 the last place with a reward. 100 and -1 lie just
// outside the range on either side and give 0.
TEST(RankingRewards, GemsByPlace) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 1000}, {4, 600}, {5, 500}, {99, 30}, {100, 0}, {-1, 0}};
    for (const auto& [place, gems] : cases) {
        SCOPED_TRACE(place);
        EXPECT_EQ(RankingMenu::calcDiamondsForRank(place), gems);
    }
    // Shares are cut down to whole percents, not rounded: 2000 of 3000 is 66.67 and gives 66. A
    // total of 0 gives 0 and not a division by zero.
    EXPECT_EQ(RankingMenu::shareOf(1000, 3000.f), 33);
    EXPECT_EQ(RankingMenu::shareOf(2000, 3000.f), 66);
    EXPECT_EQ(RankingMenu::shareOf(50, 0.f), 0) << "nobody has points";
}

// Works on the ranking menu through its own fields, so a test can jump to a page or read rows
// without going through the buttons.
class RankingMenuTest : public SocialMenuFixture {
protected:
    // Other players with these points (ids from 1000 on).
    void addPlayers(int count, int32_t points, int64_t firstId = 1000) {
        // Ids run on from firstId. A second group needs its own firstId outside the first range,
        // because addPlayer replaces a player whose id is already loaded.
        for (int i = 0; i < count; ++i) addPlayer(firstId + i, {{"pointsFromLastRound", points}});
    }
    // Loads my whole record again with other points. The tests use -1 for a player who has no
    // place in the ranking.
    void setMyPoints(int32_t points) {
        json r = myRecord(eng->nowMs());
        r["pointsFromLastRound"] = points;
        loadMyRecord(r);
    }
    // Rows in the order they are listed on the current page. Destroyed ones are skipped because a
    // redisplay may leave the old rows among the children, and they would be counted along with
    // the new ones.
    std::vector<PlayerOrVellmarkElement*> rows() const {
        std::vector<PlayerOrVellmarkElement*> out;
        for (engine::GameObject* o : ig->rankingMenu->listParent->children())
            if (!o->isDestroyed())
                if (auto* row = o->getComponent<PlayerOrVellmarkElement>()) out.push_back(row);
        return out;
    }
    // The page counts from 0. Setting the field alone changes nothing on screen; redisplay draws
    // the rows and the page buttons from it.
    void showPage(int32_t page) {
        ranking().currentPagePlayer = page;
        ranking().redisplay();
    }
};

TEST_F(RankingMenuTest, PagesOfFiftyPlayers) {
    // My record has 100 points by default, more than the 50 of the others, which puts me on the
    // first row.
    addPlayers(99, 50);  // with me, 100
    ranking().open(false);
    EXPECT_EQ(ranking().currentPagePlayer, 0);
    EXPECT_EQ(rows().size(), 50u);
    EXPECT_EQ(text(rows()[0]->place), "1.");
    EXPECT_EQ(text(rows()[0]->diamondsAmount), "1000");
    EXPECT_EQ(rows()[0]->background->spriteName, ranking().brighterBackgroundForElement) << "my row";
    EXPECT_NE(rows()[1]->background->spriteName, ranking().brighterBackgroundForElement);
    showPage(1);
    EXPECT_TRUE(shown(ranking().nextPageButton)) << "1 < 100 / 50";
    EXPECT_TRUE(shown(ranking().previousPageButton));
    EXPECT_EQ(text(ranking().currentPageText), "2");
    // The last row of page 1 is place 50 + 49 = 99 counted from 0, the last one with a reward.
    EXPECT_EQ(text(rows().back()->diamondsAmount), "30") << "place 99";
    // Page 2 would begin at place 100, and 100 players fill only the places 0 to 99.
    showPage(2);
    EXPECT_TRUE(rows().empty());

    GameStateLoader::currState->players.remove(1000);
    // The page is drawn again because removing a player does not touch the buttons. Now 99 / 50 is
    // 1 in whole numbers, and page 1 is no longer below it.
    showPage(1);
    EXPECT_FALSE(shown(ranking().nextPageButton)) << "99 players";
}

TEST_F(RankingMenuTest, OpensOnThePageOfMyPlace) {
    // With my 100 points, 73 players stand above me and the 10 with 5 points below. My place is 73
    // counted from 0, shown as 74, and 73 / 50 gives page 1.
    addPlayers(73, 500);
    addPlayers(10, 5, 2000);
    ranking().open(false);
    EXPECT_EQ(ranking().myRank, 73);
    EXPECT_EQ(ranking().currentPagePlayer, 1);
    EXPECT_EQ(text(ranking().currentRewardValue), "160");
    EXPECT_EQ(text(ranking().playerRankText), "74");
    OverlayMenu::closeAll();

    // Without a place there is no page to jump to, so the menu opens on the first one, with a dash
    // for the rank and a reward of 0.
    setMyPoints(-1);
    ranking().open(false);
    EXPECT_EQ(ranking().myRank, -1);
    EXPECT_EQ(ranking().currentPagePlayer, 0);
    EXPECT_EQ(text(ranking().currentRewardValue), "0");
    EXPECT_EQ(text(ranking().playerRankText), "-");
}

TEST_F(RankingMenuTest, AllianceRowsSharesAndTheWinConditionTags) {
    // My points are set to 0 so that the total is exactly 3000 and the shares come out as 33 and
    // 66 percent.
    setMyPoints(0);
    addPlayer(1, {{"pointsFromLastRound", 1000}});
    addPlayer(2, {{"pointsFromLastRound", 2000}});
    addPlayer(3, {{"pointsFromLastRound", 0}});
    addClan("AAA", 1, {3}, 1000);
    addClan("BBB", 2, {}, 2000);
    // The tag on the player and the alliance's list of members are separate data. setClanOf writes
    // only the tag, so my id is added to the list by hand on the next line; otherwise AAA would
    // count 2 members.
    setClanOf(MY_ID, "AAA");
    GameStateLoader::currState->clans.tryGet("AAA")->get()->players.push_back(MY_ID);
    ranking().open(false);
    ranking().switchMode(RankingMenu::VELLMARKS);
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(text(rows()[0]->name), "BBB folk [BBB]");
    // BBB has an empty member list, and its leader is counted on top of it.
    EXPECT_EQ(text(rows()[0]->members), "1 / 20");
    EXPECT_EQ(text(rows()[1]->members), "3 / 20") << "two members and the leader";
    EXPECT_EQ(text(rows()[1]->rank_points_value), "1000 (33%)");
    // An alliance row marks itself on its frame, while a player row does so on its background.
    EXPECT_EQ(rows()[1]->frame->spriteName, ranking().brighterBackgroundForElement) << "my alliance";
    EXPECT_TRUE(ranking().vellmarkDetailsParent->activeSelf());
    EXPECT_EQ(text(ranking().vellmarkRankText), "2");
    rows()[0]->gameObject().getComponent<engine::Button>()->click();
    EXPECT_EQ(ig->vellmarksMenu->openedClanTag, "BBB");

    OverlayMenu::closeAll();
    ranking().open(false);
    ranking().switchMode(RankingMenu::WINCONDITION);
    EXPECT_FALSE(ranking().someRankingWindow->activeSelf());
    // The share is the alliance's points over the points of all players: 2000 of 3000. The third
    // label stays empty because there are only two alliances.
    EXPECT_EQ(text(ranking().currentFirstVellmarkTag), "BBB <color=#FFE43E>(66%)");
    EXPECT_EQ(text(ranking().currentSecondVellmarkTag), "AAA <color=#FFE43E>(33%)");
    EXPECT_EQ(text(ranking().currentThirdVellmarkTag), "");

    // Only players with 0 points are left, so the total is 0 and the share falls to 0. BBB still
    // leads, because the alliances keep their own points.
    GameStateLoader::currState->players.remove(1);
    GameStateLoader::currState->players.remove(2);
    ranking().redisplay();
    EXPECT_EQ(text(ranking().currentFirstVellmarkTag), "BBB <color=#FFE43E>(0%)") << "no points at all";
}

// Walks through the forms of the win condition text by world type, rounds played and rounds held.
// A placeholder such as {1} left in an expected text means that the menu passed no value for it.
TEST_F(RankingMenuTest, WinConditionLine) {
    addPlayer(1, {{"pointsFromLastRound", 300}});
    addClan("WIN", 1, {}, 100);  // 100 of 400 points: 25%
    using T = GameServerInstance::GameServerType;
    struct Case {
        T type;
        int32_t cur, last, held;
        bool withAlliance;
        std::string want;
    };
    // In the casual cases the rounds still to hold are 12 less those held, so 5 held leaves 7 and
    // 12 held is a win. In the hardcore case the number is the rounds left, 50 - 10 = 40. The name
    // WIN folk is shown in capitals.
    const Case cases[] = {
        {T::CASUAL, 5, 10, 0, true,
         "winconditiontextcasualnotstarted|10|{1}|{2}\nwinconditiontextcasualstarted|60|12|{2}+addendum"},
        {T::CASUAL, 10, 10, 0, true, "winconditiontextcasualstarted|60|12|{2}+addendum"},
        {T::CASUAL, 10, 10, 5, true, "winconditiontextcasualvellmarkiswinning|WIN FOLK|60|7+addendum"},
        {T::CASUAL, 10, 10, 12, true, "vellmarkhaswon|WIN FOLK|25|{2}+addendum"},
        {T::HARDCORE, 10, 50, 0, true, "winconditiontexttryhard|40|{1}|{2}+addendum"},
        {T::SPEED, 50, 50, 0, true, "vellmarkhaswon|WIN FOLK|25|{2}+addendum"},
        {T::CASUAL, 10, 10, 5, false, "+addendum"},
        {T::HARDCORE, 50, 50, 0, false, "+addendum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        setWorldType(c.type);
        auto& s = *GameStateLoader::currState;
        s.current_GLOBAL_Round = c.cur;
        s.lastServerRound = c.last;
        s.endgameroundshold = c.held;
        // The alliance is not put back afterwards, so the cases without one have to stay at the
        // end of the table.
        if (!c.withAlliance) s.clans.remove("WIN");
        EXPECT_EQ(RankingMenu::winConditionText(), c.want);
    }
}

TEST_F(RankingMenuTest, RowsLabelPlacesTrophiesAndLastLogin) {
    engine::GameObject* parent = eng->createObject("Rows");
    struct Case {
        int32_t place;
        std::string label;
        int trophy;  // the one shown, -1 none
    };
    const Case cases[] = {{0, "1.", 0}, {2, "3.", 2}, {3, "4.", -1}, {-2, "", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        auto* row = PlayerOrVellmarkElement::build(*parent);
        row->setInfo(ElementType::RANKING_PLAYER, "n", "1", "", "", "", "", c.place, nullptr, 0, 0);
        EXPECT_EQ(text(row->place), c.label);
        const auto trophies = row->trophy->children();
        // Each of the first three places has its own trophy at the same index, and the other two
        // must be off.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(trophies[static_cast<size_t>(i)]->activeSelf(), i == c.trophy);
    }
    // The limit itself still hides the label and one millisecond more shows it. The entry -1
    // stands for a login time of 0, which hides the label although its age would be far past the
    // limit.
    const int64_t day36 = PlayerOrVellmarkElement::LAST_ONLINE_SHOWN_AFTER_MS;
    for (const auto& [ago, shownAfter] : {std::pair{day36 + 1, true}, {day36, false}, {-1, false}}) {
        SCOPED_TRACE(ago);
        auto* row = PlayerOrVellmarkElement::build(*parent);
        const int64_t at = ago < 0 ? 0 : Utils::Now() - ago;
        // The place 4 would read 5. in a ranking row; a member row ignores it and shows the member
        // text instead.
        row->setInfo(ElementType::VELLMARK_PLAYER, "n", "1", "", "", "", "Leader", 4, nullptr, at, 0);
        EXPECT_EQ(row->lastTimeOnline->gameObject().activeSelf(), shownAfter);
        if (shownAfter) {
            // rfind from position 0 can match only at the start, so this checks the key and leaves
            // out the part that depends on the time.
            EXPECT_EQ(text(row->lastTimeOnline).rfind("lasttimeonline|", 0), 0u);
        }
        EXPECT_EQ(text(row->place), "") << "member rows have no place";
        EXPECT_EQ(text(row->memberText), "Leader");
    }
}

class WinningPopupTest : public SocialMenuFixture {
protected:
    WinningVellmarkInfoPopup& popup() { return *ig->winningVellmarkInfoPopup; }
};

// Opens the pop-up once for each world state and checks which of its frames is on. The alliance
// has 100 of 200 points, hence the 50 in the texts.
TEST_F(WinningPopupTest, FramesByWorldTypeAndRounds) {
    // Sets the number of rounds to hold, on which the casual cases depend: 10 held leaves 0 and
    // still counts as winning, 11 held is a win.
    ConfigManager::editTables([](ConfigManager::Tables& t) { t.vellmarkWinDurationinRounds = 10; });
    addPlayer(1, {{"pointsFromLastRound", 100}});
    addClan("WIN", 1, {}, 100);  // 100 of 200 points
    using T = GameServerInstance::GameServerType;
    using F = WinningVellmarkInfoPopup::Frame;
    struct Case {
        T type;
        int32_t cur, last, held;
        F frame;
        std::string text1;
    };
    const Case cases[] = {
        {T::HARDCORE, 8, 20, 0, F::WINNING, "clan-is-winning-warning|WIN FOLK|50|{2}"},
        {T::HARDCORE, 20, 20, 0, F::WON, ""},
        {T::CASUAL, 20, 20, 10, F::WINNING, "winconditiontextcasualvellmarkiswinning|WIN FOLK|60|0"},
        {T::CASUAL, 20, 20, 11, F::WON, ""},
        {T::CASUAL, 20, 20, 0, F::NONE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.frame));
        setWorldType(c.type);
        auto& s = *GameStateLoader::currState;
        s.current_GLOBAL_Round = c.cur;
        s.lastServerRound = c.last;
        s.endgameroundshold = c.held;
        stepMs(5'000);  // the last warning has ended
        // Without this the warnings of earlier cases would be counted too, and the check for
        // exactly one would fail from the second case on.
        engine::AudioLog::clear();
        popup().open(false);
        eng->step(0);
        ASSERT_TRUE(popup().isOpen());
        EXPECT_EQ(popup().shownFrame(), c.frame);
        EXPECT_EQ(popup().worldNotOverObject->activeSelf(), c.frame == F::WINNING);
        EXPECT_EQ(popup().worldOverObject->activeSelf(), c.frame == F::WON);
        if (c.frame == F::WINNING) {
            EXPECT_EQ(text(popup().text1), c.text1);
        }
        // Only worlds that are not casual end at a fixed round, so only they count down to it: 20
        // - 8 = 12.
        const bool ends = c.type != T::CASUAL && c.frame == F::WINNING;
        EXPECT_EQ(popup().worldEndsInText->gameObject().activeSelf(), ends);
        if (ends) {
            EXPECT_EQ(text(popup().worldEndsInText), "world-ends-in|12|{1}|{2}");
        }
        if (c.frame == F::WON) {
            EXPECT_EQ(popup().iconBorder->color, popup().imageColor);
            EXPECT_EQ(text(popup().winnerText), "vellmarkhaswon|WIN FOLK|50|{2}");
        }
        EXPECT_EQ(popup().vellmarkIcon->spriteName, g->uiStorage->vellmarkIcons[0]);
        // The warning sounds for every frame, also for the case in which neither the winning nor
        // the won part is shown.
        EXPECT_EQ(heard("vellmarkIsWinningWarning"), 1);
        OverlayMenu::closeAll();
    }
    GameStateLoader::currState->clans.remove("WIN");
    popup().open(false);
    EXPECT_FALSE(popup().isOpen()) << "no alliance";
}

}  // namespace
