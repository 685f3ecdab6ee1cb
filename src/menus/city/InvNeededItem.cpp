/*
 * Writes an item's icon and an owned/needed label from counts the caller passes in, and builds the
 * tile that shows them.
 */
#include "menus/city/InvNeededItem.h"

#include <string>

#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/InventoryTile.h"

void InvNeededItem::setInfos(int32_t seriesId, int32_t level, int32_t owned, int32_t needed) {
    if (icon) icon->spriteName = InventoryTile::itemSprite(seriesId, level);
    const std::string have = std::to_string(owned);
    // Only the owned number turns red, and only when short: 2 of 5 gives a red 2 before "/5",
    // while 5 of 5 stays plain.
    if (amount)
        amount->label()->text =
            (owned < needed ? "<color=red>" + have + "</color>" : have) + "/" + std::to_string(needed);
}

void InvNeededItem::buildTile(engine::GameObject& root) {
    root.addComponent<engine::RectTransform>();
    auto* tile = root.addComponent<InvNeededItem>();
    tile->icon = UiBuild::image(root, "Icon");
    tile->amount = InventoryTile::label(root, "Amount");
}
