#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class Engine;
}
class SmartText;

// The forge's tile of a chest tier. So far only the tier and amount other screens set, and the
// amount label.
class InvChest final : public engine::Component {
public:
    // Shows the tile as tier with that amount, whatever I own.
    void overrideInfo(int32_t tier, int32_t amount);

    // The chest tile templates by tier (the names of the interface registry) that the engine does not
    // know yet: an image with this component and its amount label.
    static void registerTemplates(engine::Engine& e, const std::vector<std::string>& names);

    SmartText* amountText = nullptr;  // set when the tile is built; may be unset
    int32_t chestTier = 0;
    int32_t shownAmount = 0;
};
