#pragma once

#include <cstdint>
#include <vector>

#include "core/ui/TouchReader.h"
#include "engine/Event.h"
#include "map/views/ViewManager.h"

namespace engine {
class GameObject;
class Light;
class Material;
class MeshRenderer;
class Slider;
}  // namespace engine
class BuildingModelController;
class RealtimeCity;
class SmartButton;
class SmartText;

// The 3D inside of one of my cities: building models that grow with their levels, a coast or
// inland variant and its ground, the title, the food and population readout, pan and pinch, and a
// tap on a built building opening its menu. Every city menu reads the shown city through it. Main
// thread.
class CityView final : public ViewManager {
public:
    // Shows my city with that id.
    void setSelectedCity(int64_t cityId);
    // My city of selectedCityId; null when I have none of that id.
    RealtimeCity* getSelectedRealtimeCity() const;
    void redisplayCityName();
    void updateBuildingModels();
    // Handler of building upgrades: the models follow when the city is the shown one.
    void onBuildingUpgradeFinished(int64_t cityId);
    void switchBackToMapview();

    // Night lights by the night look at that moment.
    void awake() override;
    // The enter sound, the city ambience, the touch and upgrade handlers.
    void onEnable() override;
    void onDisable() override;
    // The readout, at most once a second.
    void update(float dt) override;

    // ---- set when the scene is built
    std::vector<engine::MeshRenderer*> groundMeshRenderer;
    engine::Material* groundMeshGrasMat = nullptr;
    engine::Material* groundMeshSandMat = nullptr;
    engine::GameObject* onlyCoast = nullptr;
    engine::GameObject* onlyNonCoast = nullptr;
    std::vector<engine::Light*> cityLights;
    SmartButton* openTownHallButton = nullptr;
    SmartButton* leaveCityButton = nullptr;
    engine::GameObject* canvas = nullptr;
    std::vector<BuildingModelController*> buildingLevelController;
    SmartText* cityNameAtTheTop = nullptr;
    SmartText* foodForNextVillagerText = nullptr;
    SmartText* currentCityPopulationText = nullptr;
    engine::Slider* foodSlider = nullptr;

    float lastUpdate = 0.0f;  // seconds to the next readout
    int64_t selectedCityId = 0;

private:
    using MyTouch = TouchReader::MyTouch;

    void onTap(const MyTouch& touch, bool isTap);
    void onDrag(const MyTouch& touch);
    void onPinch(const MyTouch& a, const MyTouch& b);
    void refreshReadout();

    engine::Event<const MyTouch&, bool>::Subscription tapped;
    engine::Event<const MyTouch&>::Subscription dragged;
    engine::Event<const MyTouch&, const MyTouch&>::Subscription pinched;
    engine::Event<int64_t>::Subscription upgraded;
};
