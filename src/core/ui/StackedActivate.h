#pragma once

#include "engine/Component.h"

namespace engine {
class GameObject;
}

// Counted hide and show of a HUD element that several menus and tutorials may hide at the same time:
// the element is shown again only once every hider has let go.
class StackedActivate final : public engine::Component {
public:
    // One more hider: count + 1, and the element is hidden.
    void deactivate();
    // One hider less: count - 1, never below 0. The element is shown when the count was 1 or less
    // before the call, so an element that nobody hid is shown as well.
    void activate();
    int getDeactivateCount() const { return deactivateCount; }

    static StackedActivate* build(engine::GameObject& element);

private:
    int deactivateCount = 0;  // how many hiders currently hide the element
};
