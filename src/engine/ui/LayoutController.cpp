#include "engine/ui/LayoutController.h"

#include <cstring>

#include "engine/GameObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void LayoutSignature::bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
}

void LayoutSignature::add(float v) {
    bytes(&v, sizeof v);
}

void LayoutSignature::add(int v) {
    bytes(&v, sizeof v);
}

void LayoutSignature::add(std::string_view text) {
    add(static_cast<int>(text.size()));
    bytes(text.data(), text.size());
}

void LayoutController::onEnable() {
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
