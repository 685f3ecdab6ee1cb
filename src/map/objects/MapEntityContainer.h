#pragma once

#include "map/objects/EntityContainer.h"

// The container of an entity that belongs to no player: a ruin.
class MapEntityContainer : public EntityContainer {};
