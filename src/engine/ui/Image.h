#pragma once

#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

// A sprite drawn in its rectangle, by name; the material name is empty for the default material.
class Image final : public Graphic {
public:
    std::string spriteName;
    std::string materialName;
    float fillAmount = 1.f;  // the drawn share of a filled image, 0..1
};

}  // namespace engine
