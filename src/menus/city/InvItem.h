#pragma once

#include <cstdint>
#include <tuple>

#include "core/ui/SelectableElement.h"

class SmartText;
namespace engine {
class Image;
}

// A stack of one kind of equipment item (series and level) in an inventory list or an equipment slot.
class InvItem : public SelectableElement {
public:
    // ---- set when the tile is built
    engine::Image* icon = nullptr;
    SmartText* amount = nullptr;  // absent on tiles that never show a count

    int32_t itemID = 0;  // item series id
    int32_t itemLvl = 0;
    int32_t amountInt = 0;

    void setInfos(int32_t seriesId, int32_t level, int32_t count);
    std::tuple<int32_t, int32_t, int32_t> getInfo() const { return {itemID, itemLvl, amountInt}; }

    void onClick() override;

    static void buildTile(engine::GameObject& root);
};
