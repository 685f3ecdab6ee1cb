/*
 * Sorts each frame's first two touches by phase and publishes them as gesture events. The begin of
 * a touch decides whether it belongs to the interface, and that answer, kept per finger in
 * touchStartedOnUI, silences the finger's later move and touchEnd events. The begin also stores
 * time, frame and relative position, which the end compares to tell a tap from a hold or a drag.
 * start must run before the first update, since it supplies the layer mask and the screen size.
 */
#include "core/ui/TouchReader.h"

#include <algorithm>

#include "core/geometry/Utils.h"
#include "core/ui/SpriteTapListener.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Physics.h"
#include "engine/ui/EventSystem.h"

void TouchReader::start() {
    uiLayerMask = engine::Layers::getMask({"UI"});
    const auto& app = engine().app();
    // A zero size would make every relative position infinite; such a screen counts as one pixel.
    screenSize = {static_cast<float>(std::max(1, app.screenWidth)),
                  static_cast<float>(std::max(1, app.screenHeight))};
}

engine::Vector2 TouchReader::normalizeScreenPos(engine::Vector2 screen) const {
    return {screen.x / screenSize.x, screen.y / screenSize.y};
}

void TouchReader::update(float) {
    const engine::Input& input = engine().input();
    const int n = std::min(input.touchCount(), 2);
    for (int i = 0; i < n; ++i) handle(MyTouch(input.getTouch(i)), n);
}

void TouchReader::handle(const MyTouch& touch, int touchCount) {
    const int f = touch.fingerId;
    // The id indexes the two-element arrays below, so a touch with any other id is dropped, even
    // if it is among the first two.
    if (f < 0 || f > 1) return;
    switch (touch.phase) {
        case engine::TouchPhase::BEGAN:
            // With ignoreUICheck set the whole test is skipped, so no sprite's onTap runs from
            // here either.
            if (!ignoreUICheck && IsPointerOverUIObject(touch.position)) {
                touchStartedOnUI[f] = true;
                return;
            }
            touchStartedOnUI[f] = false;
            touchStartTimes[f] = Utils::Now();
            touchStartFrames[f] = engine().frameCount();
            touchStartedRelativePosition[f] = normalizeScreenPos(touch.position);
            touchStart.invoke(touch);
            return;
        case engine::TouchPhase::MOVED:
            // Only the frame's last finger counts: with two touches finger 1, with one finger 0.
            if (touchCount != f + 1) return;
            if (touchCount == 2 && !touchStartedOnUI[0] && !touchStartedOnUI[1]) {
                touchMoveDouble.invoke(MyTouch(engine().input().getTouch(0)), touch);
                return;
            }
            // With two touches this is reached when one of them began on the interface; if that
            // was finger 0, finger 1 still reports a single move.
            if (touchStartedOnUI[f]) return;
            touchMoveSingle.invoke(touch);
            return;
        case engine::TouchPhase::ENDED: {
            if (!touchStartedOnUI[f]) {
                bool isTap;
                // Both limits must be passed for a hold: 200 ms over only 2 frames can still be a
                // tap, so one slow frame does not spoil it.
                if (touchStartTimes[f] != 0 && Utils::Now() - touchStartTimes[f] > HOLD_AFTER_MS &&
                    engine().frameCount() - touchStartFrames[f] > HOLD_AFTER_FRAMES) {
                    isTap = false;
                } else {
                    // On a screen 1000 pixels wide, 6 pixels sideways give 0.006 and a tap, 12
                    // pixels give 0.012 and no tap.
                    isTap =
                        (normalizeScreenPos(touch.position) - touchStartedRelativePosition[f]).magnitude() <
                        TAP_MAX_RELATIVE_DISTANCE;
                }
                touchEnd.invoke(touch, isTap);
            }
            touchStartTimes[f] = 0;
            touchEndMaybeOverUI.invoke(touch);
            return;
        }
        case engine::TouchPhase::STATIONARY:
        case engine::TouchPhase::CANCELED:
            return;
    }
}

bool TouchReader::raycast(engine::Vector2 screen, engine::RaycastHit& hit, uint32_t layerMask) {
    hit = {};
    const engine::Camera* cam = engine::Camera::main();
    if (!cam) return false;
    auto found = engine::Physics::raycast(cam->screenPointToRay(screen), engine::Physics::INFINITE_DISTANCE,
                                          layerMask);
    if (!found) return false;
    hit = *found;
    return true;
}

bool TouchReader::IsPointerOverUIObject(engine::Vector2 screen) const {
    const engine::EventSystem* events = engine::EventSystem::current();
    const bool widgetUnder = events && !events->raycastAll(screen).empty();
    engine::RaycastHit hit;
    bool onUiLayer = false;
    // The ray is cast even when a widget lies under the point; the widget only keeps the sprite's
    // onTap from running.
    if (raycast(screen, hit, uiLayerMask)) {
        const engine::GameObject* obj = hit.gameObject();
        onUiLayer = obj && (engine::Layers::bit(obj->layer()) & uiLayerMask) != 0;
        if (obj && !widgetUnder)
            if (auto* tap = obj->getComponent<SpriteTapListener>(); tap && tap->onTap) tap->onTap();
    }
    return widgetUnder || onUiLayer;
}

TouchReader* TouchReader::build(engine::GameObject& owner) {
    return owner.addComponent<TouchReader>();
}
