/*
 * Sends the player's orders for a round to the server and hands the round that comes back to the
 * campaign view. confirmUnitCommands reads the orders from the fight manager's realtimeUnits,
 * posts them as one JSON array and passes a readable answer on to addCampaignRound. The send
 * button goes off before the request leaves, so a second press cannot post the same orders again.
 * A panel fresh from build also has the button off, until setRoundButtonActive(true) is called
 * from outside.
 */
#include "campaign/CampaignFightUI.h"

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "campaign/CS.h"
#include "campaign/CampaignFightManager.h"
#include "campaign/CampaignTutorialManager.h"
#include "campaign/CampaignView.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/WebanswerSmall.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/UnitInputController.h"

void CampaignFightUI::setRoundButtonActive(bool active) {
    if (sendRoundButton) sendRoundButton->setInteractable(active);
}

void CampaignFightUI::setNewRoundInfo(int32_t round, int32_t maxTurnsForStar) {
    if (!roundCounterText || !roundCounterText->label()) return;
    // Without a language storage the bare key stands in: round 3 with maxTurnsForStar 10 then
    // reads "round: 3 / 10".
    const std::string word =
        G::S && G::S->languageStorage ? G::S->languageStorage->getText("round") : "round";
    roundCounterText->taggedText.reset();
    roundCounterText->label()->text =
        word + ": " + std::to_string(round) + " / " + std::to_string(maxTurnsForStar);
}

void CampaignFightUI::confirmUnitCommands() {
    CampaignView* view = CS::S ? CS::S->campaignView : nullptr;
    if (!view || !view->fightManager) return;
    CampaignTutorialManager* tutorial = CS::S->tutorialManager;
    if (tutorial && tutorial->inAnyTutorial()) {
        if (!sendRoundButton || !sendRoundButton->isHighlighted()) {
            tutorial->showTutorialBlockedFeatureWarning();
            return;
        }
    }
    if (tutorial) tutorial->ensureCampaignCommandCorrect();
    view->clearAllSuggestions();
    setRoundButtonActive(false);
    if (unitInputController) unitInputController->resetAllSelections();

    nlohmann::ordered_json orders = nlohmann::ordered_json::array();
    // A unit without a command adds no entry, so the array can be shorter than realtimeUnits.
    for (const auto& [id, unit] : view->fightManager->realtimeUnits)
        if (unit.command) orders.push_back(unit.command->toJson());
    // Read before the request and captured by value, so the callback can compare the level that
    // sent the orders with the one now on screen.
    const uint64_t generation = view->levelGeneration();
    requestWithCallbackOnMe(
        false, "roundCampaignLevel",
        [view, generation](const WebanswerSmall& answer) {
            // The level was left or started again since: the round belongs to no level on screen.
            if (!CS::S || CS::S->campaignView != view || view->levelGeneration() != generation) return;
            if (!answer.asExpected()) return CampaignView::unexpectedAnswer();
            // An answer may pass the first check and still hold no readable round; either way no
            // round is added to the view.
            auto round = CampaignView::readRoundAnswer(answer);
            if (!round) return CampaignView::unexpectedAnswer();
            view->addCampaignRound(std::move(*round));
        },
        orders.dump());
}

CampaignFightUI* CampaignFightUI::build(engine::GameObject& parent) {
    auto* ui = parent.addComponent<CampaignFightUI>();
    // Comes before the loop, which finds the bars by their path under parent and skips a path that
    // leads nowhere.
    UnitControlDisplay::buildPanel(*ui, parent);
    // The preview's bars show values; a finger moves none of them.
    for (const char* bar :
         {"FightUI/Player/HealthSlider", "FightUI/Player/LowAlphaHealthSlider", "FightUI/Enemy/HealthSlider",
          "FightUI/Enemy/LowAlphaHealthSlider", "SelectedUnitUI/UnitSelectedUI/Health/HealthBar"})
        if (engine::GameObject* o = parent.find(bar))
            if (auto* slider = o->getComponent<engine::Slider>()) slider->interactable = false;
    ui->sendRoundButton = SmartButton::build(parent, "SendRound");
    ui->sendRoundButton->bindEditorListener([ui] { ui->confirmUnitCommands(); });
    ui->roundCounterText = SmartText::build(parent, "RoundCounter", "");
    ui->setRoundButtonActive(false);
    return ui;
}
