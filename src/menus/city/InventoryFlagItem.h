#pragma once

#include <cstdint>
#include <utility>

#include "core/types/WorldEnums.h"
#include "core/ui/SelectableElement.h"

class SmartText;
namespace engine {
class Image;
}

// A level of one flag type with the flags of it I have left (owned, not in use); greyed when none is
// left.
class InventoryFlagItem final : public SelectableElement {
public:
    // ---- set when the tile is built
    SmartText* amountText = nullptr;
    engine::Image* typeSprite = nullptr;
    engine::Image* tierSprite = nullptr;
    SmartText* descriptionText = nullptr;

    std::pair<PlayerFlagType, int32_t> info{};  // (type, level)

    void setInfo(PlayerFlagType type, int32_t level);
    void redisplay();
    std::pair<PlayerFlagType, int32_t> getInfo() const { return info; }
    bool flagsLeft() const { return left() > 0; }

    void onClick() override;

    static void buildTile(engine::GameObject& root);

private:
    int32_t left() const;
};
