// The campaign's fight banner.
#include "account/G.h"
#include "campaign/BeginFightWindow.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"

void BeginFightWindow::onEnable() {
    if (animator) animator->setTrigger("show");
}

void BeginFightWindow::playFightSound() {
    // Either part may be missing; the banner then stays silent instead of failing.
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->campaignFightBegins);
}

// Deactivating the object, rather than only hiding it, lets the next activation run onEnable and
// fire the show trigger again.
void BeginFightWindow::unshowFightBegins() { gameObject().setActive(false); }
