/*
 * Fills a building's screen from the selected city and keeps it current while it is enabled.
 * Enabling draws once and then subscribes to building changes; disabling ends the subscription.
 * Both of these draws go through a wrapper that reports an exception instead of passing it on,
 * while a direct call of redisplay lets it through.
 */
#include "map/views/InnerCityMenu.h"

#include <exception>
#include <stdexcept>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "world/actions/BuildingController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/ResourceManager.h"

namespace {

// Above this morale the golden smiley shows, below 0 the angry one.
constexpr int32_t GOLDEN_MORALE = 700;

std::string wholePercent(float value) {
    return std::to_string(static_cast<int64_t>(Utils::roundHalfEven(static_cast<double>(value))));
}

// Without a language storage the key itself serves as the pattern, and whether the values fitted
// it is ignored.
std::string text(std::string_view key, const std::vector<LanguageStorage::Arg>& values) {
    if (G::S && G::S->languageStorage) return G::S->languageStorage->getText(key, values);
    bool misfit = false;
    return LanguageStorage::format(key, values, misfit);
}

// A city record or rule table that lacks an entry leaves the screen as it was, reported.
template <class F>
void reportingFailures(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
}

}  // namespace

std::string InnerCityMenu::percentOf(float factor) {
    return "+" + wholePercent((factor - 1.f) * 100.f) + "%";
}

void InnerCityMenu::setText(SmartText* label, const std::string& text) {
    UiBuild::writeText(label, text);
}

void InnerCityMenu::redisplay() {
    RealtimeCity* city = selectedCity();
    if (!city) return;
    if (moralValue && population) {
        const float h = ResourceManager::getResourceHappinessFactor();
        setText(moralValue, text("moralbonuscity", {"+" + wholePercent((h - 1.f) * 100.f)}));
        setText(population, std::to_string(city->pp));
        // The two factors multiply before the percent is taken: 1.2 from the city and 1.1 from
        // morale give 1.32, shown as "+32%".
        setText(populationFactor, percentOf(city->getPopulationMultiplier() * h));
        const int32_t happiness = PlayerManager::getMyself().happiness;
        const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
        engine::GameObject* golden = moralSmiley && moralSmiley->gameObject().childCount() > 0
                                         ? moralSmiley->gameObject().child(0)
                                         : nullptr;
        // Index into moralColors: 0 golden, 1 neutral, 2 angry. Both limits are exclusive, so a
        // morale of exactly 700 or exactly 0 stays neutral.
        size_t colour = 1;
        std::string sprite = ui ? ui->neutralSmiley : "";
        if (happiness > GOLDEN_MORALE) {
            colour = 0;
            sprite = ui ? ui->goldenSmiley : "";
        } else if (happiness < 0) {
            colour = 2;
            sprite = ui ? ui->angrySmiley : "";
        }
        if (golden) golden->setActive(colour == 0);
        if (moralSmiley) moralSmiley->spriteName = sprite;
        if (ui && colour < ui->moralColors.size() && moralValue->label())
            moralValue->label()->color = ui->moralColors[colour];
    }
    // A city without this building leaves the level label with its earlier text.
    const RealtimeCity::Building* building = city->getBuilding(type);
    if (building) setText(buildingLevel, "Lvl. " + std::to_string(building->level));
}

void InnerCityMenu::onBuildingFinished(int64_t cityId) {
    const RealtimeCity* city = selectedCity();
    if (city && city->i == cityId) reportingFailures([this] { redisplay(); });
}

void InnerCityMenu::onEnable() {
    OverlayMenu::onEnable();
    // Drawing here catches up on changes reported while the menu was disabled, when it held no
    // subscription.
    reportingFailures([this] { redisplay(); });
    buildingUpdate =
        BuildingController::buildingUpdate.subscribe([this](int64_t id) { onBuildingFinished(id); });
}

void InnerCityMenu::onDisable() {
    buildingUpdate.reset();
}
