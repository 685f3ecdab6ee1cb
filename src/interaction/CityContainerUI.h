#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"

class City;
class RealtimeCity;
class SmartText;

namespace engine {
class Engine;
class GameObject;
class Image;
class Slider;
}  // namespace engine

// The banner above a city on the map: owner colour, capital icon, alliance banner and tag, name,
// population, points and health as the shown tick has them; for a city of mine that is in my live
// record, the live state instead (live health and points in play mode, the building under upgrade
// with its progress, the units in training). A tap enters my city, or shows the owner's profile or
// the pirates' window. It sits on the object attached to the city's scene object, which the pool
// reuses: onTickChange rewrites everything it shows. Only banners of my live cities work per frame.
// Main thread.
class CityContainerUI final : public engine::Component {
public:
    // The template's name in the engine.
    static constexpr const char* TEMPLATE = "CityContainerUI";

    // Refreshes the banner from the shown tick's city record.
    void onTickChange(const City& city);
    // The live part of my city's banner; nothing for a city that is not one of my live cities.
    void loadRealTimeInfos();
    // The banner's button.
    void enterCity();

    void onEnable() override;
    void start() override;
    // For my live city: the building under upgrade, then the live part.
    void update(float dt) override;

    // The banner with its button (first child), labels, bars and layouts; once per engine.
    static void registerTemplate(engine::Engine& eng);

    // ---- set when the template is built, in the banner's order
    engine::Image* banner = nullptr;
    engine::GameObject* harborUnit = nullptr;  // child 0 tier background, child 1 unit icon
    engine::GameObject* barrackUnit = nullptr;
    engine::GameObject* buildingUI = nullptr;
    engine::Image* buildingBeingBuiltImage = nullptr;
    engine::Slider* buildingProgress = nullptr;
    engine::GameObject* showMineAndPlayMode = nullptr;
    engine::GameObject* showEnemyOrReplayMode = nullptr;
    engine::GameObject* vellmarkBanner = nullptr;
    engine::Image* vellmarkBannerBackground = nullptr;
    engine::Image* vellmarkBannerIcon = nullptr;
    engine::Slider* cityHealthBar = nullptr;
    SmartText* cityHealthText = nullptr;
    SmartText* cityName = nullptr;
    SmartText* vellmarkTag = nullptr;
    std::string myBannersprite, enemyBannersprite, allyBannersprite;
    SmartText* population = nullptr;
    SmartText* points = nullptr;
    std::string cityFillPlayer, cityFillPirate, cityBannerPirate;
    engine::Image* cityFillImage = nullptr;
    std::string mainCityIcon, notMainCityIcon;
    engine::Image* cityIcon = nullptr;

    // The city's id while it is one of my live cities, else -1.
    int64_t realtimeCityId = -1;

private:
    RealtimeCity* liveCity() const;
    void showTickCity(const City& city);
    void showBuildingInUpgrade(const RealtimeCity& city);
    void showUnitInTraining(engine::GameObject* slot, const RealtimeCity& city, bool water);

    int64_t cityId = -1;             // of the last onTickChange
    int64_t ownerId = -1;            // of the last onTickChange
    bool reportedLiveFault = false;  // a fault of the per-frame step was reported for this city
};
