#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/WorldEnums.h"
#include "engine/Component.h"

class PrefabStorage;

namespace engine {
class MeshRenderer;
}

// Sits on a part of a unit model and carries its renderers: those whose material follows the owner's
// diplomacy as seen by me, and those that are only switched on and off with the model. Set up with
// the model's template; the unit's container drives it. Main thread.
class RendererHolder final : public engine::Component {
public:
    // The material family of the model; each picks one material list of the asset registry, indexed
    // by the diplomacy status MINE, ALLY, ENEMY.
    enum class MaterialSelection : int32_t {
        ANTIKE_INFANTRY = 0,
        ANTIKE_SHIPS = 1,
        MODERN_SHIPS = 2,
        WW1_INFANTRY = 3,
        MODERN_INFANTRY = 4,
        MODERN_TANKS = 5,
    };

    // Every colour renderer gets material [status] of the list mat selects. A selection outside the
    // six families, or a status the list has no entry for, leaves the renderers as they are.
    void setColor(DiplomacyStatus status);
    void setRenderersEnabled(bool active);

    // The list of material names of a family; null for a value outside the six.
    static const std::vector<std::string>* materialList(const PrefabStorage& prefabs, MaterialSelection mat);

    std::vector<engine::MeshRenderer*> colorRenderers;
    std::vector<engine::Component*> nonColorRenderers;
    MaterialSelection mat = MaterialSelection::ANTIKE_INFANTRY;
};
