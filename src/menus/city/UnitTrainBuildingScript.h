#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/types/WorldEnums.h"
#include "engine/Event.h"
#include "map/views/InnerCityMenu.h"

class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class Image;
class Slider;
}  // namespace engine

// The screen of a training building of the city shown in the city view: the unit types it may train
// (researched ones first, then locked ones), the chosen type at a chosen tier with its statistics,
// costs and training time, and the unit now in training with its progress. Training and cancelling go
// to the unit-training controller, whose change event redisplays the screen. The selection lives in
// the screen and survives closing. The barracks trains land units, the harbour ships. Main thread.
class UnitTrainBuildingScript : public InnerCityMenu {
public:
    // What the screen asks of the tutorials, installed by the scene builder. Unset: no tutorial, every
    // unit allowed.
    struct Hooks {
        std::function<bool(PlayerEntityType)> isUnitTrainAllowed;
        std::function<bool()> inAnyTutorial;
        std::function<void()> showTutorialBlockedFeatureWarning;
    };
    static inline Hooks hooks;

    // Children of a unit button template.
    enum UnitButtonChild : int32_t {
        BUTTON_NAME = 0,
        BUTTON_FRAME_ANCHOR = 1,
        BUTTON_ICON = 2,
        BUTTON_SPECIAL = 3
    };

    void redisplay() override;
    // The selected city's building of this screen's type; null when there is none.
    RealtimeCity::Building* getBuilding() const;
    void displayUnitDetails(PlayerEntityType entityType, int32_t level);
    void onUnitSelected(PlayerEntityType entityType);
    void increaseSelectedUnitTier();
    void decreaseSelectedUnitTier();
    // Shows the unit in training at its tier; nothing while none trains.
    void displayUnitstatsInSlot();
    void selectedUnitFrameAdjust();
    void onTrainButtonPressed();
    void onCancelButtonPressed();

    PlayerEntityType selectedUnit = PlayerEntityType::NONE;
    int32_t selectedTier = 0;
    int32_t waitingForResourcesCount = 0;  // costs of the shown unit I cannot pay
    bool maxArmySizeReached = false;
    std::vector<engine::GameObject*> trainUnitButtons;  // made by the last redisplay, in order

    // ---- set when the scene is built
    engine::GameObject* unitButtonGrid = nullptr;
    engine::GameObject* selectedUnitFrame = nullptr;
    SmartButton* trainButton = nullptr;
    SmartButton* closeButton = nullptr;
    engine::GameObject* rotatingUnitShow = nullptr;
    SmartText* unitMenuName = nullptr;
    SmartText* unitMenuType = nullptr;
    engine::Image* unitMenuIcon = nullptr;
    SmartText* unitDescriptionTextla = nullptr;
    SmartText* unitTierText = nullptr;
    engine::Image* unitTierBadge = nullptr;
    SmartText* selectedTierText = nullptr;  // its parent is the tier row
    SmartButton* increaseTierButton = nullptr;
    SmartButton* decreaseTierButton = nullptr;
    SmartText* unitHealthMenuText = nullptr;
    SmartText* unitMeleeDamageMenuText = nullptr;
    SmartText* unitRangedDamgeMenuText = nullptr;
    SmartText* unitAttackRangeMenuText = nullptr;
    SmartText* unitMovementMenuText = nullptr;
    SmartText* unitCapacityText = nullptr;
    // Row labels; their parents are the rows shown by unit kind.
    SmartText* healthTextLa = nullptr;
    SmartText* meleeDamageTextLa = nullptr;
    SmartText* rangedDamageTextLa = nullptr;
    SmartText* collectTextLA = nullptr;
    SmartText* capacityTextLA = nullptr;
    SmartText* goldResRate = nullptr;
    SmartText* localResRate = nullptr;
    engine::GameObject* localResStat = nullptr;
    SmartText* strategicResRate = nullptr;
    engine::GameObject* strategicResStat = nullptr;
    SmartText* timeNeededToTrainUnit = nullptr;
    engine::GameObject* unitCostGrid = nullptr;
    SmartText* armySizeText = nullptr;       // its parent is the army-size row
    engine::GameObject* unitSlot = nullptr;  // child 0: the icon of the unit in training
    SmartText* unitNameText2 = nullptr;
    engine::Image* unitInTrainingTierBadge = nullptr;
    SmartText* unitInTrainingTierText = nullptr;
    engine::GameObject* unitBeingBuiltTimeCost = nullptr;
    SmartText* timeCostStaticStat = nullptr;
    engine::Slider* trainingProgressSlider = nullptr;
    SmartText* runningTrainingStatus = nullptr;
    engine::GameObject* deleteUnitButton = nullptr;

    // What the last detail display made: the cost elements, in order.
    const std::vector<engine::GameObject*>& costElements() const { return costObjects; }

    void onEnable() override;
    void onDisable() override;
    // While a cost is unpaid, recounts and redisplays the details when the count changes.
    void update(float dt) override;

    // Adds the screen's widgets to a screen whose base parts are built, and registers its templates.
    static void buildWidgets(UnitTrainBuildingScript& m);

private:
    bool isHarbor() const { return type == BuildingType::HARBOR; }
    void addResearchedButton(PlayerEntityType t, int32_t tier);
    void addLockedButton(PlayerEntityType t);
    void redisplaySlot();
    int32_t countUnpaidCosts() const;

    std::vector<engine::GameObject*> costObjects;
    engine::Event<>::Subscription unitTrainUpdate;  // held while enabled
    engine::Event<>::Subscription slotTap;          // held as long as the screen
};

// Trains land units; the first tutorial reaches it as IG::barracksBuilding.
class BarracksBuilding final : public UnitTrainBuildingScript {};

// Trains ships; opens only once some ship is researched.
class HarborBuilding final : public UnitTrainBuildingScript {
public:
    bool isAllowedToOpen() override;
};
