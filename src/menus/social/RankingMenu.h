#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/OverlayMenu.h"

class Clan;
class Player;
class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class Image;
class ScrollRect;
}  // namespace engine

// The world's rankings: the living human players, the alliances, and the win condition with the three
// leading alliances' shares of all points, paged 50 rows a page, with the gems my place would earn.
// Computed from the loaded world; sends nothing. Main thread.
class RankingMenu final : public OverlayMenu {
public:
    static constexpr int32_t PLAYERS = 0, VELLMARKS = 1, WINCONDITION = 2;

    // The gems of a 0-based place: 1000 down to 600 for the first five, 500 down to 30 to place 99,
    // none from place 100 on and for no place (-1).
    static int32_t calcDiamondsForRank(int32_t place);
    // An alliance's share of all points in percent, floored, in single precision; 0 when nobody has
    // points.
    static int32_t shareOf(int32_t rankPoints, float pointSum);
    // The points of the living human players, summed as a float.
    static float pointSum();
    // The loaded alliances and the living human players, best first.
    static std::vector<std::shared_ptr<Clan>> sortedClans();
    static std::vector<std::shared_ptr<Player>> sortedPlayers();
    // The win-condition line over the lists, with its addendum.
    static std::string winConditionText();

    void onFreshOpen() override;
    void switchMode(int32_t newMode);
    void moveList(bool down);
    void redisplay();

    // The menu under parent, hidden.
    static RankingMenu* build(engine::GameObject& parent);

    // ---- set when the menu is built
    engine::GameObject *someRankingWindow = nullptr, *selectIndicatorPlayer = nullptr,
                       *playerDetailsParent = nullptr;
    std::string playerElementPrefab, vellmarkElementPrefab;
    engine::Image* playerProfilePicture = nullptr;
    SmartText *playerPointsText = nullptr, *playerRankText = nullptr;
    engine::GameObject *selectIndicatorVellmark = nullptr, *vellmarkDetailsParent = nullptr;
    engine::Image *vellmarkLogoIcon = nullptr, *vellmarkLogoBackground = nullptr;
    SmartText *vellmarkPointsText = nullptr, *vellmarkRankText = nullptr, *vellmarkMemberText = nullptr;
    SmartText *winconditionValueTextLA = nullptr, *currentPageText = nullptr;
    SmartButton *previousPageButton = nullptr, *nextPageButton = nullptr;
    engine::GameObject* listParent = nullptr;
    engine::ScrollRect* listScrollRect = nullptr;
    std::string brighterBackgroundForElement;
    int32_t pagelength = 50;
    SmartButton* infoButtonCasual = nullptr;
    engine::GameObject *selectIndicatorWincon = nullptr, *winconditionWindow = nullptr;
    SmartText *currentFirstVellmarkTag = nullptr, *currentSecondVellmarkTag = nullptr,
              *currentThirdVellmarkTag = nullptr;
    SmartText* currentRewardValue = nullptr;

    // ---- state
    int32_t currentPagePlayer = 0;
    int32_t currentPageVellmark = 0;
    int32_t mode = PLAYERS;
    int32_t myRank = -1;

private:
    void showPage(int32_t page, size_t count);
    void showVellmarks(const std::vector<std::shared_ptr<Clan>>& clans, float sum);
    void showPlayers();
    void clearList();
    void scrollToTop();
};
