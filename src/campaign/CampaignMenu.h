#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"
#include "engine/math/Vector3.h"

class LevelObject;
class SelectableElementFrame;
class SmartButton;
class SmartText;
namespace engine {
class Animator;
class GameObject;
class Image;
class RectTransform;
}  // namespace engine

// The campaign's level menu: pages of level buttons that slide sideways, the selected level's stars
// and rewards, its rules window with the start button, and the way back to the world selection.
// Shown while no level is played. One per campaign scene (CS::campaignMenu), under the full-screen
// menu parent. Main thread.
class CampaignMenu final : public ResponsibleBehaviour {
public:
    static constexpr int32_t LEVELS_PER_PAGE = 15;
    static constexpr float TRANSITION_SPEED = 13.0f;
    // The page row stops sliding this close to its target.
    static constexpr float SLIDE_STOP_DISTANCE = 0.01f;

    // ---- queries on the account record and the campaign's rules
    // Level 0 always; another when the level before has a star and the stars add up to its
    // minTotalStars.
    static bool isCampaignLevelUnlocked(int32_t levelId);
    // The level's progress entry; 0 for a level the record does not list.
    static int32_t getCampaignLevelStars(int32_t levelId);
    static int32_t totalStars();
    static int32_t levelCount();

    // ---- the buttons
    void onSelectedLevelChange();
    void showLevelRules(bool activate);
    void startLevel();
    void switchMap(bool toLeft);
    void leaveCampaign();

    // ---- engine calls
    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

    // ---- set when the scene is built
    SelectableElementFrame* levelFrame = nullptr;
    std::vector<LevelObject*> levelSelectors;            // one per level, in level order; made for the rules
    engine::RectTransform* mapsGridTransform = nullptr;  // the row of pages
    SmartButton* swapToPreviousMapButton = nullptr;
    SmartButton* swapToNextMapButton = nullptr;
    SmartText* totalStarsText = nullptr;
    engine::Animator* levelLootWindow = nullptr;
    SmartText* earnedStarsText = nullptr;
    std::vector<engine::GameObject*> earnedStars;  // three
    engine::GameObject* rewardsParent = nullptr;
    std::string rewardPrefab;  // the RewardItem template, also the outcome screen's
    engine::Animator* levelRulesWindow = nullptr;
    SmartText* winWithinTurnsText = nullptr;
    engine::GameObject* rewardsAlreadyClaimed = nullptr;
    engine::GameObject* neededTotalStars = nullptr;
    SmartText* neededTotalStarsText = nullptr;
    engine::GameObject* neededOrRecommendedInfo = nullptr;
    engine::Image* recommendedUnitBackground = nullptr;
    engine::Image* recommendedUnitIcon = nullptr;
    SmartText* unitName = nullptr;
    SmartButton* startButton = nullptr;
    SmartButton* showLevelRulesButton = nullptr;
    SmartButton* closeButton = nullptr;

    // ---- state
    int32_t currentMap = 0;
    engine::Vector3 targetLocalPosition{};

    // The menu (inactive) under parent.
    static CampaignMenu* build(engine::GameObject& parent);

private:
    void showPageButtons();
    // Page buttons of the level count: one button per level on pages of LEVELS_PER_PAGE.
    void makeLevelButtons();
    float pageWidth() const;

    engine::GameObject* pagesParent = nullptr;
    engine::Event<>::Subscription selectionChanged;
};
