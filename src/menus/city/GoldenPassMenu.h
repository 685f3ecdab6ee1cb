#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ui/OverlayMenu.h"
#include "engine/Animator.h"
#include "engine/Event.h"
#include "world/rules/ConfigManager.h"

class SmartText;
namespace engine {
class GameObject;
class ScrollRect;
class Slider;
}  // namespace engine

// The season-pass screen: my pass points, the level track with its checkpoints, the free and the paid
// reward rows with their claim buttons, the endless reward after the last level, the season's end in
// turns, the points per action and the paid pass's remaining time. The rows are built once per scene
// (rebuild, by the scene director); claims go through the pass controller. Besides the screen it
// keeps the claimable mark up to date while closed, and adds pass points locally when the world model
// reports a finished action. One per in-game scene (IG::goldenPassMenu). Main thread.
class GoldenPassMenu final : public OverlayMenu {
public:
    using GoldenPassActionType = ConfigManager::GoldenPassLootConfig::GoldenPassActionType;
    using Reward = ConfigManager::GoldenPassLootConfig::Level::Reward;

    // Children of a reward element, both rows.
    enum ElementChild : int32_t {
        RESOURCE_IMAGE = 1,  // its child 0: the percent badge
        FLAG_IMAGE = 2,      // its child 0: the count text
        CHEST_HOLDER = 3,
        AMOUNT_TEXT = 4,
        CLAIMED_MARK = 5,
        CLAIM_BUTTON = 6,
        LOCKED_MARK = 7,
    };

    static inline const int32_t OpenButtonPressed = engine::Animator::stringToHash("OpenButtonPressed");

    // ---- set when the scene is built
    engine::GameObject* lootClaimableIndicator = nullptr;  // may be unset: the mark is only kept as state
    engine::ScrollRect* scrollRect = nullptr;
    SmartText* seasonEndingTimer = nullptr;
    SmartText* nextPassLevel = nullptr;
    SmartText* currentPoints = nullptr;
    engine::Slider* currentPointsSlider = nullptr;
    engine::Slider* currentLevelSlider = nullptr;
    std::vector<SmartText*> pointQuestExplanations;  // by action type
    engine::GameObject* activeSubscriptionInfos = nullptr;
    SmartText* activeSubscriptionTimer = nullptr;
    engine::GameObject* buyPassButton = nullptr;
    engine::GameObject* pointsExplanationParent = nullptr;
    engine::Animator* pointsExplPopUpAnimator = nullptr;
    engine::GameObject* checkpointListParent = nullptr;  // its first child is fixed
    std::string checkpointPrefab, infiniteCheckpointPrefab;
    std::string checkpointReachedIcon, checkpointNotReachedIcon;
    engine::GameObject* payPassListParent = nullptr;
    std::string payPassPrefab;
    engine::GameObject* freePassListParent = nullptr;
    std::string freePassPrefab, freePassEmptyPrefab;
    SmartText* infiniteCheckPointCounterText = nullptr;  // found in the endless checkpoint

    // ---- entry points of the world model and the map canvas; they reach the scene's screen, if any
    // Adds the action's configured points to my pass points, updates the claimable mark and
    // redisplays the screen while it is shown. An action without configured points adds nothing.
    static void pointQuestDone(GoldenPassActionType actionType);
    // With reached = my pass points / points per level (none reached without points per level): the
    // mark shows when more free rewards lie below reached than at or below my last claimed free level,
    // or when the paid pass is active and my last claimed paid level is below reached - 1.
    static void updateLootAvailableIndicator();
    // Whether the claimable mark shows.
    static inline bool lootAvailableIndicatorShown = false;

    // ---- the screen
    // Builds the track and both rows from the pass rules; once per scene.
    void rebuild();
    // Shows my pass state on the built rows; also the handler of the pass controller's changes.
    void redisplay();
    // The paid pass's remaining time, while it is active.
    void refreshTimers();
    // Scrolls the track to the furthest paid element reached or claimed.
    void scrollToProgressed();
    void btn_openPointExplanation();
    void btn_closePointExplanation();

    // The elements made by the last rebuild: paid row (one per level and the endless one), free row
    // (one per level, empty ones included) and the checkpoints (the endless one last).
    const std::vector<engine::GameObject*>& payElements() const { return payRow; }
    const std::vector<engine::GameObject*>& freeElements() const { return freeRow; }
    const std::vector<engine::GameObject*>& checkpoints() const { return checkpointRow; }

    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

    // The screen (closed) under parent, its templates registered, and the claimable mark under
    // markParent (none without one).
    static GoldenPassMenu* build(engine::GameObject& parent, engine::GameObject* markParent);

protected:
    void LateOnEnable() override;

private:
    void fillElement(engine::GameObject& element, const Reward& reward, int32_t claimIndex);

    std::vector<engine::GameObject*> payRow, freeRow, checkpointRow;
    std::vector<bool> hasFreeReward;           // by level index, as built
    engine::Event<>::Subscription passChange;  // held while enabled
};
