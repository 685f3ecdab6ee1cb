#pragma once

#include "menus/city/InvItem.h"

// One level of an item's ladder in the forge's detail panel; levels above the selected one are
// marked locked.
class InvPreviewItem final : public InvItem {
public:
    engine::GameObject* locked = nullptr;  // the lock marker; set when the slot is built

    void setInfo(int32_t seriesId, int32_t level, bool isLocked);

    // A slot (without a count label) under parent.
    static InvPreviewItem* build(engine::GameObject& parent, const std::string& name);
};
