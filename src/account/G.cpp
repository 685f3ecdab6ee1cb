#include "account/G.h"

#include "core/app/ToastManager.h"
#include "core/net/NetworkManager.h"

void G::awake() {
    CoreServices::awake();
    S = this;
}

void G::onDestroy() {
    if (S == this) S = nullptr;
    CoreServices::onDestroy();
}

void G::activatePostAuth() {
    if (postAuthActivation) postAuthActivation(*this);
}

void G::start() {
    // The request layer's client state exists once it has woken: from now on it shows its error toasts
    // and the no-connection overlay through the toast manager.
    if (networkManager && toastManager) networkManager->setNotices(toastManager, toastManager->lifeToken());
}
