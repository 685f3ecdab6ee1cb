#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/math/Color.h"
#include "world/model/RealtimeCity.h"

class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class Image;
}  // namespace engine

// One building card of the town hall: name, level in the colour of its progress, icon, the locked
// overlay, the mark that the next level can be paid, and the button that opens the upgrade pop-up.
// Owned by the town hall, which fills it on every redisplay. Main thread.
class BuildingCardScript final : public engine::Component {
public:
    using engine::Component::update;  // the frame step, which the card does not use

    // Fills the card for the building; timesAllreadyInQueue counts the queue entries of that building
    // placed before it. A locked card shows its overlay and ignores taps.
    void update(const RealtimeCity::Building& building, int32_t timesAllreadyInQueue, bool highlight,
                bool unlocked);

    // ---- set when the scene is built
    SmartText* buildingNameText = nullptr;
    engine::GameObject* upgradeableIndicator = nullptr;
    SmartText* currentLevel = nullptr;
    engine::Color lowLevelColor, midLevelColor, highLevelColor;
    engine::Image* buildingImage = nullptr;
    engine::GameObject* ifBuildable = nullptr;  // the overlay of a locked card
    SmartButton* button = nullptr;              // on the card's own object

    // The card under parent, named for its building.
    static BuildingCardScript* build(engine::GameObject& parent, const std::string& name);
};
