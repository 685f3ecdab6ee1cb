/*
 * Shows one item stack: setInfos keeps the series, level and count for getInfo and writes them to
 * the icon and count label that buildTile creates.
 */
#include "menus/city/InvItem.h"

#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/InventoryTile.h"

void InvItem::setInfos(int32_t seriesId, int32_t level, int32_t count) {
    itemID = seriesId;
    itemLvl = level;
    amountInt = count;
    // The null checks let tiles built without a count label use this method too; amountInt holds
    // the count either way.
    if (icon) icon->spriteName = InventoryTile::itemSprite(seriesId, level);
    if (amount) amount->label()->text = InventoryTile::stackCount(count);
}

void InvItem::onClick() {
    SelectableElement::onClick();
    InventoryTile::playSelectSound();
}

void InvItem::buildTile(engine::GameObject& root) {
    root.addComponent<engine::RectTransform>();
    auto* tile = SelectableElement::build<InvItem>(root, "Item");
    tile->icon = UiBuild::image(tile->gameObject(), "Icon");
    tile->amount = InventoryTile::label(tile->gameObject(), "Amount");
}
