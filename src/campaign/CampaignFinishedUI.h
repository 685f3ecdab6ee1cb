#pragma once

#include <optional>
#include <vector>

#include "campaign/CampaignView.h"
#include "engine/Component.h"

class SmartText;
namespace engine {
class GameObject;
class Image;
}  // namespace engine

// The outcome screen of a level: victory or defeat, the three stars with their conditions and the
// loot earned; its close button goes back to the level menu and opens the chests the server opened.
// One per campaign view (CampaignView::campaignFinishedUI). Main thread.
class CampaignFinishedUI final : public engine::Component {
public:
    static constexpr int32_t STARS = 3;

    // Called by the fight manager once the final round has been replayed.
    void showLevelOutcome(const CampaignView::CampaignRound& round);
    // Star 0: the level is won; 1: won without a unit lost; 2: won within the level's
    // maxTurnsForStar; any other: false.
    static bool gotStar(int32_t star, const CampaignView::CampaignRound& round,
                        const ConfigManager::CampaignLevel* level);
    // Run by the star animation.
    void playStarSound(int32_t star);
    // The close button.
    void closeCampaignView();

    // ---- set when the scene is built
    engine::GameObject* victoryBanner = nullptr;
    engine::GameObject* loseBanner = nullptr;
    std::vector<engine::GameObject*> stars;
    std::vector<engine::Image*> checksOrCrosses;
    engine::GameObject* lootListParent = nullptr;
    engine::GameObject* noLootParent = nullptr;
    engine::GameObject* gotLootParent = nullptr;
    SmartText* wonWithinTurnsText = nullptr;

    std::optional<CampaignView::CampaignRound> lastRound;

    // The screen (inactive) on the object of the view's outcome panel.
    static CampaignFinishedUI* build(engine::GameObject& root);
};
