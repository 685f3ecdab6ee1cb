/*
 * Keeps S pointing at the live registry between awake and onDestroy.
 */
#include "menus/city/InGameCityMenus.h"

void InGameCityMenus::awake() {
    InGameInteraction::awake();
    S = this;
}

void InGameCityMenus::onDestroy() {
    // Another instance may have taken S since.
    if (S == this) S = nullptr;
    InGameInteraction::onDestroy();
}
