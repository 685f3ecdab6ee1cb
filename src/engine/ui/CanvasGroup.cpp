/*
 * Folds the enabled groups on an object and its ancestors into one answer, walking to the root
 * afresh on each call. With no group the starting values stand.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/GameObject.h"

namespace engine {

namespace {
template <class F>
void forEachGroup(const GameObject& obj, F&& f) {
    for (const GameObject* o = &obj; o; o = o->parent())
        for (CanvasGroup* g : o->getComponents<CanvasGroup>())
            if (g->enabled()) f(*g);
}
}  // namespace

bool CanvasGroup::allowsInteraction(const GameObject& obj) {
    bool ok = true;
    forEachGroup(obj, [&](const CanvasGroup& g) { ok = ok && g.interactable; });
    return ok;
}

bool CanvasGroup::allowsRaycasts(const GameObject& obj) {
    bool ok = true;
    forEachGroup(obj, [&](const CanvasGroup& g) { ok = ok && g.blocksRaycasts; });
    return ok;
}

float CanvasGroup::effectiveAlpha(const GameObject& obj) {
    float a = 1.f;
    // An alpha of 0.5 on the object and 0.5 on its parent give 0.25.
    forEachGroup(obj, [&](const CanvasGroup& g) { a *= g.alpha; });
    return a;
}

}  // namespace engine
