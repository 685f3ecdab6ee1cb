/*
 * Shows one translated explanation in a small window. Each show method writes the text first and
 * then opens the window, either through the menu stack or, where InGameInteraction::S is null, by
 * activating the object directly.
 */
#include "interaction/InfoTextWindow.h"

#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/MapText.h"
#include "interaction/InGameInteraction.h"

// Replaces the previous text; without a label the window still opens, only with no new text.
void InfoTextWindow::setExplanation(const std::string& key) {
    if (explanation && explanation->label()) explanation->label()->text = MapText::get(key);
}

void InfoTextWindow::showUnitExplanation(const std::string& unitType) {
    setExplanation(unitType + "_explanation");
    openInCampaignOrMap();
}

void InfoTextWindow::showCityInfo() {
    setExplanation("city_explanation1");
    openInCampaignOrMap();
}

// Goes straight to the menu's own open, unlike the unit and city texts, which also have a path for
// scenes without the in-game registry.
void InfoTextWindow::showPirateBaseInfo() {
    setExplanation("piratebase_explanation");
    open(false);
}

void InfoTextWindow::showReplayModeExplanation() {
    setExplanation("replaymode_explanation");
    open(false);
}

void InfoTextWindow::openInCampaignOrMap() {
    if (InGameInteraction::S) return open(false);
    gameObject().setActive(true);
    // The animator sits on the Frame child, not on the root, hence the search below the window.
    if (auto* animator = gameObject().getComponentInChildren<engine::Animator>(true))
        animator->setTrigger(OPEN_TRIGGER);
}

InfoTextWindow* InfoTextWindow::build(engine::GameObject& parent) {
    engine::Engine& e = parent.engine();
    engine::GameObject* root = e.createObject("InfoTextWindow", &parent);
    root->setActive(false);
    root->addComponent<engine::RectTransform>();
    auto* window = root->addComponent<InfoTextWindow>();
    window->explanation = SmartText::build(*root, "Explanation", "");
    engine::GameObject* frame = e.createObject("Frame", root);
    frame->addComponent<engine::RectTransform>();
    auto* animator = frame->addComponent<engine::Animator>();
    animator->addParameter(OPEN_TRIGGER, engine::Animator::ParameterType::TRIGGER);
    // Mirrors openInCampaignOrMap: where the window was merely activated, it is merely deactivated
    // again.
    SmartButton::build(*root, "CloseButton")->bindEditorListener([window] {
        if (InGameInteraction::S)
            window->close();
        else
            window->gameObject().setActive(false);
    });
    return window;
}
