/*
 * Turns a material or sprite name into the way it is drawn, by name alone and with no state kept.
 * MaterialLook::of tests exact names first, then prefixes, and changes only the fields that differ
 * from the struct's defaults. Names it does not know get a colour hashed from their text.
 */
#include "engine/render/MaterialLook.h"

#include <cstdint>

namespace engine::render {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A steady, muted colour from the name, so unknown materials stay apart and keep their colour.
Color colorFromName(std::string_view name) {
    // FNV-1a. The cast keeps bytes above 127 from being sign-extended where char is signed, which
    // would change the colour between platforms.
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    const auto channel = [&](int shift) {
        // Maps a byte to 0.35 .. 0.85: 0 gives 0.35 and 255 gives 0.85.
        return 0.35f + static_cast<float>((h >> shift) & 0xff) / 255.f * 0.5f;
    };
    return {channel(0), channel(8), channel(16), 1.f};
}

// The digit after a final slash, 0 to 3, else -1: "materials/units/x/2" gives 2, while "x/12" and
// "x/7" give -1.
int trailingIndex(std::string_view name) {
    if (name.size() < 2 || name[name.size() - 2] != '/') return -1;
    const char c = name.back();
    return c >= '0' && c <= '3' ? c - '0' : -1;
}

}  // namespace

Color MaterialLook::spriteStandIn(std::string_view spriteName) {
    return spriteName.empty() ? Color::white : colorFromName(spriteName);
}

// Any index outside 0 .. 2 is black, -1 included, so callers deal with a missing index first.
Color MaterialLook::diplomacyColor(int index) {
    switch (index) {
        case 0:
            return {0.15f, 0.45f, 0.95f, 1.f};  // mine: blue
        case 1:
            return {0.2f, 0.8f, 0.35f, 1.f};  // ally: green
        case 2:
            return {0.9f, 0.15f, 0.12f, 1.f};  // enemy: red
        default:
            return {0.12f, 0.12f, 0.12f, 1.f};  // pirate: black
    }
}

MaterialLook MaterialLook::of(std::string_view name) {
    MaterialLook look;
    if (name == "materials/terrain") {
        look.shader = Shader::TERRAIN;
        look.shape = Shape::NONE;
    } else if (name == "materials/water") {
        look.shader = Shader::WATER;
        look.shape = Shape::NONE;
    } else if (name == FOG_MATERIAL) {
        look.shader = Shader::FOG;
        look.shape = Shape::NONE;
    } else if (startsWith(name, "materials/units/")) {
        const int index = trailingIndex(name);
        // A unit without an index is shown as mine.
        look.color = diplomacyColor(index < 0 ? 0 : index);
        look.size = 7.f;
    } else if (startsWith(name, "materials/entities/")) {
        const int index = trailingIndex(name);
        // The index wins over the kind: "materials/entities/city/2" is enemy red, and only without
        // an index does a city get its sand colour.
        if (index >= 0) {
            look.color = diplomacyColor(index);
        } else if (startsWith(name, "materials/entities/city")) {
            look.color = {0.85f, 0.8f, 0.7f, 1.f};
        } else if (startsWith(name, "materials/entities/piratebase")) {
            look.color = diplomacyColor(3);
        } else {
            look.color = {0.55f, 0.4f, 0.25f, 1.f};  // ruins
        }
        look.size = 12.f;
    } else if (startsWith(name, "materials/decorations/mountain")) {
        look.shape = Shape::CONE;
        look.color = name.find("desert") != std::string_view::npos ? Color{0.7f, 0.6f, 0.42f, 1.f}
                                                                   : Color{0.5f, 0.5f, 0.52f, 1.f};
        look.size = 18.f;
    } else if (startsWith(name, "materials/decorations/forest")) {
        look.shape = Shape::CONE;
        look.color = {0.1f, 0.42f, 0.15f, 1.f};
        look.size = 9.f;
    } else if (startsWith(name, "materials/decorations/resource")) {
        look.color = {0.95f, 0.75f, 0.2f, 1.f};
        look.size = 3.f;
    } else {
        // Keeps the default lit box of size 6.
        look.color = colorFromName(name);
    }
    return look;
}

}  // namespace engine::render
