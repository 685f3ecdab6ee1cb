/*
 * Builds a ladder slot and fills it through InvItem::setInfos with a fixed count of 1.
 */
#include "menus/city/InvPreviewItem.h"

#include "core/ui/UiBuild.h"
#include "engine/GameObject.h"
#include "menus/city/InventoryTile.h"

void InvPreviewItem::setInfo(int32_t seriesId, int32_t level, bool isLocked) {
    setInfos(seriesId, level, 1);
    if (locked) locked->setActive(isLocked);
}

InvPreviewItem* InvPreviewItem::build(engine::GameObject& parent, const std::string& name) {
    auto* slot = SelectableElement::build<InvPreviewItem>(parent, name);
    // No count label is made: amount stays null, which setInfos allows.
    slot->icon = UiBuild::image(slot->gameObject(), "Icon");
    slot->locked = UiBuild::object(slot->gameObject(), "Locked");
    // Shown as unlocked until setInfo decides.
    slot->locked->setActive(false);
    return slot;
}
