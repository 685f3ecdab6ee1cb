#include "menus/social/InGameSocial.h"

void InGameSocial::awake() {
    InGameCityMenus::awake();
    S = this;
}

void InGameSocial::onDestroy() {
    if (S == this) S = nullptr;
    InGameCityMenus::onDestroy();
}
