/*
 * Turns one slider position into a crown order across all my cities. setupCrownCrafting counts
 * what each city can pay into craftableCrowns and sets the slider's range from the largest count.
 * Both the labels and the confirm step read keepAndTotal, so the order follows the same kept
 * amount that is on screen. confirmCrownCrafting locks the controls and sends one entry per city;
 * the answer goes to onCrafted, which writes the new storages before setupCrownCrafting counts
 * again and unlocks the controls.
 */
#include "menus/city/PremiumMenuCrownPage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/GlobalMeManager.h"
#include "account/G.h"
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
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "interaction/SharedCanvasController.h"
#include "menus/city/InGameCityMenus.h"
#include "world/actions/ApiAnswerCrownMultiCraft.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

// Gives null for a negative value or one past the list, so a resource without its own label does
// not read outside the vector.
SmartText* at(const std::vector<SmartText*>& list, LocalResource r) {
    const auto i = static_cast<size_t>(r);
    return static_cast<int32_t>(r) >= 0 && i < list.size() ? list[i] : nullptr;
}

// Counts past what a float holds exactly are shown as the float's rounding would; they only occur
// with tiny or missing costs.
std::string count(double n, bool ceil) {
    return Utils::roundValue(static_cast<float>(n), ceil);
}

}  // namespace

// The scarcest resource decides: each cost allows floor(stored / amount) crowns and the smallest
// count wins. With 1000 and 450 stored against costs of 100 and 50 the counts are 10 and 9, so the
// city can craft 9. An unknown city or no loaded player gives 0.
int64_t PremiumMenuCrownPage::mostCrownsOf(int64_t cityId) {
    LocalMe* m = PlayerManager::findMyself();
    const RealtimeCity* city = m ? m->realtimeCities.tryGet(cityId) : nullptr;
    if (!city) return 0;
    int64_t most = UNLIMITED;
    for (const auto& cost : ConfigManager::tables().crownCosts) {
        // Negated so that a NaN amount is skipped along with 0 and negative ones before it becomes
        // a divisor.
        if (!(cost.amount > 0.f)) continue;
        const double n = std::floor(static_cast<double>(city->getLocalResourceStorage(cost.resourceID)) /
                                    static_cast<double>(cost.amount));
        // Catches a NaN or negative quotient, neither of which may reach the integer cast below.
        if (!(n >= 0.0)) return 0;
        // Compared as doubles before the cast: a quotient too large for int64_t is not below most
        // and so is not converted.
        if (n < static_cast<double>(most)) most = static_cast<int64_t>(n);
    }
    return most;
}

void PremiumMenuCrownPage::onEnable() {
    ResponsibleBehaviour::onEnable();
    // A missing link anywhere in this chain counts as no premium, which leaves the paywall up.
    const bool premium = G::S && G::S->globalMeManager && G::S->globalMeManager->myPremiumStatus();
    if (purchasePremiumPaywall) purchasePremiumPaywall->setActive(!premium);
    setupCrownCrafting();
}

void PremiumMenuCrownPage::bindSlider() {
    // The event's float is ignored because the handler reads the slider itself. The subscription
    // captures this, so it must not outlive the page.
    if (crownsCraftingSlider)
        sliderChanged =
            crownsCraftingSlider->onValueChanged.subscribe([this](float) { onCrownCraftingSliderChange(); });
}

// Runs on enable and after each craft answer, good or bad; the second case is what releases the
// controls that confirmCrownCrafting locked.
void PremiumMenuCrownPage::setupCrownCrafting() {
    if (crownCraftConfirmButton) crownCraftConfirmButton->setInteractable(true);
    if (crownsCraftingSlider) {
        crownsCraftingSlider->interactable = true;
        // Set without notifying, since the change handler would otherwise calculate with the
        // previous counts. The range stays at 0 to 0 until the cities are counted below.
        crownsCraftingSlider->setValueWithoutNotify(0.f);
        crownsCraftingSlider->setMinValue(0.f);
        crownsCraftingSlider->setMaxValue(0.f);
        crownsCraftingSlider->setValueWithoutNotify(0.f);
    }
    craftableCrowns.clear();
    largestMost = 0;
    if (LocalMe* m = PlayerManager::findMyself())
        for (const auto& [id, city] : m->realtimeCities) {
            const int64_t most = mostCrownsOf(id);
            craftableCrowns.insert_or_assign(id, most);
            // Kept as an integer beside the slider because a float holds whole numbers exactly
            // only up to 16,777,216.
            largestMost = std::max(largestMost, most);
        }
    if (crownsCraftingSlider) crownsCraftingSlider->setMaxValue(static_cast<float>(largestMost));
    // Called by hand as the value was reset silently. It refreshes the labels and disables the
    // confirm button again, since a value of 0 orders nothing.
    onCrownCraftingSliderChange();
}

// With cities at 10, 6 and 3 the maximum is 10. At slider value 8 each city keeps 2 crowns' worth
// and they craft 8, 4 and 1, so the result is {2, 13}; at 4 they keep 6 and only the first city
// crafts, giving {6, 4}.
std::pair<int64_t, int64_t> PremiumMenuCrownPage::keepAndTotal() const {
    const double value = crownsCraftingSlider ? static_cast<double>(crownsCraftingSlider->value()) : 0.0;
    // The exact maximum stands in for the slider's, which a float may have rounded.
    const double keep = Utils::roundHalfEven(static_cast<double>(largestMost) - value);
    // The slider's float maximum can round above the exact one: 2147483647 becomes 2147483648,
    // which would make keep -1 without the clamp.
    const int64_t k = std::clamp<int64_t>(static_cast<int64_t>(std::max(keep, 0.0)), 0, largestMost);
    int64_t total = 0;
    for (const auto& [id, most] : craftableCrowns) total += std::max<int64_t>(0, most - k);
    return {k, total};
}

void PremiumMenuCrownPage::onCrownCraftingSliderChange() {
    const float value = crownsCraftingSlider ? crownsCraftingSlider->value() : 0.f;
    if (crownCraftConfirmButton) crownCraftConfirmButton->setInteractable(value > 0.f);
    const auto [keep, total] = keepAndTotal();
    UiBuild::writeText(crownsAmountValue, count(static_cast<double>(total), false));
    for (const auto& cost : ConfigManager::tables().crownCosts) {
        // The cost covers all cities together, the remainder is per city: with total 13, keep 2
        // and an amount of 50 they are 650 and 100.
        UiBuild::writeText(at(resourceCosts, cost.resourceID),
                           count(static_cast<double>(cost.amount) * static_cast<double>(total), true));
        UiBuild::writeText(at(resourceRemainings, cost.resourceID),
                           count(static_cast<double>(cost.amount) * static_cast<double>(keep), true));
    }
}

void PremiumMenuCrownPage::confirmCrownCrafting() {
    const auto [keep, unused] = keepAndTotal();
    LocalMe* m = PlayerManager::findMyself();
    nlohmann::json body = nlohmann::json::array();
    int64_t total = 0;
    for (const auto& [id, most] : craftableCrowns) {
        const RealtimeCity* city = m ? m->realtimeCities.tryGet(id) : nullptr;
        // A city that has gone since the last setup is left out of both the order and the total.
        if (!city) continue;
        // A city at or below the kept amount stays in the order with 0 crowns.
        const int64_t n = std::max<int64_t>(0, most - keep);
        body.push_back({{"Item1", city->p.toText()}, {"Item2", n}});
        total += n;
    }
    // Locked before the request goes out, so that a second press does not send the same order
    // while the answer is pending.
    if (crownCraftConfirmButton) crownCraftConfirmButton->setInteractable(false);
    if (crownsCraftingSlider) crownsCraftingSlider->interactable = false;
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->itemCraft);
    if (InGameCityMenus::S && InGameCityMenus::S->sharedCanvasController && crownIcon)
        InGameCityMenus::S->sharedCanvasController->spawnAndFlyInResource(
            GlobalResource::CROWN, std::nullopt, *crownIcon,
            static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max())));
    // The new storages are written before the recount, which would otherwise offer the resources
    // just spent. After a refused answer the recount only resets the controls.
    requestWithCallbackOnMe(
        false, "craftCrownsMulti",
        [this](const WebanswerSmall& answer) {
            if (answer.asExpected()) onCrafted(answer.text.value_or(""));
            setupCrownCrafting();
        },
        body.dump(), true, std::vector<int32_t>{WebanswerSmall::TIMEDIFF});
}

void PremiumMenuCrownPage::onCrafted(const std::string& text) {
    // Checked whole before anything changes: an answer about a city that is not mine moves nothing.
    std::string error;
    // Parsing with exceptions off turns malformed text into a discarded value, so the failure is
    // handled below with the others instead of being thrown.
    const auto answer =
        ApiAnswerCrownMultiCraft::fromJson(nlohmann::json::parse(text, nullptr, false), &error);
    LocalMe* m = PlayerManager::findMyself();
    if (answer && m)
        for (const auto& [cityId, storages] : answer->newLocalResourceStoragesPerCity)
            if (!m->realtimeCities.tryGet(cityId)) {
                error = "city " + std::to_string(cityId) + " is not mine";
                break;
            }
    // The fallback text is for a valid answer that arrives when no player is loaded: error is
    // still empty then.
    if (!answer || !m || !error.empty()) {
        MyTaskManager::reportException(std::runtime_error(
            "craftCrownsMulti: " + (error.empty() ? std::string("no world loaded") : error)));
        return;
    }
    ResourceManager::setGlobalResourceStorage(answer->newGlobalResourceStorages, answer->updateTimestamp,
                                              false);
    // The lookup is dereferenced without a check because the loop above has found every city id of
    // this answer.
    for (const auto& [cityId, storages] : answer->newLocalResourceStoragesPerCity)
        m->realtimeCities.tryGet(cityId)->setLocalResourceStorages(storages, answer->updateTimestamp);
}
