/*
 * Opens the player's own profile and then the rankings on the generated world, and compares what
 * they show with the player's record. The fixture signs in and polls until the menus can open and
 * that record exists. The record supplies the expected name, points, alliance and item count,
 * while the ranking menu's own sorted list supplies the expected number of rows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/app/AppFixture.h"
#include "core/ui/OverlayMenuServices.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "map/views/CEO.h"
#include "guidance/IG.h"
#include "menus/social/PlayerOrVellmarkElement.h"
#include "menus/social/ProfileMenu.h"
#include "menus/social/RankingMenu.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

class DefaultRunProfile : public AppFixture {
protected:
    // The signed-in player on the generated world, as the program's default run has him, once menus
    // may open.
    void joinGeneratedWorld() {
        signInToGeneratedWorld();
        runAtPace([] { return IG::S && IG::S->ceo && OverlayMenuServices::scene() && hasMyself(); });
    }
    // Turns the exception thrown while there is no player record into false, so the wait can poll
    // it.
    static bool hasMyself() {
        try {
            PlayerManager::getMyself();
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }
    // A missing text or label reads as an empty string, so a check on it fails instead of
    // crashing.
    static std::string text(const SmartText* t) { return t && t->label() ? t->label()->text : ""; }
};

}  // namespace

// "--open-menu Profile" and "--open-menu Rankings" on the generated world.
TEST_F(DefaultRunProfile, MyProfileAndTheRankingsOfTheGeneratedWorld) {
    joinGeneratedWorld();
    ASSERT_TRUE(IG::S && IG::S->profileMenu && IG::S->rankingMenu) << eng->activeSceneName();
    const LocalMe& me = PlayerManager::getMyself();
    // This has to stop the test when it fails, because the clan is dereferenced further down.
    ASSERT_TRUE(me.clan) << "the generated world puts me into its first alliance";

    ProfileMenu& profile = *IG::S->profileMenu;
    profile.openMyself();
    eng->step(0);
    ASSERT_TRUE(profile.isOpen());
    EXPECT_EQ(text(profile.username), me.username);
    EXPECT_EQ(text(profile.points), std::to_string(me.pointsFromLastRound));
    EXPECT_TRUE(profile.clanElement->activeSelf());
    EXPECT_NE(text(profile.clanname).find("[" + *me.clan + "]"), std::string::npos);
    EXPECT_TRUE(profile.checkMyInvitationsButton->gameObject().activeSelf());
    // One's own profile offers the invitations button and hides the private message button.
    EXPECT_FALSE(profile.privateMessageButton->gameObject().activeSelf());
    // Sums the children over all slots, so an empty slot adds 0 and the total can be compared with
    // the number of equipped items.
    size_t tiles = 0;
    for (engine::GameObject* slot : profile.itemParents) tiles += static_cast<size_t>(slot->childCount());
    EXPECT_EQ(tiles, me.equippedItems.size()) << "one tile per equipped item";

    RankingMenu& ranking = *IG::S->rankingMenu;
    ranking.open(false);
    eng->step(0);
    ASSERT_TRUE(ranking.isOpen());
    const auto players = RankingMenu::sortedPlayers();
    size_t rows = 0, mine = 0;
    for (engine::GameObject* o : ranking.listParent->children()) {
        auto* row = o->getComponent<PlayerOrVellmarkElement>();
        // Destroyed rows can still be among the children, and counting them would make the total
        // too high.
        if (!row || o->isDestroyed()) continue;
        ++rows;
        // My own row is recognised by its brighter background sprite; exactly one row may carry
        // it.
        mine += row->background->spriteName == ranking.brighterBackgroundForElement ? 1 : 0;
    }
    // The list stops at 50 rows: 12 players give 12 rows, 120 players give 50.
    EXPECT_EQ(rows, std::min<size_t>(players.size(), 50));
    EXPECT_EQ(mine, 1u);
    // myRank counts from 0, so rank 0 is shown as "1".
    EXPECT_EQ(text(ranking.playerRankText), std::to_string(ranking.myRank + 1));
    ranking.switchMode(RankingMenu::VELLMARKS);
    EXPECT_TRUE(ranking.vellmarkDetailsParent->activeSelf());
    EXPECT_FALSE(RankingMenu::sortedClans().empty());
}
