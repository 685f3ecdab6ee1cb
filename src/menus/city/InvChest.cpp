/*
 * Fills a chest tile and builds its object tree. setInfo looks the count up in my player data and
 * passes it to overrideInfo, which writes the labels and the values getInfo returns.
 * registerTemplates makes buildTile the builder behind template names.
 */
#include "menus/city/InvChest.h"

#include <string>

#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/InventoryTile.h"
#include "menus/city/MenuText.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

void InvChest::setInfo(int32_t chestTier) {
    const auto& chests = PlayerManager::getMyself().chests;
    int32_t count = 0;
    // A missing chest list or a tier outside it counts as 0 chests. The sign is tested before the
    // cast, which would turn a negative tier into a huge index.
    if (chests && chestTier >= 0 && static_cast<size_t>(chestTier) < chests->size())
        count = (*chests)[static_cast<size_t>(chestTier)];
    overrideInfo(chestTier, count);
}

void InvChest::overrideInfo(int32_t chestTier, int32_t count) {
    if (chestName) chestName->label()->text = MenuText::get("chest" + std::to_string(chestTier));
    amountInt = count;
    tier = chestTier;
    if (amount) amount->label()->text = InventoryTile::stackCount(count);
}

void InvChest::onClick() {
    SelectableElement::onClick();
    InventoryTile::playSelectSound();
}

void InvChest::buildTile(engine::GameObject& root) {
    root.addComponent<engine::RectTransform>();
    auto* tile = SelectableElement::build<InvChest>(root, "Chest");
    engine::GameObject& o = tile->gameObject();
    tile->chestChild = UiBuild::object(o, "ChestPicture");
    // The order of creation matters: it makes the glow and shadow children 0 and 1 and the picture
    // child 3.
    for (const char* part : {"Glow", "Shadow", "Frame", "Picture"}) UiBuild::image(*tile->chestChild, part);
    tile->amount = InventoryTile::label(o, "Amount");
    tile->chestName = InventoryTile::label(o, "Name");
    UiBuild::tile(root);
}

void InvChest::registerTemplates(engine::Engine& e, const std::vector<std::string>& names) {
    // Empty names are skipped, and a name that is repeated in the list or already registered keeps
    // its first builder.
    for (const std::string& name : names)
        if (!name.empty() && !e.templates().has(name))
            e.templates().registerTemplate(name, [](engine::GameObject& root) { buildTile(root); });
}
