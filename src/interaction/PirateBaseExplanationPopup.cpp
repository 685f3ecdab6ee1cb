/*
 * Fills a pop-up with the difficulty and chest loot of the pirate base selected on the map, and
 * builds its object tree. isAllowedToOpen and onEnable share one lookup, which goes from the
 * selected map entity to the configuration row for its level. The gate reports a failed lookup;
 * the later fill repeats it silently and leaves the content alone if it fails. The loot tiles come
 * from chest prefabs, and the Hooks callback writes tier and amount into them.
 */
#include "interaction/PirateBaseExplanationPopup.h"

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
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/MapText.h"
#include "interaction/MapViewInputController.h"
#include "interaction/PiratebaseContainerUI.h"
#include "interaction/InGameInteraction.h"
#include "world/model/PlayerEntity.h"
#include "world/rules/ConfigManager.h"

namespace {

// Matches the highest count PiratebaseContainerUI::getStarCount returns, so the top tiers can
// light the whole row.
constexpr int STAR_COUNT = 3;

// The configuration of the selected pirate base's level; null (reported when report is set) without
// a selected pirate base or a configuration for its level.
const ConfigManager::PirateBaseConfig* selectedBaseConfig(bool report) {
    const PlayerEntity* base = InGameInteraction::S && InGameInteraction::S->mapViewInputController
                                   ? InGameInteraction::S->mapViewInputController->getSelectedEntity()
                                   : nullptr;
    // Land and water bases are both accepted; another selected entity counts as no base at all,
    // which also decides the wording of the report below.
    const bool isBase =
        base && (base->t == PlayerEntityType::PIRATEBASELAND || base->t == PlayerEntityType::PIRATEBASEWATER);
    const auto& configs = ConfigManager::tables().pirateBaseConfigs;
    // The level is used directly as the index, so level 4 reads configs[4]. The sign is checked
    // before the cast, because a negative level would turn into a huge size_t.
    if (isBase && base->l >= 0 && static_cast<size_t>(base->l) < configs.size())
        return &configs[static_cast<size_t>(base->l)];
    if (report)
        MyTaskManager::reportException(std::runtime_error(
            isBase ? "pirate base pop-up: no configuration for level " + std::to_string(base->l)
                   : std::string("pirate base pop-up: no pirate base selected")));
    return nullptr;
}

}  // namespace

bool PirateBaseExplanationPopup::isAllowedToOpen() {
    return selectedBaseConfig(true) != nullptr;
}

// Works on the selection as it is at the moment of showing, so nothing has to be handed over when
// the pop-up is opened.
void PirateBaseExplanationPopup::onEnable() {
    OverlayMenu::onEnable();
    const ConfigManager::PirateBaseConfig* c = selectedBaseConfig(false);
    if (!c) return;
    if (difficultyText && difficultyText->label())
        difficultyText->label()->text = MapText::get("piratebase-difficulty" + std::to_string(c->tier));
    // The stars follow the configuration's tier, not the base's level. Tier 5 gives 2, so stars 0
    // and 1 are shown and star 2 is hidden.
    const int32_t stars = PiratebaseContainerUI::getStarCount(c->tier);
    for (size_t i = 0; i < difficultyStars.size(); ++i)
        if (difficultyStars[i]) difficultyStars[i]->setActive(static_cast<int32_t>(i) < stars);
    if (!lootListParent) return;
    Utils::clearChildren(lootListParent, 0);
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    // The index t is the chest tier: it picks the amount here, the prefab in UiStorage and the
    // tier passed to the hook, so the two lists must stay in the same order.
    for (size_t t = 0; t < c->chestLootAmountsPerChestTier.size(); ++t) {
        const int32_t amount = c->chestLootAmountsPerChestTier[t];
        if (amount <= 0) continue;
        // A tier without a prefab is reported and skipped, and the remaining tiers still get their
        // tiles.
        if (!ui || t >= ui->chestInventoryPrefabs.size()) {
            MyTaskManager::reportException(
                std::runtime_error("pirate base pop-up: no chest tile for tier " + std::to_string(t)));
            continue;
        }
        engine::GameObject* tile = engine().instantiate(ui->chestInventoryPrefabs[t], lootListParent);
        if (tile && hooks.overrideChestInfo) hooks.overrideChestInfo(*tile, static_cast<int32_t>(t), amount);
    }
}

PirateBaseExplanationPopup* PirateBaseExplanationPopup::build(engine::GameObject& menus) {
    engine::Engine& e = menus.engine();
    engine::GameObject* root = e.createObject("PirateBaseExplanationPopup", &menus);
    root->addComponent<engine::RectTransform>();
    // Inactive while it is built: it fills itself when it is shown.
    root->setActive(false);
    auto* popup = root->addComponent<PirateBaseExplanationPopup>();
    popup->difficultyText = SmartText::build(*root, "DifficultyText", "");
    engine::GameObject* stars = e.createObject("DifficultyStars", root);
    stars->addComponent<engine::RectTransform>();
    for (int i = 0; i < STAR_COUNT; ++i) {
        engine::GameObject* star = e.createObject("Star" + std::to_string(i), stars);
        star->addComponent<engine::RectTransform>();
        popup->difficultyStars.push_back(star);
    }
    popup->lootListParent = e.createObject("LootList", root);
    popup->lootListParent->addComponent<engine::RectTransform>();
    SmartButton::build(*root, "CloseButton")->bindEditorListener([popup] { popup->close(); });
    UiBuild::popUpFrame(*root, "§popup-title-pirate-base§");
    return popup;
}
