#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The project's 32 named layers and masks built from their names. Built in: "Default" (0),
// "Ignore Raycast" (2) and "UI" (5); the game names the others at start-up. Main thread only.
class Layers {
public:
    static constexpr int COUNT = 32;
    static constexpr int DEFAULT = 0;
    static constexpr int IGNORE_RAYCAST = 2;
    static constexpr int UI = 5;
    static constexpr uint32_t ALL = 0xFFFF'FFFFu;

    // The layer's index, or -1 for a name no layer has.
    static int nameToLayer(std::string_view name);
    // The layer's name; empty for an unnamed or out-of-range layer.
    static std::string layerToName(int layer);
    // One bit per named layer; names no layer has add nothing.
    static uint32_t getMask(std::initializer_list<std::string_view> names);
    static uint32_t getMask(const std::vector<std::string>& names);
    static constexpr uint32_t bit(int layer) { return layer >= 0 && layer < COUNT ? 1u << layer : 0u; }

    // Names a free layer. Refused (false) for an index out of range, a built-in layer, an empty name
    // or a name another layer has; naming a layer again with its own name is accepted.
    static bool define(int layer, std::string name);
};

}  // namespace engine
