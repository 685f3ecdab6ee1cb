#pragma once

#include <cstdint>

#include "world/model/MilitaryPlayerEntity.h"

// A pirate base on land or water (type PIRATEBASELAND or PIRATEBASEWATER).
class PirateBase : public MilitaryPlayerEntity {
public:
    PirateBase() = default;

    int32_t getMeleeDamage() const override;  // the level's damage
    int32_t getMaxHp() const override;        // the level's hp
};
