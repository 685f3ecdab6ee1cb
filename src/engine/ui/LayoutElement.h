#pragma once

#include "engine/Component.h"

namespace engine {

// Overrides the sizes a layout group reads of its object; a negative value leaves the size to what the
// object's content says (its text or its own layout group). With ignoreLayout the parent's group
// leaves the object where it is.
class LayoutElement final : public Component {
public:
    bool ignoreLayout = false;
    float minWidth = -1.f;
    float minHeight = -1.f;
    float preferredWidth = -1.f;
    float preferredHeight = -1.f;
    float flexibleWidth = -1.f;
    float flexibleHeight = -1.f;
};

}  // namespace engine
