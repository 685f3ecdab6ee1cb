/*
 * Implements the hash that reveals changed layout inputs, and registers controllers with
 * LayoutRebuilder while they are enabled.
 */
#include "engine/ui/LayoutController.h"

#include <cstring>
#include <functional>

#include "engine/GameObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void LayoutSignature::mix(uint64_t word) {
    // Shifting the running hash makes the order of the words matter, not just their values.
    hash ^= word + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
}

void LayoutSignature::add(float v) {
    uint32_t bits;
    // Hashes the exact bits, so even a tiny change counts.
    std::memcpy(&bits, &v, sizeof bits);
    mix(bits);
}

void LayoutSignature::add(int v) {
    mix(static_cast<uint32_t>(v));
}

void LayoutSignature::add(std::string_view text) {
    mix(std::hash<std::string_view>{}(text));
}

void LayoutController::onEnable() {
    // Makes a controller that is enabled again count as never laid out.
    lastInputs = 0;
    LayoutRebuilder::add(this);
}

void LayoutController::onDisable() {
    LayoutRebuilder::remove(this);
}

RectTransform* LayoutController::rectTransform() const {
    return gameObject().getComponent<RectTransform>();
}

}  // namespace engine
