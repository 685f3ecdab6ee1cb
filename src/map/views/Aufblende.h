#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/Component.h"
#include "engine/Event.h"

namespace engine {
class Animator;
class Image;
}  // namespace engine

// The full-screen cover that hides the map when the in-game scene starts, until the chunks around the
// camera have something to show: once it has counted as many load reports as the active window has
// chunks it plays its closing animation, and it switches itself off when its image has faded. The
// count is of reports, not of distinct chunks. Reports come from the main thread and the chunk
// worker; everything else is main thread.
class Aufblende final : public engine::Component {
public:
    // Raised once each: when the closing animation starts, and when the cover has switched itself
    // off. Replaced by fresh events (no listeners) when the cover is destroyed.
    static inline std::unique_ptr<engine::Event<>> onFadeAwayStart = std::make_unique<engine::Event<>>();
    static inline std::unique_ptr<engine::Event<>> onFadeAwayFinish = std::make_unique<engine::Event<>>();

    // The cover's image is faded out at this alpha or below.
    static constexpr float FADED_ALPHA = 0.03f;

    // One load report. Any thread.
    void activatedChunkFullyLoaded();
    // As many reports as the active window has chunks. Any thread.
    bool isReady() const;
    // The reports counted so far. Any thread.
    int32_t reportCount() const;

    void update(float dt) override;
    void onDestroy() override;

    engine::Animator* animator = nullptr;  // set when the scene is built; "Close" plays the fade
    engine::Image* image = nullptr;        // set when the scene is built

private:
    mutable std::mutex LOCKER;
    int32_t entityManagerTicksCount = 0;  // guarded by LOCKER; only grows
    bool closeAnimationRunning = false;
};
