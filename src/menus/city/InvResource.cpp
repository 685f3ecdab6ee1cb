/*
 * Shows my stored amount of one crafting resource and finds the exchange that consumes it.
 * setInfos keeps the resource id that getExchange searches by, so it has to run first; until then
 * the id is 0.
 */
#include "menus/city/InvResource.h"

#include "core/geometry/Utils.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/InventoryTile.h"
#include "world/model/ResourceManager.h"

void InvResource::setInfos(int32_t craftingResource) {
    resource = craftingResource;
    if (icon) icon->spriteName = InventoryTile::craftingResourceSprite(craftingResource);
    const int64_t stored = ResourceManager::getCraftingResStorage(craftingResource);
    // With less than 1 stored the label is hidden and both images are greyed. The same calls run
    // with the opposite flags from 1 on, so a tile can be filled again after the amount changes.
    if (amount) {
        amount->label()->text = Utils::roundValue(static_cast<float>(stored), false);
        amount->gameObject().setActive(stored >= 1);
    }
    InventoryTile::setGreyed(background, stored < 1);
    InventoryTile::setGreyed(icon, stored < 1);
}

std::optional<ConfigManager::CraftingResourceExchange> InvResource::getExchange() const {
    // Searches in table order, so an earlier entry wins over a later one with the same source. The
    // caller gets a copy, not a reference into the table.
    for (const auto& exchange : ConfigManager::tables().craftingResourceExchanges)
        if (static_cast<int32_t>(exchange.resourceIDFrom) == resource) return exchange;
    return std::nullopt;
}

void InvResource::onClick() {
    SelectableElement::onClick();
    InventoryTile::playSelectSound();
}

void InvResource::buildTile(engine::GameObject& root) {
    root.addComponent<engine::RectTransform>();
    auto* tile = SelectableElement::build<InvResource>(root, "Resource");
    tile->background = UiBuild::image(tile->gameObject(), "Background");
    tile->icon = UiBuild::image(tile->gameObject(), "Icon");
    tile->amount = InventoryTile::label(tile->gameObject(), "Amount");
}
