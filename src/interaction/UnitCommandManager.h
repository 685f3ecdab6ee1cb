#pragma once

// The unit orders' controller lives with the other action controllers of the world; the map input and
// its tests reach it by this name here as well.
#include "world/actions/UnitCommandManager.h"
