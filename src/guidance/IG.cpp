#include "guidance/IG.h"

#include "core/geometry/Utils.h"

void IG::awake() {
    InGameSocial::awake();
    S = this;
    // The clock is corrected to the world server's while this registry lives.
    Utils::bindInGameRegistry(lifeToken());
    diplomacyFollower = std::make_unique<DiplomacySnapshot::Follower>();
}

void IG::onDestroy() {
    if (S == this) S = nullptr;
    diplomacyFollower.reset();
    DiplomacySnapshot::publish(nullptr);
    InGameSocial::onDestroy();
}
