// The least forms of the campaign's panels: the fight banner and the outcome screen.
#include "account/G.h"
#include "campaign/BeginFightWindow.h"
#include "campaign/CampaignFinishedUI.h"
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
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->campaignFightBegins);
}

void BeginFightWindow::unshowFightBegins() { gameObject().setActive(false); }

void CampaignFinishedUI::showLevelOutcome(const CampaignView::CampaignRound& round) {
    lastRound = round;
    gameObject().setActive(true);
}
