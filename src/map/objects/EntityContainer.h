#pragma once

#include "engine/Component.h"

class Entity;

// The scene object of one visible map entity. So far the least the map's selection needs: the
// entity it shows; its object is shown or hidden as a whole.
class EntityContainer : public engine::Component {
public:
    Entity* entity = nullptr;
};
