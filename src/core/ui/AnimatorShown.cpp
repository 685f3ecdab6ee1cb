/*
 * Derives the visibility of a UI subtree from animator bools in each late frame: one set bool is
 * enough, and an empty list keeps it hidden. The canvas group is written only when its alpha has
 * to change.
 */
#include "core/ui/AnimatorShown.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/ui/CanvasGroup.h"

void AnimatorShown::lateUpdate(float) {
    if (!animator || !group) return;
    const bool open = std::any_of(openBools.begin(), openBools.end(),
                                  [this](const std::string& b) { return animator->getBool(b); });
    const float alpha = open ? 1.f : 0.f;
    if (group->alpha == alpha) return;
    group->alpha = alpha;
    group->interactable = open;
    group->blocksRaycasts = open;
}

AnimatorShown* AnimatorShown::build(engine::Animator& animator, std::vector<std::string> openBools) {
    engine::GameObject& o = animator.gameObject();
    auto* shown = o.addComponent<AnimatorShown>();
    shown->animator = &animator;
    shown->group = o.getComponent<engine::CanvasGroup>();
    if (!shown->group) shown->group = o.addComponent<engine::CanvasGroup>();
    shown->group->alpha = -1.f;  // not yet decided: the first late frame sets it
    shown->openBools = std::move(openBools);
    // Decides at once instead of waiting for a frame; the -1 equals neither 0 nor 1, so this call
    // passes the equality test and sets all three group fields.
    shown->lateUpdate(0.f);
    return shown;
}
