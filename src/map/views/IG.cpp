#include "map/views/IG.h"

#include "core/geometry/Utils.h"

void IG::awake() {
    InGameControllers::awake();
    S = this;
    // The clock is corrected to the world server's while this registry lives.
    Utils::bindInGameRegistry(lifeToken());
}

void IG::onDestroy() {
    if (S == this) S = nullptr;
    InGameControllers::onDestroy();
}
