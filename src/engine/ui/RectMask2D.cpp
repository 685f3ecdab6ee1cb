/*
 * Keeps a shared list of the enabled masks, filled and emptied by the enable and disable
 * callbacks, and intersects the screen rectangles of those on an object and its parents.
 */
#include "engine/ui/RectMask2D.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

std::vector<const RectMask2D*>& RectMask2D::enabledMasks() {
    static std::vector<const RectMask2D*> list;
    return list;
}

void RectMask2D::onEnable() {
    enabledMasks().push_back(this);
}

void RectMask2D::onDisable() {
    std::erase(enabledMasks(), this);
}

std::optional<Rect> RectMask2D::clipOf(const GameObject& obj) {
    const auto& masks = enabledMasks();
    if (masks.empty()) return std::nullopt;  // the common case: no walk up the tree
    std::optional<Rect> clip;
    for (const GameObject* o = &obj; o; o = o->parent())
        for (const RectMask2D* m : masks) {
            if (&m->gameObject() != o) continue;
            const RectTransform* rt = o->getComponent<RectTransform>();
            // A mask on an object without a RectTransform does not clip.
            if (!rt) continue;
            const Rect r = rt->screenRect();
            // The first mask found sets the clip; later ones can just narrow it.
            clip = clip ? Rect::intersection(*clip, r) : r;
        }
    return clip;
}

}  // namespace engine
