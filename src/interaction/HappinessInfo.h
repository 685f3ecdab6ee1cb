#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/ui/OverlayMenu.h"

namespace engine {
class GameObject;
class Image;
class Transform;
}  // namespace engine
class SmartText;

// What my morale (happiness) does to production, research, building, collecting and training, with
// my morale on its scale. Filled once, at its first start; the in-game scene is reloaded every round.
class HappinessInfo final : public OverlayMenu {
public:
    void start() override;

    // The value argument of the four bonus lines: "<color=green>+v", "<color=red>v" or
    // "+<color=white>0".
    static std::string colouredBonus(int32_t v);
    // The argument of the training line for n rounds less (n > 0) or more (n < 0).
    static std::string trainingRounds(int32_t n);

    // A closed window under menus.
    static HappinessInfo* build(engine::GameObject& menus);

    // ---- set when the scene is built
    SmartText* moralValue = nullptr;
    engine::Image* moralSmiley = nullptr;
    engine::GameObject* goldenMoralSmileyEffect = nullptr;
    engine::Transform* moralStatusIndicator = nullptr;
    SmartText* resourceProductionBonus = nullptr;
    SmartText* researchSpeedBonus = nullptr;
    SmartText* hunterProductionBonus = nullptr;
    SmartText* buildingSpeedBonus = nullptr;
    SmartText* trainingTimeReductionBonus = nullptr;
    // The morale scale's slope and offset: the indicator stands at first x morale + second.
    std::pair<float, int32_t> moralMappingFactors{0.66154f, -229};
};
