#pragma once

#include "map/views/InnerCityMenu.h"

// The screen of the city's storage: the base screen; its resource bars are a LocalResourceDisplay.
class StorageMenu final : public InnerCityMenu {};
