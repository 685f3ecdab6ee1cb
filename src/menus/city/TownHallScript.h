#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/OverlayMenu.h"
#include "engine/Event.h"
#include "world/model/RealtimeCity.h"

class BuildingCardScript;
class SmartButton;
class SmartText;
namespace engine {
class Animator;
class GameObject;
class Image;
class ScrollRect;
}  // namespace engine

// The town hall of the city shown in the city view: one card per building type with its level, the
// upgrade pop-up with the next level's costs, duration and gains, the building under construction
// with its remaining time and gem price, the waiting queue with its free and locked slots, and the
// building-speed bonuses. The player's upgrade, cancel and gem-finish go to the building controller,
// whose change event redisplays the menu. Keeps no copy of city data. One per in-game scene
// (IG::townHallScript). Main thread.
class TownHallScript final : public OverlayMenu {
public:
    using BuildingType = RealtimeCity::Building::BuildingType;

    // What the town hall asks of the quests and the tutorials, installed by the scene builder. Unset:
    // no quests, no tutorial, every building allowed.
    struct Quest {
        std::optional<BuildingType> relatedBuilding;
        bool stageClaimed = false;  // a stage of it was claimed
        bool claimedAllStages = false;
        int64_t nextThreshold = 0;  // of the next stage, while one is left
    };
    struct Hooks {
        std::function<std::vector<Quest>()> questTable;       // every quest, by id
        std::function<std::vector<Quest>()> availableQuests;  // the quest list, in its order
        std::function<bool()> inAnyTutorial;
        std::function<bool(BuildingType)> isBuildingAllowed;
        std::function<void()> showTutorialBlockedFeatureWarning;
    };
    static inline Hooks hooks;

    // Children of the queue slot template.
    enum SlotChild : int32_t { LOCKED_SLOT = 0, FREE_SLOT = 1, FILLED_SLOT = 2 };
    // Children of a filled slot.
    enum FilledChild : int32_t { FILLED_ICON = 1, FILLED_CANCEL = 2, FILLED_LEVEL = 3 };

    // Rebuilds bonuses, queue head, slots and cards from the selected city.
    void redisplay();
    // Handler of the building controller's changes: redisplays for the selected city only.
    void onBuildingFinished(int64_t cityId);
    // Opens or refreshes the upgrade pop-up of that building; a building the tutorial does not allow
    // shows the tutorial's warning instead.
    void onCardClicked(BuildingType type);
    void closePopup();
    // Queues the next level of the pop-up's building; when the city cannot pay it, has no room in its
    // queue or the building is at its last level, the pop-up is refreshed instead.
    void onUpgradeButtonClicked();
    // Cancels the last queue entry; not during a tutorial.
    void onCancelButtonClicked();
    // Finishes the queue head for gems, or opens the gem offers when DIAMOND does not cover it.
    void gemFinishBuilding();

    // ---- set when the scene is built
    std::vector<BuildingCardScript*> buildingCards;  // by building type
    engine::ScrollRect* scrollRect = nullptr;
    engine::Animator* cardsAnimator = nullptr;
    SmartText* researchBuildingSpeedBoost = nullptr;
    SmartText* flagBuildingSpeedBoost = nullptr;
    SmartText* passBuildingSpeedBoost = nullptr;
    SmartText* totalBuildingSpeedBoost = nullptr;
    SmartText* moralBuildingSpeedBonus = nullptr;
    engine::Image* moralSmiley = nullptr;
    engine::GameObject* goldenMoralSmileyEffect = nullptr;
    engine::GameObject* buildingBeingBuiltParent = nullptr;
    engine::GameObject* noBuildingBeingBuiltParent = nullptr;
    engine::Image* buildingInUpgradeIcon = nullptr;
    SmartText* buildingInUpgradeName = nullptr;
    SmartText* buildingInUpgradeLevel = nullptr;
    engine::GameObject* buildingInUpgradeDeleteButton = nullptr;
    SmartText* buildingTimeLeft = nullptr;
    SmartText* buildingTimeGemCost = nullptr;
    SmartButton* buildingTimeGemButton = nullptr;
    SmartText* totalTimeLeft = nullptr;  // its parent shows only while the queue is not empty
    engine::GameObject* queueElementParent = nullptr;
    std::string queueElementPrefab;
    engine::GameObject* popUpUpgradeWindow = nullptr;
    engine::Animator* popUpAnimator = nullptr;
    engine::Image* popupBuildingIcon = nullptr;
    SmartText* popupBuildingName = nullptr;
    SmartText* popupBuildingTime = nullptr;
    SmartText* currentLevel = nullptr;
    SmartText* upgradeToTextLA = nullptr;
    engine::GameObject* costGrid = nullptr;  // its parent hides at the last level
    engine::GameObject* upgradedStatGrid = nullptr;
    std::string upgradedStat, powerUpgradeStat;
    SmartButton* upgradeButton = nullptr;
    engine::GameObject* maxxedOutIndicator = nullptr;

    BuildingType selectedBuilding{};
    int32_t popupWaitingForResourcesCount = 0;  // costs of the pop-up the city cannot pay; 0 while closed

    // What the last displays made: queue slots, cost elements and gain rows, in order.
    const std::vector<engine::GameObject*>& slots() const { return slotObjects; }
    const std::vector<engine::GameObject*>& costElements() const { return costObjects; }
    const std::vector<engine::GameObject*>& gainRows() const { return statObjects; }

    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

    // The town hall (closed) under parent, its templates registered.
    static TownHallScript* build(engine::GameObject& parent);

private:
    void redisplaySpeedBonuses(const RealtimeCity& city);
    void redisplayQueue(const RealtimeCity& city, std::vector<int32_t>& count);
    void redisplayCards(const RealtimeCity& city, const std::vector<int32_t>& count);
    void addGainRow(const std::string& icon, const std::string& nameKey, const std::string& current,
                    const std::string& next, const std::string& suffix);
    void showPopup(BuildingType type);
    void upgradeSelected();
    // The queue's time texts, then the waiting pop-up's check.
    void refreshTimes(RealtimeCity& city);
    void refreshWaitingPopup(const RealtimeCity& city);

    std::vector<engine::GameObject*> slotObjects, costObjects, statObjects;
    engine::Event<int64_t>::Subscription buildingUpdate;  // held while enabled
};
