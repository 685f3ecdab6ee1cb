#pragma once

#include <cstdint>

#include "engine/Component.h"

class SmartButton;
class SmartText;
namespace engine {
class Image;
}

// A crafting resource an upgrade costs (stored against needed) or a disassembly gives back. The
// tile's button is wired by the forge.
class InvNeededResource final : public engine::Component {
public:
    engine::Image* icon = nullptr;  // set when the tile is built
    SmartText* amount = nullptr;
    SmartButton* button = nullptr;

    void setInfosUpgrade(int32_t resource, int64_t needed);
    void setInfosDisassemble(int32_t resource, int64_t gained);

    static void buildTile(engine::GameObject& root);
};
