#pragma once

class Entity;

// The pool of the entities' scene objects and the hex decorations. So far no entity has a scene
// object, so there is nothing to hand back. Main thread.
class AssetPool {
public:
    static void freeEntityContainer(Entity& /*entity*/) {}
};
