/*
 * Looks up sprite names for resources and items and makes small changes to tile widgets. The
 * sprite helpers give an empty string when they find no entry, while the greying and text helpers
 * skip a null target, so a tile can be filled without checks of its own. The app registry G::S is
 * read anew at each call that needs it and never kept here.
 */
#include "menus/city/InventoryTile.h"

#include "core/app/AssetIndex.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace InventoryTile {

std::string sprite(const std::vector<std::string>& list, int64_t index, std::string_view listName) {
    const std::string* s = AssetIndex::at(list, index, listName);
    return s ? *s : std::string();
}

std::string craftingResourceSprite(int32_t resource) {
    static const std::vector<std::string> none;
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    // Both choices are const lists, so the conditional binds a reference without copying. The
    // empty list sends a missing registry through the same checked lookup.
    return sprite(ui ? ui->craftingResourceSprites : none, resource, "craftingResourceSprites");
}

std::string itemSprite(int32_t seriesId, int32_t level) {
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (!ui) {
        AssetIndex::reportMiss("itemSeries", seriesId, 0);
        return "";
    }
    const std::string* s = ui->getItemSprite(seriesId, level);
    return s ? *s : std::string();
}

void setGreyed(engine::Graphic* graphic, bool greyed) {
    // Alpha is overwritten, not scaled: ungreying gives 1 even to a picture that was translucent
    // before.
    if (graphic) graphic->color.a = greyed ? GREYED_ALPHA : 1.f;
}

void setText(engine::GameObject* object, const std::string& text) {
    if (auto* label = object ? object->getComponent<engine::RichText>() : nullptr) label->text = text;
}

std::string stackCount(int64_t count) {
    // Just 1 is left blank: 0 gives "0" and 12 gives "12".
    return count == 1 ? std::string() : std::to_string(count);
}

void playSelectSound() {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->inventoryItemSelect);
}

SmartText* label(engine::GameObject& parent, const std::string& name) {
    return SmartText::build(parent, name, "");
}

}  // namespace InventoryTile
