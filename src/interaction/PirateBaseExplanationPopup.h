#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/ui/OverlayMenu.h"

namespace engine {
class GameObject;
}
class SmartText;

// The difficulty and the possible chest loot of the pirate base selected on the map. Refilled each
// time it is shown.
class PirateBaseExplanationPopup final : public OverlayMenu {
public:
    // What the pop-up asks of the layer above (the forge's chest tiles); installLayerHooks() fills it.
    struct Hooks {
        // The chest component of a tile made from a chest template shows tier and amount.
        std::function<void(engine::GameObject& tile, int32_t tier, int32_t amount)> overrideChestInfo;
    };
    static inline Hooks hooks;

    // Refuses (reported) while no pirate base with a configuration for its level is selected.
    bool isAllowedToOpen() override;
    void onEnable() override;

    // A closed pop-up under menus with three difficulty stars.
    static PirateBaseExplanationPopup* build(engine::GameObject& menus);

    // ---- set when the scene is built
    SmartText* difficultyText = nullptr;
    engine::GameObject* lootListParent = nullptr;
    std::vector<engine::GameObject*> difficultyStars;
};
