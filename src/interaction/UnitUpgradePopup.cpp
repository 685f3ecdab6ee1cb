/*
 * Shows what a unit's next level costs and passes the confirmed order on to the map input. build
 * creates the hidden pop-up, binds its buttons and registers the cost template; open then refills
 * the text and the cost rows for one unit and counts the costs that cannot be paid, which decides
 * whether the confirm button works. The unit itself is not kept: confirmUpgrade hands over no unit
 * and relies on the map input controller's own state.
 */
#include "interaction/UnitUpgradePopup.h"

#include <stdexcept>
#include <string>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/MapText.h"
#include "interaction/MapViewInputController.h"
#include "interaction/InGameInteraction.h"
#include "world/model/PlayerEntity.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ConfigManager.h"

namespace {

// The cost element's layout: an image of the resource, child 0 the amount.
constexpr const char* DEFAULT_COST_ELEMENT = "ResourceCostElement";

// A name the engine already knows is skipped, so an existing template stays in place when the
// pop-up is built again.
void registerCostElement(engine::Engine& e, const std::string& name) {
    if (name.empty() || e.templates().has(name)) return;
    e.templates().registerTemplate(name, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        root.addComponent<engine::Image>();
        SmartText::build(root, "Amount", "");
    });
}

}  // namespace

void UnitUpgradePopup::open(const PlayerEntity& unit) {
    const auto& series = ConfigManager::getUnitSeriesConfig(unit.t);
    const int32_t nextLevel = unit.l + 1;
    // Levels count from 0: in a series of 3, a unit at level 2 would need index 3 and is reported
    // here, before anything is opened or changed.
    if (unit.l < 0 || static_cast<size_t>(nextLevel) >= series.levels.size()) {
        MyTaskManager::reportException(std::runtime_error("unit upgrade: " + enumName(unit.t) +
                                                          " has no level " + std::to_string(nextLevel)));
        return;
    }
    // This class's own open hides the base's, so the base has to be named.
    OverlayMenu::open(false);
    const auto& next = series.levels[static_cast<size_t>(nextLevel)];
    // Reset on each opening; otherwise the unpaid costs of the last unit would keep the confirm
    // button off.
    waitingForResourcesCount = 0;
    if (infoText && infoText->label())
        infoText->label()->text = MapText::get(
            "unit_upgrade_info", {series.getTranslatedName(unit.l), series.getTranslatedName(nextLevel)});

    if (costParent) Utils::clearChildren(costParent, 0);
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    const std::string elementName = ui ? ui->resourceCostElement : DEFAULT_COST_ELEMENT;
    const float factor = ConfigManager::tables().unitUpgradeCostFactor;
    for (const auto& cost : next.costs) {
        // A cost of 200 at a factor of 0.5 asks for 100. The stock is compared with this exact
        // amount, while the label shows it rounded.
        const float amount = cost.amount * factor;
        const bool affordable = ResourceManager::getGlobalResStorage(cost.resourceID) >= amount;
        // Counted before the row is made, so a missing parent or template hides the row but still
        // blocks the button.
        if (!affordable) ++waitingForResourcesCount;
        engine::GameObject* element = costParent ? engine().instantiate(elementName, costParent) : nullptr;
        if (!element) continue;
        if (auto* image = element->getComponent<engine::Image>(); image && ui)
            if (const std::string* sprite = ui->getGlobalResourceSprite(cost.resourceID))
                image->spriteName = *sprite;
        auto* label =
            element->childCount() > 0 ? element->child(0)->getComponent<engine::RichText>() : nullptr;
        if (!label) continue;
        label->text = Utils::roundValue(amount, true);
        // Only costs out of reach are coloured; the others keep the template's colour.
        if (!affordable) label->color = ui ? ui->cannotAffordCostColor : engine::Color::red;
    }
    // A level without costs leaves the count at 0, so it can be confirmed.
    if (confirmButton) confirmButton->setInteractable(waitingForResourcesCount == 0);
}

void UnitUpgradePopup::confirmUpgrade() {
    // Without a registry or controller no order is planned, but the pop-up closes all the same.
    if (InGameInteraction::S && InGameInteraction::S->mapViewInputController)
        InGameInteraction::S->mapViewInputController->planUnitUpgrade();
    close();
}

UnitUpgradePopup* UnitUpgradePopup::build(engine::GameObject& menus) {
    engine::Engine& e = menus.engine();
    engine::GameObject* root = e.createObject("UnitUpgradePopup", &menus);
    root->setActive(false);
    root->addComponent<engine::RectTransform>();
    auto* popup = root->addComponent<UnitUpgradePopup>();
    popup->infoText = SmartText::build(*root, "InfoText", "");
    popup->costParent = e.createObject("Costs", root);
    popup->costParent->addComponent<engine::RectTransform>();
    popup->confirmButton = SmartButton::build(*root, "ConfirmButton");
    // The captured pointer and the button belong to the same object tree, as the button sits below
    // the pop-up's root.
    popup->confirmButton->bindEditorListener([popup] { popup->confirmUpgrade(); });
    SmartText::build(popup->confirmButton->gameObject(), "Label", "§popup-button-upgrade§");
    SmartButton::build(*root, "CloseButton")->bindEditorListener([popup] { popup->close(); });
    UiBuild::popUpFrame(*root, "§popup-title-unit-upgrade§");
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    // The name must be chosen by the same rule as in open, or open would ask for a template that
    // was not registered here.
    registerCostElement(e, ui ? ui->resourceCostElement : DEFAULT_COST_ELEMENT);
    return popup;
}
