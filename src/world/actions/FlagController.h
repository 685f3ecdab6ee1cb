#pragma once

#include <cstdint>

#include "core/geometry/Int2D.h"
#include "core/types/WorldEnums.h"
#include "engine/Event.h"
#include "world/actions/DataController.h"

class InGameControllers;

// Sets and removes the flags of my cities and crafts flags (the premium overview's flag page). In
// order; published as IG::flagController. The flag page checks ownership and cooldowns before it
// calls. Main thread only.
class FlagController final : public DataController {
public:
    // Raised with the city id after a city's flag changed, with -1 after crafting.
    static inline engine::Event<int64_t> flagUpdate;

    FlagController() : DataController(false) {}

    // The flag goes up at once with a cooldown end of now + flagCooldown; one more of that flag is in
    // use.
    void requestFlagEquip(Int2D cityPos, int64_t cityId, PlayerFlagType flagType, int32_t flagLvl);
    // The city's flag comes down; one less of it is in use.
    void requestFlagUnequip(Int2D cityPos, int64_t cityId);
    // Three flags of level targetLevel - 1 become one of targetLevel. The request is not numbered;
    // its answer is not applied, but a refusal fetches my record again and warns.
    void requestFlagCraft(PlayerFlagType type, int32_t targetLevel);
    // My global rates, which the flags of my cities change.
    void updateCachesAfter();

    // An ApiAnswerFlag about one of my cities replaces its flag, its local storages (my global
    // storages are left as they are) and my flag inventory.
    void handleRelevantResponse(const nlohmann::json& res) override;

    static FlagController* build(engine::GameObject& owner, InGameControllers& registry);

protected:
    void afterMyRecordRefetched() override;
};
