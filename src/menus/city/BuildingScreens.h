#pragma once

#include "core/types/WorldEnums.h"

class InnerCityMenu;
namespace engine {
class GameObject;
}

// The screens the city view's building models open, one per building type.
namespace BuildingScreens {

// The screen of that building (closed) under parent: the production screens for the producing
// buildings, the storage with its resource bars, the wall, and the training screens of the barracks
// and the harbour.
InnerCityMenu* build(engine::GameObject& parent, BuildingType type);

}  // namespace BuildingScreens
