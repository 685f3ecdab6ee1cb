#pragma once

#include "map/objects/EntityContainer.h"

class PlayerEntity;

// The container of an entity owned by a player or by the pirates: cities, units and pirate bases.
class PlayerEntityContainer : public EntityContainer {
public:
    // The entity as a player entity; null while none is linked.
    PlayerEntity* getPlayerEntity() const;
    // The heal effect at the container's world position, under the container's parent; it lives on
    // its own, not as a dependent object.
    void spawnHealVFXonMe();

protected:
    // What a city or a pirate base plays on entering a state: its melee or death sound, the
    // attacker's hit sound when shot at, the siege sound on surrender, the heal number on healing.
    void playStructureStateSound(int32_t newAnimState, const PlayerEntity& entity);
};
