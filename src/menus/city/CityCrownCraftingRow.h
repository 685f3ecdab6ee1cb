#pragma once

#include "engine/Component.h"

// A city's line on the crown tab of the premium overview's layout. It has no behaviour: the crown tab
// crafts in all cities at once without rows of its own.
class CityCrownCraftingRow final : public engine::Component {};
