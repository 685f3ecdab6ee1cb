#pragma once

#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

// A sprite drawn in its rectangle, by name; the material name is empty for the default material.
class Image final : public Graphic {
public:
    std::string spriteName;
    std::string materialName;
};

}  // namespace engine
