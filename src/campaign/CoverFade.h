#pragma once

#include <algorithm>

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"

// The closing animation of a campaign cover: once its animator's "Close" is triggered the cover's
// image fades out over FADE_SECONDS, and the faded cover hides itself, so that what lies under it
// takes taps again. Shown again at full cover.
class CoverFade final : public engine::Component {
public:
    static constexpr float FADE_SECONDS = 0.5f;
    // The alpha at which a fading cover counts as gone.
    static constexpr float FADED_ALPHA = 0.03f;

    void onEnable() override {
        if (image) image->color.a = 1.f;
    }
    void update(float dt) override {
        if (!animator || !image || !animator->getTrigger("Close")) return;
        image->color.a = std::max(0.0f, image->color.a - dt / FADE_SECONDS);
        if (image->color.a <= FADED_ALPHA) {
            animator->resetTrigger("Close");
            gameObject().setActive(false);
        }
    }

    engine::Animator* animator = nullptr;
    engine::Image* image = nullptr;
};
