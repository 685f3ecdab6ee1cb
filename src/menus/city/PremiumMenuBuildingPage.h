#pragma once

#include "menus/city/PremiumMenuCityRowPage.h"

// The building tab of the premium overview: one CityBuildingManagementRow per city.
class PremiumMenuBuildingPage final : public PremiumMenuCityRowPage {};
