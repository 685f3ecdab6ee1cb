#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/net/ResponsibleBehaviour.h"
#include "core/ui/OverlayMenuServices.h"

namespace engine {
class Animator;
class GameObject;
class Image;
}  // namespace engine
class OverlayMenu;
class SmartButton;
class SmartText;
class StackedActivate;
enum class GlobalResource : int32_t;
enum class LocalResource : int32_t;

// The HUD of the in-game scene, shared by the map and the city view: round and countdown (with the
// gong before the round), the server's pause states, my rank, points and morale, the six global
// resources with their count-up, the running research, the menu button row and the defeat notice.
// It confirms the spawn point of a player who is choosing one and leaves a world after defeat. Owned
// by the in-game registry's object; other parts reach it as InGameInteraction::S->sharedCanvasController.
// Main thread.
class SharedCanvasController final : public ResponsibleBehaviour, public MenuStackHud {
public:
    static constexpr float rattleTime = 1.5f;  // seconds of a count-up
    static constexpr int64_t GONG_FROM_MS = 11'000;
    static constexpr int64_t GONG_UNTIL_MS = 11'999;
    static constexpr int32_t FLY_MAX_ICONS = 35;
    static constexpr int32_t FLY_MIN_SPREAD = 150;
    static constexpr int32_t FLY_SPREAD_PER_ICON = 6;
    static constexpr int32_t GOLDEN_MORALE_ABOVE = 700;
    static constexpr const char* QUEST_QUEUE_ROW_TEMPLATE = "QuestQueueRow";

    // ---- called from other parts
    // Adds `amount` to the part of res still being counted up and restarts its count-up.
    void rattleResource(GlobalResource res, float amount);
    // Icons of the resource (a global one, else a local one, else none) fly from elementParent into
    // the HUD: min(amount, 35) of them, at least one, each via a random waypoint.
    void spawnAndFlyInResource(std::optional<GlobalResource> global, std::optional<LocalResource> local,
                               engine::GameObject& elementParent, int32_t amount);
    // The element flies from where it is on screen to the chest target.
    void flyInChest(engine::GameObject& element);
    // The point label shows my rank_points as a short number.
    void updateRankPointDisplay();
    // My alliance's menu when I am in one, else the alliance list; not stacked.
    void onVellmarkButtonClicked();
    void closeMenuButtonRow();
    bool isMenuButtonRowOpen() const { return buttonsBarOpen; }
    int64_t lastAnimated() const override { return lastAnimatedMs; }

    // ---- bound to buttons when the scene is built
    void onMenuButtonPressed();
    void onPowerButtonClicked();
    void changeShowRates();
    void openOrCloseQuestsQueue();
    void closeDeathNotification();
    void onDeathLeaveClicked();
    void onDeathLeaveToCasualClicked();
    void onSpawnSelectClicked();

    // The resource labels as amounts or rates, counting parts left out.
    void redisplayResourceBar();

    void awake() override;
    void onEnable() override;
    void start() override;
    void update(float dt) override;

    // The HUD on canvas with its objects under it: the row closed, the quest queue open.
    static SharedCanvasController* build(engine::GameObject& canvas);
    // Places a button of the menu column (a child of allMenuButtons) below the ones before it.
    static void placeInMenuRow(SmartButton& button);

    // ---- set when the scene is built
    SmartText *roundCURR = nullptr, *points = nullptr;
    SmartButton* nextRoungInButton = nullptr;
    SmartText *nextRoundIn = nullptr, *nextRoundInPrefix = nullptr;
    engine::Animator* menuButtons = nullptr;
    engine::GameObject *profileButtonInvitationsIndicator = nullptr,
                       *newInvitationsOrItemsIndicator = nullptr, *newItemsIndicator = nullptr;
    engine::GameObject *flyingChestTarget = nullptr, *flyingLocalResourceTarget = nullptr;
    std::string flyingResourcePrefab;
    engine::GameObject* showRank = nullptr;
    SmartText* rankValueText = nullptr;
    OverlayMenu *vellmarksMenu = nullptr, *vellmarkMenu = nullptr;
    SmartButton* questButton = nullptr;  // opens questMenu
    OverlayMenu* questMenu = nullptr;    // the quest screen, set by the scene builder
    SmartText* claimableQuestNumber = nullptr;
    engine::GameObject *questElementsGrid = nullptr, *allMenuButtons = nullptr, *questParent = nullptr;
    std::string questElement;
    bool questsQueueOpened = true;
    engine::Image* moralSmiley = nullptr;
    engine::GameObject* goldenMoralSmileyEffect = nullptr;
    SmartText* moralValue = nullptr;
    SmartText *globalCrownsValue = nullptr, *globalIronValue = nullptr, *globalGoldValue = nullptr,
              *globalHorsesValue = nullptr, *globalDiamondsValue = nullptr, *globalScienceValue = nullptr;
    engine::GameObject* ifResearchActive = nullptr;
    engine::Image* activeResearchFill = nullptr;
    SmartButton *researchMenuButton = nullptr, *premiumMenuButton = nullptr, *vellmarkMenuButton = nullptr,
                *craftingMenuButton = nullptr, *campaignMenuButton = nullptr, *buttonRowOpenButton = nullptr;
    engine::GameObject *youHaveBeenDefeatedParent = nullptr, *youHaveBeenDefeatedNotification = nullptr,
                       *youHaveBeenDefeatedOverlay = nullptr;
    SmartButton *clearDeathConfirmButton = nullptr, *clearDeathSwitchToCasualConfirmButton = nullptr,
                *chooseSpawnLocationConfirmButton = nullptr;
    StackedActivate *menuButtonRowStackedActivate = nullptr, *researchButtonStackedActivate = nullptr,
                    *questButtonStackedActivate = nullptr;
    // Bound by the scene builder: the own profile and the rankings.
    SmartButton *profileButton = nullptr, *rankingButton = nullptr;

    // ---- state
    std::array<float, 6> rattlingResources{};          // by GlobalResource: the part still counted up
    std::array<float, 6> rattlingResourcesTimeLeft{};  // seconds left of each count-up
    bool buttonsBarOpen = false;
    int64_t lastAnimatedMs = 0;  // Utils::Now of the last opening or closing of the button row
    bool showRates = false;
    bool gongstarted = false;
    float lastUpdate = 0.f;          // seconds until the next periodic redisplay
    bool resourceBarFailed = false;  // the storages could not be read; reported once

private:
    SmartText* labelOf(GlobalResource res) const;
    void setLabel(SmartText* label, const std::string& text);
    void showMorale();
    void updateResearchProgress();
    void leaveAfterDeath();
};
