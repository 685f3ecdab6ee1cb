/*
 * Builds a building's card and fills it from the city's building, the configuration and the number
 * of upgrades already queued. build makes the button the card's root and hangs the texts, picture
 * and two marker objects under it; update then supplies the content and may run again on the same
 * card. A click goes through the InGameCityMenus singleton to the town hall screen, looked up at
 * click time. The upgrade marker only informs: it does not decide whether the card can be clicked.
 */
#include "menus/city/BuildingCardScript.h"

#include <string>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "map/views/CityView.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/TownHallScript.h"
#include "world/rules/ConfigManager.h"

namespace {

// Fractions of the last level from which a level shows in the mid and in the high colour.
constexpr float MID_FRACTION = 0.33333334f;
constexpr float HIGH_FRACTION = 0.6666667f;

void setLabel(SmartText* t, const std::string& text, const engine::Color& colour) {
    if (!t || !t->label()) return;
    t->label()->text = text;
    t->label()->color = colour;
}

}  // namespace

void BuildingCardScript::update(const RealtimeCity::Building& b, int32_t timesAllreadyInQueue, bool highlight,
                                bool unlocked) {
    const ConfigManager::BuildingConfig& config = ConfigManager::getBuildingConfig(b.buildingType);
    const auto max = static_cast<int32_t>(config.levels.size());
    if (buildingNameText && buildingNameText->label())
        buildingNameText->label()->text = config.getTranslatedName();
    // At or past the last level: a server level beyond the configuration reads as the last.
    if (b.level + 1 >= max) {
        setLabel(currentLevel, "MAX!", highLevelColor);
    } else {
        // With 11 configured levels last is 10: level 3 is low, 4 to 6 are mid, 7 to 9 high, and
        // 10 has already read "MAX!" above.
        const auto level = static_cast<float>(b.level);
        const auto last = static_cast<float>(max - 1);
        const engine::Color& colour = level >= last * HIGH_FRACTION  ? highLevelColor
                                      : level >= last * MID_FRACTION ? midLevelColor
                                                                     : lowLevelColor;
        setLabel(currentLevel, "Lvl. " + std::to_string(b.level), colour);
    }
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    const auto type = static_cast<size_t>(b.buildingType);
    // A type beyond the icon list keeps the sprite the card had.
    if (buildingImage && ui && type < ui->buildingIcons.size())
        buildingImage->spriteName = ui->buildingIcons[type];

    if (button) {
        button->setHighlighted(highlight);
        // Cleared on every update, or repeated updates would stack listeners and one tap would
        // fire several times. A locked card is left with none.
        button->resetOnClickListeners();
        if (unlocked) {
            // Copied because b is a reference that may be gone when the click comes.
            const BuildingType t = b.buildingType;
            button->addOnClickListener([t] {
                if (InGameCityMenus::S && InGameCityMenus::S->townHallScript)
                    InGameCityMenus::S->townHallScript->onCardClicked(t);
            });
        }
    }
    if (ifBuildable) ifBuildable->setActive(!unlocked);

    // The level checked is the one after all queued upgrades. With 11 levels, level 3 and 2
    // queued, 6 < 11 holds and the costs of levels[6] are compared; level 8 with 2 queued gives 11
    // and fails, which also keeps the index below in range.
    bool upgradeable = unlocked && timesAllreadyInQueue + b.level + 1 < max;
    if (upgradeable) {
        const RealtimeCity* city = InGameCityMenus::S && InGameCityMenus::S->cityView
                                       ? InGameCityMenus::S->cityView->getSelectedRealtimeCity()
                                       : nullptr;
        const auto& costs = config.levels[static_cast<size_t>(b.level + timesAllreadyInQueue + 1)].costs;
        for (const auto& cost : costs) {
            // One short resource is enough to fail; without a city any listed cost does.
            if (!city || city->getLocalResourceStorage(cost.resourceID) < cost.amount) {
                upgradeable = false;
                break;
            }
        }
    }
    if (upgradeableIndicator) upgradeableIndicator->setActive(upgradeable);
}

BuildingCardScript* BuildingCardScript::build(engine::GameObject& parent, const std::string& name) {
    SmartButton* button = SmartButton::build(parent, name);
    engine::GameObject& root = button->gameObject();
    auto* card = root.addComponent<BuildingCardScript>();
    card->button = button;
    card->buildingNameText = SmartText::build(root, "Name", "");
    card->currentLevel = SmartText::build(root, "Level", "");
    engine::GameObject* image = root.engine().createObject("Image", &root);
    image->addComponent<engine::RectTransform>();
    card->buildingImage = image->addComponent<engine::Image>();
    // Keeps the picture from catching touches meant for the button beneath it.
    card->buildingImage->raycastTarget = false;
    card->upgradeableIndicator = root.engine().createObject("Upgradeable", &root);
    card->upgradeableIndicator->addComponent<engine::RectTransform>();
    card->ifBuildable = root.engine().createObject("Locked", &root);
    card->ifBuildable->addComponent<engine::RectTransform>();
    card->lowLevelColor = {0.85f, 0.85f, 0.85f, 1};
    card->midLevelColor = {1.f, 0.8f, 0.2f, 1};
    card->highLevelColor = {0.3f, 0.85f, 0.3f, 1};
    return card;
}
