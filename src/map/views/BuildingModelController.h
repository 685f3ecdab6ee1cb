#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class GameObject;
}
class InnerCityMenu;

// One building model of the city view: its parts grow with the building's level, a builder shows
// while it is upgraded, and a marker shows on a built building whose menu was never opened in this
// world. A tap on it opens the building's menu. Main thread.
class BuildingModelController final : public engine::Component {
public:
    // The world disk setting that remembers that the menu of a building type was opened.
    static std::string everClickedKey(const InnerCityMenu& menu);

    // level -1: no building.
    void updateLook(int32_t level, bool isInUpgrade);
    void updateClickIndicator(bool minLevel1);
    void openMenu();

    // ---- set when the scene is built
    InnerCityMenu* menu = nullptr;
    std::vector<engine::GameObject*> partsPerLevel;  // part k shows from level k on
    engine::GameObject* bauarbeiter = nullptr;       // with an audio source; may be unset
    engine::GameObject* clickIndicator = nullptr;    // may be unset
};
