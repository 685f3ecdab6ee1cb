#pragma once

#include <cstdint>

#include "engine/Component.h"

class SmartText;
namespace engine {
class Image;
}

// The item an upgrade consumes, with how many of it I have against how many are needed.
class InvNeededItem final : public engine::Component {
public:
    engine::Image* icon = nullptr;  // set when the tile is built
    SmartText* amount = nullptr;

    void setInfos(int32_t seriesId, int32_t level, int32_t owned, int32_t needed);

    static void buildTile(engine::GameObject& root);
};
