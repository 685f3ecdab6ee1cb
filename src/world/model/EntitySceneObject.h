#pragma once

// The scene object that shows an entity on the map. The map's entity containers derive from it; the
// world only carries the link (Entity::container) and never looks inside, so it names no map class.
class EntitySceneObject {
protected:
    EntitySceneObject() = default;
    ~EntitySceneObject() = default;
};
