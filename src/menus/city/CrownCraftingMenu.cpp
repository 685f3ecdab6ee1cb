/*
 * Lets the player trade local resources of the selected city for crowns, with a slider that picks
 * how many. Each change of the slider recomputes the cost labels, the slider's maximum and whether
 * the craft button can be pressed, from the crown cost table and the city's storages. Crafting
 * only sends the request; the storages change when a valid answer arrives, after which the slider
 * goes back to 1 and the display is recomputed. The selected city is looked up afresh on each use,
 * so the menu holds no pointer to it.
 */
#include "menus/city/CrownCraftingMenu.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/WebanswerSmall.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/CityView.h"
#include "menus/city/InGameCityMenus.h"
#include "world/actions/ApiAnswerGlobalLocalEconomy.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

// Counts are sent as 32-bit integers, so this also stands for "no limit".
constexpr int64_t MOST = std::numeric_limits<int32_t>::max();

RealtimeCity* selectedCity() {
    return InGameCityMenus::S && InGameCityMenus::S->cityView
               ? InGameCityMenus::S->cityView->getSelectedRealtimeCity()
               : nullptr;
}

// How many crowns a storage pays at a cost each: a cost of 0 or below does not limit, and the count is
// taken in 64 bits so a huge storage over a tiny cost cannot overflow.
int64_t affordable(float storage, float cost) {
    // Written as a negation so that a NaN cost also counts as no limit.
    if (!(cost > 0.f)) return MOST;
    const double n = static_cast<double>(storage) / static_cast<double>(cost);
    // Catches a negative or NaN quotient, and the next check caps large ones, so the cast below
    // stays in range and just drops the fraction: 250 in storage at a cost of 100 gives 2.5, hence
    // 2.
    if (!(n >= 0.0)) return 0;
    if (n >= static_cast<double>(MOST)) return MOST;
    return static_cast<int64_t>(n);
}

}  // namespace

void CrownCraftingMenu::onEnable() {
    OverlayMenu::onEnable();
    if (slider) {
        slider->setMinValue(1.f);
        slider->setMaxValue(1.f);
        slider->setValueWithoutNotify(1.f);
    }
    // The silent reset above does not reach the change handler, so the labels and the real maximum
    // are worked out here.
    craftCountSliderChange();
}

void CrownCraftingMenu::craftCountSliderChange() {
    const RealtimeCity* city = selectedCity();
    if (!city || !slider) return;
    const int64_t k = static_cast<int64_t>(slider->value());
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    int64_t m = MOST;
    for (const auto& cost : ConfigManager::tables().crownCosts) {
        const int64_t b = affordable(city->getLocalResourceStorage(cost.resourceID), cost.amount);
        m = std::min(m, b);
        // A negative id turns into a huge index and fails the bounds check. A resource without a
        // label still limits the count, because the minimum is taken first.
        const auto r = static_cast<size_t>(cost.resourceID);
        SmartText* label = r < costAmounts.size() ? costAmounts[r] : nullptr;
        if (!label || !label->label()) continue;
        label->label()->text = Utils::roundValue(static_cast<float>(k) * cost.amount, false);
        if (ui) label->label()->color = k > b ? ui->cannotAffordCostColor : ui->canAffordCostColor;
    }
    // The maximum may pull the value down, which comes back here through the change handler.
    slider->setMaxValue(m < 2 ? 1.f : static_cast<float>(m));
    // If the value was pulled down, the nested call has already shown the new count, and going on
    // would overwrite it with the old one.
    if (static_cast<int64_t>(slider->value()) != k) return;
    // The maximum stays at 1 even when nothing is affordable, so with m at 0 the slider shows 1
    // and this comparison disables the button.
    if (craftButton) craftButton->setInteractable(k <= m);
    if (crownAmount && crownAmount->label()) crownAmount->label()->text = std::to_string(k);
}

void CrownCraftingMenu::craftCrowns() {
    const RealtimeCity* city = selectedCity();
    if (!city || !slider) return;
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->itemCraft);
    const auto n = static_cast<int32_t>(slider->value());
    if (flyResourceIn && crownIcon) flyResourceIn(*crownIcon, GlobalResource::CROWN, n);
    const nlohmann::json body = {{"Item1", city->p.toText()}, {"Item2", n}};
    requestWithCallbackOnMe(
        false, "craftCrowns",
        [this](const WebanswerSmall& answer) {
            if (answer.asExpected()) onCrafted(answer.text.value_or(""));
        },
        body.dump(), true, std::vector<int32_t>{WebanswerSmall::TIMEDIFF});
}

void CrownCraftingMenu::onCrafted(const std::string& text) {
    // Checked whole before anything changes: a half-read answer must not move the global storages.
    std::string error;
    // Exceptions are off: malformed text yields a discarded value, which is left to fromJson to
    // judge.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    const auto answer = ApiAnswerGlobalLocalEconomy::fromJson(doc, &error);
    // Looked up by the id in the answer, since the player may have selected another city while the
    // request was running.
    RealtimeCity* city = answer ? PlayerManager::getMyself().realtimeCities.tryGet(answer->cityId) : nullptr;
    if (!answer || !city) {
        MyTaskManager::reportException(std::runtime_error(
            "craftCrowns: " + (answer ? "city " + std::to_string(answer->cityId) + " is not mine" : error)));
        return;
    }
    ResourceManager::setGlobalResourceStorage(answer->newGlobalResourceStorages, answer->updateTimestamp,
                                              false);
    city->setLocalResourceStorages(answer->newLocalResourceStorages, answer->updateTimestamp);
    if (slider) slider->setValueWithoutNotify(1.f);
    craftCountSliderChange();
}

CrownCraftingMenu* CrownCraftingMenu::build(engine::GameObject& parent) {
    engine::Engine& e = parent.engine();
    engine::GameObject* root = e.createObject("CrownCraftingMenu", &parent);
    root->addComponent<engine::RectTransform>();
    auto* m = root->addComponent<CrownCraftingMenu>();
    // The order matters: the position in costAmounts is the resource id used to find the label, so
    // WoodCost serves id 0.
    for (const char* name : {"WoodCost", "StoneCost", "FoodCost"})
        m->costAmounts.push_back(SmartText::build(*root, name, ""));
    m->crownAmount = SmartText::build(*root, "CrownAmount", "");
    m->crownIcon = e.createObject("CrownIcon", root);
    m->crownIcon->addComponent<engine::RectTransform>();
    m->crownIcon->addComponent<engine::Image>();
    engine::GameObject* sliderObject = e.createObject("CountSlider", root);
    sliderObject->addComponent<engine::RectTransform>();
    m->slider = sliderObject->addComponent<engine::Slider>();
    // Whole steps keep the casts of the slider value to integers from cutting off a fraction.
    m->slider->setWholeNumbers(true);
    m->sliderChanged = m->slider->onValueChanged.subscribe([m](float) { m->craftCountSliderChange(); });
    m->craftButton = SmartButton::build(*root, "Craft");
    m->craftButton->bindEditorListener([m] { m->craftCrowns(); });
    SmartText::build(m->craftButton->gameObject(), "Label", "§menu-title-crowncrafting§");
    SmartButton* closeButton = SmartButton::build(*root, "Close");
    closeButton->bindEditorListener([m] { m->close(); });
    UiBuild::menuFrame(*root, "§menu-title-crowncrafting§");
    root->setActive(false);
    return m;
}
