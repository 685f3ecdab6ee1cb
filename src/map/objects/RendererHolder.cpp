/*
 * Turns a diplomacy status into a material: mat picks a list of names in the prefab storage, the
 * status picks the name in it, and the engine's material registry gives the material that the
 * colour renderers then share. Switching on and off covers both renderer lists and leaves the
 * materials alone.
 */
#include "map/objects/RendererHolder.h"

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "engine/Engine.h"
#include "engine/MeshRenderer.h"

const std::vector<std::string>* RendererHolder::materialList(const PrefabStorage& prefabs,
                                                             MaterialSelection mat) {
    switch (mat) {
        case MaterialSelection::ANTIKE_INFANTRY:
            return &prefabs.unitMats_AntikeInfantry;
        case MaterialSelection::ANTIKE_SHIPS:
            return &prefabs.unitMats_AntikeShips;
        case MaterialSelection::MODERN_SHIPS:
            return &prefabs.unitMats_ModernShips;
        case MaterialSelection::WW1_INFANTRY:
            return &prefabs.unitMats_WW1Infantry;
        case MaterialSelection::MODERN_INFANTRY:
            return &prefabs.unitMats_ModernInfantry;
        case MaterialSelection::MODERN_TANKS:
            return &prefabs.unitMats_ModernTanks;
    }
    // Reached only by a value outside the enumerators; callers must test for null.
    return nullptr;
}

void RendererHolder::setColor(DiplomacyStatus status) {
    if (colorRenderers.empty() || !G::S || !G::S->prefabStorage) return;
    const std::vector<std::string>* list = materialList(*G::S->prefabStorage, mat);
    const auto index = static_cast<int32_t>(status);
    // A list of three names accepts status values 0 to 2; 3 or -1 changes nothing instead of
    // reading outside the list.
    if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return;
    engine::Material* material = &engine().materials().get((*list)[static_cast<size_t>(index)]);
    for (engine::MeshRenderer* r : colorRenderers)
        if (r) r->sharedMaterial = material;
}

void RendererHolder::setRenderersEnabled(bool active) {
    for (engine::MeshRenderer* r : colorRenderers)
        if (r) r->setEnabled(active);
    for (engine::Component* r : nonColorRenderers)
        if (r) r->setEnabled(active);
}
