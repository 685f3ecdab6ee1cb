#pragma once

#include <cstdint>
#include <string>

#include "core/ui/OverlayMenu.h"
#include "engine/Event.h"
#include "world/model/RealtimeCity.h"

class SmartText;
namespace engine {
class Image;
}

// Base of the screen of one building of the city shown in the city view: the building's level, the
// city's population with its production bonus and my morale. It redisplays whenever the building
// controller reports a change in that city. Each building model of the city view holds its own and
// reads the building type from it; the production, storage, wall and training screens build on it.
// Main thread.
class InnerCityMenu : public OverlayMenu {
public:
    RealtimeCity::Building::BuildingType type{};  // the building this menu belongs to

    // Fills the screen from the selected city; subclasses call the base first.
    virtual void redisplay();
    // Handler of the building controller's changes: redisplays for the selected city only.
    void onBuildingFinished(int64_t cityId);

    void onEnable() override;
    void onDisable() override;

    // "+" and the factor's difference from 1 in whole percent (halves to even) and "%": 0.9 reads
    // "+-10%".
    static std::string percentOf(float factor);

    // ---- set when the scene is built; a screen without population or morale skips the morale part
    SmartText* buildingLevel = nullptr;
    SmartText* population = nullptr;
    SmartText* populationFactor = nullptr;
    SmartText* moralValue = nullptr;
    engine::Image* moralSmiley = nullptr;  // its child 0 is the golden effect

protected:
    // The city of the city view; null when none is shown. Defined with the city view (CityView.cpp),
    // which shows these menus.
    static RealtimeCity* selectedCity();
    static void setText(SmartText* label, const std::string& text);

private:
    engine::Event<int64_t>::Subscription buildingUpdate;  // held while enabled
};
