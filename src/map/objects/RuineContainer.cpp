#include "map/objects/RuineContainer.h"

#include "engine/GameObject.h"

void RuineContainer::setSoftActive(bool active) {
    MapEntityContainer::setSoftActive(active);
    gameObject().setActive(active);
}
