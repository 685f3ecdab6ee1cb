#pragma once

#include <variant>

#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/types/WorldEnums.h"
#include "map/views/InnerCityMenu.h"

class SmartText;
namespace engine {
class GameObject;
class Image;
}  // namespace engine

// The shared part of the production buildings' screens: the hourly production of the screen's
// resource broken down into the building's own yield, the percentage bonuses that multiply it and the
// final rate, and whether the city's flag counts for that resource. Each building's screen names its
// resource and flag type. Main thread.
class ProductionScreen : public InnerCityMenu {
public:
    using Resource = std::variant<GlobalResource, LocalResource>;

    ProductionScreen(Resource resource, PlayerFlagType flagType) : resource(resource), flagType(flagType) {}

    void redisplay() override;

    const Resource resource;
    const PlayerFlagType flagType;  // the flag whose bonus the world model applies to the resource

    // ---- set when the scene is built
    SmartText* baseProduction = nullptr;
    SmartText* finalProduction = nullptr;
    SmartText* bonusValue = nullptr;
    SmartText* scienceBonusValue = nullptr;
    SmartText* passBonus = nullptr;
    SmartText* flagBonusValue = nullptr;
    engine::GameObject* noFlagEquipped = nullptr;
    engine::GameObject* flagEquipped = nullptr;
    engine::Image* flagTier = nullptr;
};
