#pragma once

#include <vector>

#include "core/geometry/Int2D.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "map/objects/PlayerEntityContainer.h"

namespace engine {
class Animator;
}

// The container of a unit. So far it stands, switches its animators' states and runs its moves; the
// other actions queue nothing yet.
class UnitContainer final : public PlayerEntityContainer {
public:
    // Takes the model's animators and its scale as spawned.
    void onSpawn() override;
    // The base behaviour, then the model's renderers are switched; the object itself stays active.
    void setSoftActive(bool active) override;
    // The base behaviour, then the scale as spawned.
    void resetTransform() override;
    void updateVisuals() override {}

    // Puts the unit on hex (its centre at height offset 0) with that rotation, before a unit that
    // comes into view plays its first action.
    void overridePosRot(Int2D hex, engine::Quaternion rotation);

    std::vector<engine::Animator*> animators;  // every animator of the model
    engine::Vector3 standardScale = engine::Vector3::one;

protected:
    // Each animator's boolean of the old state goes false and that of the new state true.
    void changeAnimationInternal(int32_t newAnimState) override;
    // A move runs to the counterpart's hex; other actions queue nothing.
    void playActionInternal(bool wasEntityThereInLastTick) override;
};
