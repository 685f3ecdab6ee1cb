/*
 * Shows one flag type and level with its free count and its bonus. setInfo stores the pair and
 * calls redisplay, which can also be called alone after the counts change, since it reads my flags
 * and the config tables afresh. The label, the greying and flagsLeft() all take the free count
 * from left().
 */
#include "menus/city/InventoryFlagItem.h"

#include <string>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/InventoryTile.h"
#include "menus/city/MenuText.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

void InventoryFlagItem::setInfo(PlayerFlagType type, int32_t level) {
    info = {type, level};
    redisplay();
}

int32_t InventoryFlagItem::left() const {
    const auto& flags = PlayerManager::getMyself().flags;
    const auto type = static_cast<int32_t>(info.first);
    const int32_t level = info.second;
    // Flags are indexed by type, then by level. Negative values are ruled out before the casts to
    // size_t, which would turn them into huge indexes; a type or level the lists do not hold
    // counts as none left.
    if (type < 0 || level < 0 || static_cast<size_t>(type) >= flags.size() ||
        static_cast<size_t>(level) >= flags[static_cast<size_t>(type)].size())
        return 0;
    // Each entry pairs the flags in use with the flags owned: 2 in use of 5 owned leaves 3.
    const auto [inUse, owned] = flags[static_cast<size_t>(type)][static_cast<size_t>(level)];
    return owned - inUse;
}

void InventoryFlagItem::redisplay() {
    const bool none = left() <= 0;
    InventoryTile::setGreyed(typeSprite, none);
    InventoryTile::setGreyed(tierSprite, none);
    if (amountText) {
        // With none left the label is hidden instead of showing 0; its old text stays but is not
        // seen.
        amountText->gameObject().setActive(!none);
        if (!none) amountText->label()->text = std::to_string(left());
    }
    const auto type = static_cast<int32_t>(info.first);
    // Without the UI storage the sprites keep their current names, while the texts are still
    // written.
    if (const UiStorage* ui = G::S ? G::S->uiStorage : nullptr) {
        if (typeSprite)
            typeSprite->spriteName =
                InventoryTile::sprite(ui->playerFlagTypeSprites, type, "playerFlagTypeSprites");
        if (tierSprite)
            tierSprite->spriteName =
                InventoryTile::sprite(ui->playerFlagTierSprites, info.second, "playerFlagTierSprites");
    }
    // A factor of 1 means no bonus, so a type or level outside the table reads "+0%".
    float bonus = 1.f;
    const auto& series = ConfigManager::tables().playerFlagSeries;
    if (type >= 0 && static_cast<size_t>(type) < series.size() && info.second >= 0 &&
        static_cast<size_t>(info.second) < series[static_cast<size_t>(type)].levels.size())
        bonus = series[static_cast<size_t>(type)].levels[static_cast<size_t>(info.second)].bonus;
    // The bonus is a factor: 1.15 becomes (1.15 - 1) x 100, about 15. It is rounded because the
    // float result lies just below 15, and a plain cast would show 14.
    const auto percent = static_cast<int32_t>(Utils::roundHalfEven((bonus - 1.f) * 100.f));
    if (descriptionText)
        descriptionText->label()->text = "+" + std::to_string(percent) + "% " +
                                         MenuText::get(MenuText::flagTypeName(info.first) + "_desc");
}

void InventoryFlagItem::onClick() {
    SelectableElement::onClick();
    InventoryTile::playSelectSound();
}

void InventoryFlagItem::buildTile(engine::GameObject& root) {
    root.addComponent<engine::RectTransform>();
    auto* tile = SelectableElement::build<InventoryFlagItem>(root, "Flag");
    engine::GameObject& o = tile->gameObject();
    tile->typeSprite = UiBuild::image(o, "Type");
    tile->tierSprite = UiBuild::image(o, "Tier");
    tile->amountText = InventoryTile::label(o, "Amount");
    tile->descriptionText = InventoryTile::label(o, "Description");
    UiBuild::tile(root);
}
