/*
 * Takes damage and hit points straight from the configured level, without bonuses.
 */
#include "world/model/PirateBase.h"

int32_t PirateBase::getMeleeDamage() const {
    return getConfig().damage;
}

int32_t PirateBase::getMaxHp() const {
    return getConfig().hp;
}
