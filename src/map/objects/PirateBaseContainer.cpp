#include "map/objects/PirateBaseContainer.h"

#include "engine/GameObject.h"

void PirateBaseContainer::setSoftActive(bool active) {
    PlayerEntityContainer::setSoftActive(active);
    gameObject().setActive(active);
}
