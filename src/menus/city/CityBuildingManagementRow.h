#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/WorldEnums.h"
#include "engine/Event.h"
#include "menus/city/CityManagementRow.h"

class SmartButton;
namespace engine {
class Image;
class Slider;
}  // namespace engine

// The building row of one city: a button per building type that orders the next upgrade, the queue as
// icons with its remaining time, gem finishing and cancelling of the queue, the local storages against
// the storage capacity and the city's tile bonuses. Blocked buttons wait for resources or a queue slot
// and turn usable in the frame they can be ordered.
class CityBuildingManagementRow final : public CityManagementRow {
public:
    // Children of a building button and of a queue icon.
    enum ButtonChild : int32_t { BUTTON_BACKGROUND = 0, BUTTON_ICON = 1, BUTTON_LEVEL = 2 };

    // ---- set when the row's template is built
    engine::GameObject* buildingButtonRowParent = nullptr;  // child i = button of BuildingType i
    std::string cityRowBuildingPrefab;
    std::string buildableButtonBackground, notBuildableButtonBackground;
    SmartButton* abortAllButton = nullptr;
    SmartButton* finishButton = nullptr;
    SmartText* finishGemValue = nullptr;
    engine::GameObject* buildingInProgressRowParent = nullptr;
    std::string cityRowBuildingInProgressPrefab;
    SmartText* totalLeftBuildTime = nullptr;
    std::vector<SmartText*> storedResourceValues;  // by LocalResource
    std::vector<engine::Slider*> storedResourceSliders;
    std::vector<engine::Image*> sliderFillImages;
    std::string sliderNotFullSprite, sliderFullSprite;
    engine::GameObject* tileBonuses = nullptr;
    std::string tileBonusPrefab;

    // Rebuilt by every redisplay.
    std::vector<BuildingType> buildingsWaitingForEnoughResOrQueueSlot;
    std::vector<int32_t> upgradeCountsCached;  // by BuildingType: queued upgrades of that type

    void init(int64_t cityId) override;
    void redisplay() override;

    void onUpgradeButtonClicked(BuildingType type);
    void onCancelBuildingQueueButtonClicked();
    void gemFinishBuilding();

    // Queue times, the waiting buttons and the storages.
    void update(float dt) override;

    // Registers the row's templates (the row itself under rowTemplate) once per engine.
    static void registerTemplates(engine::Engine& e, const std::string& rowTemplate);

protected:
    void subscribe() override;
    void unsubscribe() override;

private:
    // The next level of the building after the queued upgrades is at or past its last configured one.
    bool isMaxed(const RealtimeCity& city, BuildingType type) const;
    // Every cost of the building's level after the queued upgrades is covered by the city's storages;
    // false for a level the configuration lacks.
    bool canPayNext(const RealtimeCity& city, BuildingType type) const;
    int32_t queuedOf(BuildingType type) const;
    void redisplayQueue(const RealtimeCity& city);
    void updateStorages(const RealtimeCity& city);

    engine::Event<int64_t>::Subscription buildingUpdate;  // held while enabled
};
