/*
 * Shows a crafting resource on one kind of tile in two modes: an upgrade's cost, with the stored
 * amount read from ResourceManager, or a disassembly's gain, given by the caller. Both setters
 * write the icon and the whole label, so a tile can switch modes.
 */
#include "menus/city/InvNeededResource.h"

#include <string>

#include "core/geometry/Utils.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/InventoryTile.h"
#include "world/model/ResourceManager.h"

void InvNeededResource::setInfosUpgrade(int32_t resource, int64_t needed) {
    if (icon) icon->spriteName = InventoryTile::craftingResourceSprite(resource);
    const int64_t stored = ResourceManager::getCraftingResStorage(resource);
    // Only the stored amount goes through roundValue; the needed one is printed in full. The
    // shortage test below compares the exact integers, so the colour does not depend on rounding.
    const std::string have = Utils::roundValue(static_cast<float>(stored), false);
    if (amount)
        amount->label()->text =
            (stored < needed ? "<color=red>" + have + "</color>" : have) + "/" + std::to_string(needed);
}

void InvNeededResource::setInfosDisassemble(int32_t resource, int64_t gained) {
    if (icon) icon->spriteName = InventoryTile::craftingResourceSprite(resource);
    if (amount) amount->label()->text = std::to_string(gained);
}

void InvNeededResource::buildTile(engine::GameObject& root) {
    root.addComponent<engine::RectTransform>();
    auto* tile = root.addComponent<InvNeededResource>();
    tile->button = SmartButton::build(root, "Button");
    tile->icon = UiBuild::image(root, "Icon");
    tile->amount = InventoryTile::label(root, "Amount");
}
