/*
 * Maps between layer indices and names through one table, created with the built-in names on first
 * use. An empty string marks an unnamed slot.
 */
#include "engine/physics/Layers.h"

#include <array>

namespace engine {

namespace {
std::array<std::string, Layers::COUNT>& names() {
    static std::array<std::string, Layers::COUNT> table = [] {
        std::array<std::string, Layers::COUNT> t;
        t[Layers::DEFAULT] = "Default";
        t[Layers::IGNORE_RAYCAST] = "Ignore Raycast";
        t[Layers::UI] = "UI";
        return t;
    }();
    return table;
}

bool builtIn(int layer) {
    return layer == Layers::DEFAULT || layer == Layers::IGNORE_RAYCAST || layer == Layers::UI;
}
}  // namespace

int Layers::nameToLayer(std::string_view name) {
    // Without this test an empty name would match the first unnamed slot.
    if (name.empty()) return -1;
    const auto& t = names();
    for (int i = 0; i < COUNT; ++i)
        if (t[static_cast<size_t>(i)] == name) return i;
    return -1;
}

std::string Layers::layerToName(int layer) {
    if (layer < 0 || layer >= COUNT) return {};
    return names()[static_cast<size_t>(layer)];
}

uint32_t Layers::getMask(std::initializer_list<std::string_view> list) {
    uint32_t mask = 0;
    // An unknown name yields -1, for which bit() returns 0. "Default" and "UI" give 1 | 32 = 33.
    for (auto n : list) mask |= bit(nameToLayer(n));
    return mask;
}

uint32_t Layers::getMask(const std::vector<std::string>& list) {
    uint32_t mask = 0;
    for (const auto& n : list) mask |= bit(nameToLayer(n));
    return mask;
}

bool Layers::define(int layer, std::string name) {
    if (layer < 0 || layer >= COUNT || builtIn(layer) || name.empty()) return false;
    const int owner = nameToLayer(name);
    // The name is already taken, so this succeeds only if the same layer holds it, which keeps
    // names unique.
    if (owner >= 0) return owner == layer;
    names()[static_cast<size_t>(layer)] = std::move(name);
    return true;
}

}  // namespace engine
