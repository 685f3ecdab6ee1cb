#pragma once

#include <array>
#include <cstdint>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Input.h"
#include "engine/math/Vector2.h"
#include "engine/physics/RaycastHit.h"

namespace engine {
class GameObject;
}

// Turns the engine's raw touches into the gestures the map, the city view and the minimap act on: a
// finger went down, one finger moved, two fingers moved, a finger went up (with a tap flag). Reads at
// most two fingers (ids 0 and 1), leaves out touches that begin on the interface, and publishes
// through static events. An app-wide component of the registry G.
class TouchReader final : public engine::Component {
public:
    // A copy of one engine touch at one frame.
    struct MyTouch {
        engine::TouchPhase phase = engine::TouchPhase::BEGAN;
        int fingerId = 0;
        engine::Vector2 position;       // screen pixels
        engine::Vector2 deltaPosition;  // pixels since the last frame

        MyTouch() = default;
        explicit MyTouch(const engine::Touch& t)
            : phase(t.phase), fingerId(t.fingerId), position(t.position), deltaPosition(t.deltaPosition) {}
        MyTouch(engine::TouchPhase phase, int fingerId, float x, float y, float dx, float dy)
            : phase(phase), fingerId(fingerId), position{x, y}, deltaPosition{dx, dy} {}
    };

    // A touch ends as a tap unless it was held this long over more than this many frames, and only
    // when it moved less than this fraction of the screen.
    static constexpr int64_t HOLD_AFTER_MS = 149;
    static constexpr int64_t HOLD_AFTER_FRAMES = 2;
    static constexpr float TAP_MAX_RELATIVE_DISTANCE = 0.01f;

    static inline engine::Event<const MyTouch&> touchStart;
    static inline engine::Event<const MyTouch&> touchMoveSingle;
    // The touch at index 0 and the touch of the moving finger.
    static inline engine::Event<const MyTouch&, const MyTouch&> touchMoveDouble;
    static inline engine::Event<const MyTouch&, bool> touchEnd;  // touch, isTap
    // Any end of finger 0 or 1, also of a touch that began on the interface.
    static inline engine::Event<const MyTouch&> touchEndMaybeOverUI;

    // The position divided by the screen size read at start.
    engine::Vector2 normalizeScreenPos(engine::Vector2 screen) const;
    // A ray from the main camera through the screen point against the layers of layerMask, of
    // unlimited length. False and an empty hit when nothing is hit or there is no main camera.
    static bool raycast(engine::Vector2 screen, engine::RaycastHit& hit, uint32_t layerMask);
    // A widget of the event system lies under the point, or the ray through it hits an object on the
    // "UI" layer. A sprite tap target hit where no widget lies runs its tap at once.
    bool IsPointerOverUIObject(engine::Vector2 screen) const;
    void setUICheckIgnore(bool ignore) { ignoreUICheck = ignore; }
    bool isUICheckIgnored() const { return ignoreUICheck; }

    void start() override;
    void update(float dt) override;

    static TouchReader* build(engine::GameObject& owner);

private:
    void handle(const MyTouch& touch, int touchCount);

    std::array<int64_t, 2> touchStartTimes{};  // Utils::Now at the start; 0: no touch running
    std::array<int64_t, 2> touchStartFrames{};
    std::array<bool, 2> touchStartedOnUI{};
    std::array<engine::Vector2, 2> touchStartedRelativePosition{};
    uint32_t uiLayerMask = 0;
    engine::Vector2 screenSize{1.f, 1.f};
    bool ignoreUICheck = false;
};
