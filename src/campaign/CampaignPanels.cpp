// The least forms of the campaign's panels: the fight panel's counter and button, the fight banner
// and the tutorial's warning.
#include "account/G.h"
#include "campaign/BeginFightWindow.h"
#include "campaign/CampaignFightUI.h"
#include "campaign/CampaignTutorialManager.h"
#include "core/app/ToastManager.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"

void CampaignFightUI::setRoundButtonActive(bool active) {
    if (sendRoundButton) sendRoundButton->setInteractable(active);
}

void CampaignFightUI::setNewRoundInfo(int32_t round, int32_t maxTurnsForStar) {
    if (!roundCounterText || !roundCounterText->label()) return;
    const std::string word = G::S && G::S->languageStorage ? G::S->languageStorage->getText("round") : "round";
    roundCounterText->taggedText.reset();
    roundCounterText->label()->text = word + ": " + std::to_string(round) + " / " + std::to_string(maxTurnsForStar);
}

CampaignFightUI* CampaignFightUI::build(engine::GameObject& parent) {
    auto* ui = parent.addComponent<CampaignFightUI>();
    ui->sendRoundButton = SmartButton::build(parent, "SendRound");
    ui->roundCounterText = SmartText::build(parent, "RoundCounter", "");
    ui->setRoundButtonActive(false);
    return ui;
}

void BeginFightWindow::onEnable() {
    if (animator) animator->setTrigger("show");
}

void BeginFightWindow::playFightSound() {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->campaignFightBegins);
}

void BeginFightWindow::unshowFightBegins() { gameObject().setActive(false); }

void CampaignTutorialManager::showTutorialBlockedFeatureWarning() const {
    if (G::S && G::S->toastManager && G::S->languageStorage)
        G::S->toastManager->postWarningMessage(G::S->languageStorage->getText("finish_tutorial_first"));
}
