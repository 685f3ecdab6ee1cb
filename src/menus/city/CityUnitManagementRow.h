#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/WorldEnums.h"
#include "engine/Event.h"
#include "menus/city/CityManagementRow.h"

class SmartButton;

// The unit row of one city: a button per unit type the city can train now (land units with a
// barracks, ships with a harbour), the units in training with the rounds until the last is done, and
// a cancel button that stops one training per press, the harbour's first. Buttons blocked only by
// resources turn usable in the frame the resources suffice.
class CityUnitManagementRow final : public CityManagementRow {
public:
    // Children of a unit button and of a training entry.
    enum ButtonChild : int32_t {
        BUTTON_BACKGROUND = 0,
        BUTTON_ICON = 1,
        BUTTON_ICON_SHADOW = 2,
        BUTTON_TIER = 3
    };

    // ---- set when the row's template is built
    engine::GameObject* trainableUnitButtonRowParent = nullptr;
    std::string unitButtonPrefab;
    SmartButton* abortAllButton = nullptr;
    engine::GameObject* unitsInProgressRowParent = nullptr;
    SmartText* totalLeftTrainRounds = nullptr;
    std::string trainableButtonBackground, notTrainableButtonBackground;

    // Rebuilt by every redisplay.
    std::vector<PlayerEntityType> unitsWaitingForEnoughRes;

    void redisplay() override;

    void onUnitTrainButtonClicked(PlayerEntityType type);
    void onCancelUnitTrainButtonClicked();

    // Re-checks the waiting unit types.
    void update(float dt) override;

    static void registerTemplates(engine::Engine& e, const std::string& rowTemplate);

protected:
    void subscribe() override;
    void unsubscribe() override;

private:
    engine::GameObject* addButton(engine::GameObject& parent, PlayerEntityType type, int32_t tier);

    engine::Event<>::Subscription unitTrainUpdate;  // held while enabled
};
