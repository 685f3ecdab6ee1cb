#pragma once

#include <string_view>

#include "engine/math/Color.h"

namespace engine::render {

// How this backend draws a material, from the material's name: the backend's own stand-ins for the
// shader and model assets the game names but does not have yet.
struct MaterialLook {
    enum class Shader {
        TERRAIN,  // coloured by the hex's humidity under each point, vision from "_halfvision"
        WATER,    // the sea, vision from "_halfvision"
        FOG,      // not drawn on meshes: a pass over the whole view darkens hexes never seen ("_novision")
        LIT,      // a plain colour lit by the scene's lights
    };
    // What a renderer whose object has no mesh draws instead: models that exist only by name.
    enum class Shape { NONE, BOX, CONE, FLAT };

    // The material whose "_novision" map the fog pass reads.
    static constexpr const char* FOG_MATERIAL = "materials/fog_of_war";

    Shader shader = Shader::LIT;
    Shape shape = Shape::BOX;
    Color color = Color::gray;
    float size = 6.f;  // world units across a stand-in shape

    // Entity and unit materials whose name ends in "/0", "/1", "/2" or "/3" take the diplomacy
    // colour of that index (mine, ally, enemy, pirate); other names fall back to a colour of their own.
    static MaterialLook of(std::string_view materialName);
    static Color diplomacyColor(int index);
    // What a sprite that exists only by name is drawn with (before its tint): white for no name, else
    // a steady colour of its own.
    static Color spriteStandIn(std::string_view spriteName);
};

}  // namespace engine::render
