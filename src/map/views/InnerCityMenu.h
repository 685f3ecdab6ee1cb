#pragma once

#include "core/ui/OverlayMenu.h"
#include "world/model/RealtimeCity.h"

// The menu of one building of a city; each building model of the city view holds its own and reads
// the building from it. The city menus build on it.
class InnerCityMenu : public OverlayMenu {
public:
    RealtimeCity::Building::BuildingType type{};  // the building this menu belongs to
};
