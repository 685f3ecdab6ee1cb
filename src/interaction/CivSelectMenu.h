#pragma once

#include <cstdint>

#include "core/ui/OverlayMenu.h"

// The civilisation menu of a player choosing a spawn point. So far only the choice it keeps.
class CivSelectMenu final : public OverlayMenu {
public:
    // The civilisation picked for spawning in the current world; -1 none. The world selection
    // forgets it before a join without a friend code.
    static inline int32_t selectedCiv = -1;
};
