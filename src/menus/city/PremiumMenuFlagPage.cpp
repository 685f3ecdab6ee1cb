/*
 * Shows my flags as a selectable inventory beside the city rows and turns presses into flag
 * requests. init fills the inventory and bindInventory routes its selection to onFlagSelectChange,
 * which sets the craft panel and the row highlights together. The button handlers check the counts
 * and cooldowns again and hand over to the flag controller without changing any count themselves;
 * the display catches up when flagUpdate fires, which is heard only while the page is enabled.
 * Levels count from 0, and a flag is crafted from flags one level lower.
 */
#include "menus/city/PremiumMenuFlagPage.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "core/app/ConfirmPopUp.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/CityFlagManagementRow.h"
#include "menus/city/InventoryFlagItem.h"
#include "menus/city/InventoryTile.h"
#include "menus/city/MenuText.h"
#include "world/actions/FlagController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/rules/ConfigManager.h"

namespace {

// Borrowed from my player record, and null while no player is loaded.
const LocalMe::FlagCounts* myFlags() {
    const LocalMe* me = PlayerManager::findMyself();
    return me ? &me->flags : nullptr;
}

// Owned minus in use of that flag; 0 for a type or level my record lacks.
int32_t freeFlags(PlayerFlagType type, int32_t level) {
    const LocalMe::FlagCounts* flags = myFlags();
    const auto t = static_cast<size_t>(type);
    if (!flags || static_cast<int32_t>(type) < 0 || t >= flags->size() || level < 0 ||
        static_cast<size_t>(level) >= (*flags)[t].size())
        return 0;
    // The pair holds in use first, then owned: {2, 5} leaves 3 free.
    const auto [inUse, owned] = (*flags)[t][static_cast<size_t>(level)];
    return owned - inUse;
}

FlagController* flagController() {
    return InGameCityMenus::S ? InGameCityMenus::S->flagController : nullptr;
}

}  // namespace

void PremiumMenuFlagPage::onRowMade(CityManagementRow& row) {
    // Gives the flag row its way back to this page; a row of another type is left alone.
    if (auto* flagRow = dynamic_cast<CityFlagManagementRow*>(&row)) flagRow->flagPage = this;
}

void PremiumMenuFlagPage::init() {
    PremiumMenuCityRowPage::init();
    if (!cityFlagInventoryParent) return;
    engine::GameObject& parent = cityFlagInventoryParent->gameObject();
    // Cleared before filling, so that a repeated init does not list each flag twice.
    Utils::clearChildren(&parent, 0);
    // Each type walks its own levels: those that both the configuration and my record hold.
    const auto& series = ConfigManager::tables().playerFlagSeries;
    const LocalMe::FlagCounts* flags = myFlags();
    for (size_t t = 0; t < series.size(); ++t) {
        // With 5 configured levels and 3 in my record, 3 items are made; without a player record
        // there are none.
        const size_t levels =
            std::min(series[t].levels.size(), flags && t < flags->size() ? (*flags)[t].size() : 0);
        for (size_t l = 0; l < levels; ++l) {
            auto* item = InventoryTile::instantiate<InventoryFlagItem>(parent, cityFlagInventoryPrefab);
            // Ends the whole fill rather than one item, as all the others would come from the same
            // prefab.
            if (!item) return;
            item->setInfo(static_cast<PlayerFlagType>(t), static_cast<int32_t>(l));
        }
    }
}

void PremiumMenuFlagPage::bindInventory() {
    if (cityFlagInventoryParent)
        selectionChanged =
            cityFlagInventoryParent->onSelectionChange.subscribe([this] { onFlagSelectChange(); });
}

void PremiumMenuFlagPage::onEnable() {
    PremiumMenuCityRowPage::onEnable();
    flagUpdate = FlagController::flagUpdate.subscribe([this](int64_t cityId) { onFlagUpdate(cityId); });
}

void PremiumMenuFlagPage::onDisable() {
    flagUpdate.reset();
    PremiumMenuCityRowPage::onDisable();
}

// The city id does not matter here: putting a flag up or down changes the free count of its type,
// so the whole inventory is redrawn. The selection is evaluated again afterwards because its own
// flags may have run out or come back.
void PremiumMenuFlagPage::onFlagUpdate(int64_t) {
    if (cityFlagInventoryParent)
        for (auto* item :
             cityFlagInventoryParent->gameObject().getComponentsInChildren<InventoryFlagItem>(true))
            item->redisplay();
    onFlagSelectChange();
}

void PremiumMenuFlagPage::highlightRows(bool on) {
    // Rows are passed the opposite of on: with a free flag selected they get false, otherwise
    // true.
    for (CityManagementRow* row : cityManagementRows)
        if (auto* flagRow = dynamic_cast<CityFlagManagementRow*>(row)) flagRow->highlight(!on);
}

void PremiumMenuFlagPage::onFlagSelectChange() {
    auto* item =
        cityFlagInventoryParent ? cityFlagInventoryParent->getSelected<InventoryFlagItem>() : nullptr;
    // The craft panel is the button's own object, so hiding one hides both.
    engine::GameObject* panel = cityFlagCraftButton ? &cityFlagCraftButton->gameObject() : nullptr;
    if (cityFlagUnselectButton) cityFlagUnselectButton->gameObject().setActive(item != nullptr);
    if (!item) {
        if (panel) panel->setActive(false);
        highlightRows(false);
        return;
    }
    highlightRows(item->flagsLeft());
    const auto [type, level] = item->getInfo();
    // The lowest level has nothing below it to be crafted from, so the rows are marked but the
    // panel stays hidden.
    if (level < 1) {
        if (panel) panel->setActive(false);
        return;
    }
    if (panel) panel->setActive(true);
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (ui && cityFlagCraftNeededType)
        cityFlagCraftNeededType->spriteName = InventoryTile::sprite(
            ui->playerFlagTypeSprites, static_cast<int32_t>(type), "playerFlagTypeSprites");
    if (ui && cityFlagCraftNeededTier)
        cityFlagCraftNeededTier->spriteName =
            InventoryTile::sprite(ui->playerFlagTierSprites, level - 1, "playerFlagTierSprites");
    // The panel describes the ingredients, not the result. With level 2 selected it shows the
    // level 1 tier and its free flags: 5 owned with 3 in use reads "2 / 3", and the button stays
    // disabled.
    const int32_t free = freeFlags(type, level - 1);
    if (cityFlagCraftNeededAmount && cityFlagCraftNeededAmount->label()) {
        engine::RichText& label = *cityFlagCraftNeededAmount->label();
        label.text = std::to_string(free) + " / " + std::to_string(FLAGS_PER_CRAFT);
        if (ui) label.color = free < FLAGS_PER_CRAFT ? ui->cannotAffordCostColor : ui->canAffordCostColor;
    }
    if (cityFlagCraftButton) cityFlagCraftButton->setInteractable(free >= FLAGS_PER_CRAFT);
}

void PremiumMenuFlagPage::btn_craftFlag() {
    auto* item =
        cityFlagInventoryParent ? cityFlagInventoryParent->getSelected<InventoryFlagItem>() : nullptr;
    if (!item) return;
    const auto [type, level] = item->getInfo();
    // Checked again at the press, since the counts can have changed since the button was last set.
    // The check looks one level down, while the request names the level to be made.
    if (level < 1 || freeFlags(type, level - 1) < FLAGS_PER_CRAFT) return;
    if (FlagController* flags = flagController()) flags->requestFlagCraft(type, level);
}

void PremiumMenuFlagPage::btn_flagManagementRow(CityFlagManagementRow& row) {
    const RealtimeCity* city = row.getRc();
    ConfirmPopUp* popUp = G::S ? G::S->confirmPopUp : nullptr;
    if (!city || !popUp) return;
    // Copied out because the pop-up's answer comes later, when the row or the city object may be
    // gone.
    const int64_t cityId = city->i;
    const Int2D hex = city->p;
    auto* item =
        cityFlagInventoryParent ? cityFlagInventoryParent->getSelected<InventoryFlagItem>() : nullptr;
    if (item) {
        const PlayerFlagType type = item->getInfo().first;
        const int32_t level = item->getInfo().second;
        // The same flag is already up, so an equip would change nothing.
        if (city->flag && std::get<0>(*city->flag) == type && std::get<1>(*city->flag) == level) return;
        if (row.isOnCooldown() || !item->flagsLeft()) return;
        bool misfit = false;
        // The name is escaped so that markup characters in it are shown as text rather than read
        // as tags.
        const std::string description = LanguageStorage::format(
            MenuText::get("equip-flag-confirmation_desc"),
            {RichTextEscape::escape(city->name), Utils::formatTime(ConfigManager::tables().flagCooldown)},
            misfit);
        // Takes finished text, as the description already has the city name and cooldown filled
        // in; the removal below has no values to fill and passes keys. The controller is looked up
        // again when the player confirms.
        popUp->openPopUp_Text(MenuText::get("equip-flag-confirmation"), description,
                              [hex, cityId, type, level] {
                                  if (FlagController* flags = flagController())
                                      flags->requestFlagEquip(hex, cityId, type, level);
                              });
        return;
    }
    // Without a selected flag a press means removal, which needs a flag that is up and a cooldown
    // that has ended.
    if (!city->flag || row.isOnCooldown()) return;
    // The pop-up shows the keys as tags: "§remove-flag-confirmation§" and its description.
    popUp->openPopUp("remove-flag-confirmation", "remove-flag-confirmation_desc", [hex, cityId] {
        if (FlagController* flags = flagController()) flags->requestFlagUnequip(hex, cityId);
    });
}
