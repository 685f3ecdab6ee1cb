#pragma once

#include "engine/Component.h"

namespace engine {
class Animator;
}

// The short fight-begins banner shown when the fight panel first opens; its animation hides it.
class BeginFightWindow final : public engine::Component {
public:
    void onEnable() override;
    // Run by its animation.
    void playFightSound();
    void unshowFightBegins();

    engine::Animator* animator = nullptr;  // set when the scene is built
};
