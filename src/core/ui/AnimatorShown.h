#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class Animator;
class CanvasGroup;
}  // namespace engine

// Shows a UI subtree while its animator says it is open: the stand-in for the opening and closing
// clips of a panel whose animator the code drives by parameters. While none of the open bools is set
// the subtree is transparent and lets taps through. Put on the object of the animator.
class AnimatorShown final : public engine::Component {
public:
    void lateUpdate(float dt) override;

    // Adds the canvas group it drives; the subtree starts hidden unless a bool is set already.
    static AnimatorShown* build(engine::Animator& animator, std::vector<std::string> openBools);

private:
    engine::Animator* animator = nullptr;
    engine::CanvasGroup* group = nullptr;
    std::vector<std::string> openBools;
};
