#include "map/objects/CityContainer.h"

#include "engine/GameObject.h"

void CityContainer::setSoftActive(bool active) {
    PlayerEntityContainer::setSoftActive(active);
    gameObject().setActive(active);
}
