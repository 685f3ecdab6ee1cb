#pragma once

#include <cstring>

#include "engine/Component.h"
#include "engine/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

// The camera rig of a view (the world map, a city, the campaign): the rig slides over the ground at
// a fixed height within its bounds, its child cam looks down at a fixed pitch. Panning moves the rig,
// zooming moves cam along its own viewing axis; input sets velocities that decay (inertia), and the
// rest of the game moves the rig to a point at once or in a LINEAR or SMOOTH transition. It also
// answers the cheap test of whether a point is near enough to the view to animate or sound. Owned by
// its view. Main thread.
namespace engine {
class Engine;
class GameObject;
}  // namespace engine

class CameraController : public engine::Component {
public:
    enum class TransitionMode : int32_t { INSTANT = 0, LINEAR = 1, SMOOTH = 2 };

    // A transition target this far from the rig or farther is jumped to.
    static constexpr float transitionThreshold = 500.0f;
    // The map camera's rig: this controller on an object `height` over the ground, the main camera
    // under it looking down at `pitch` degrees. The world's map and the campaign's level share it.
    static constexpr float RIG_PITCH = 50.0f, RIG_HEIGHT = 150.0f;
    static CameraController* buildRig(engine::Engine& e, const char* name, engine::GameObject* parent);
    // Share per second of the way to the target that a SMOOTH transition covers.
    static constexpr float smoothTransitionPositionSpeed = 10.0f;
    static constexpr float smoothTransitionZoomSpeed = 10.0f;
    // World units per second of a LINEAR transition: one hex width.
    static constexpr float linearTransitionPositionSpeed = 24.0f;
    // The height of the map's ground plane.
    static constexpr float GROUND_HEIGHT = 5.01f;
    // The view sphere of isInCameraFrustum lies this far up the screen from the focus point; the
    // effect sphere around the focus point itself.
    static constexpr float VIEW_SHIFT = 140.0f;
    static constexpr float VIEW_RADIUS = 240.0f;
    static constexpr float EFFECT_RADIUS = 150.0f;

    // ---- input (ignored while direct input is off)
    // Pan velocity: speed in screen fractions per second, scaled by the zoom.
    void setSpeed(engine::Vector2 speed);
    void setSpeed(float x, float y) { setSpeed(engine::Vector2{x, y}); }
    // Zoom velocity; a positive speed zooms in.
    void setZoomSpeed(float speed);
    // Both velocities to zero; transitions go on.
    void stop();

    // ---- moves by the game
    // Brings focus to the centre of the view. zoomLevel is the zoom fraction to reach (0 farthest,
    // 1 closest) or -1 to keep the current one.
    void focusOn(engine::Vector3 focus, TransitionMode mode, float zoomLevel);
    // Moves the rig itself to newPos's x and z (it keeps its height).
    void moveTo(engine::Vector3 newPos, TransitionMode mode, float zoomLevel);
    // The rig stands within 0.01 units of the transition target clamped into the bounds (the rig can
    // never reach a target beyond them, and a glide does not land on the exact float).
    bool reachedTransitionTarget() const;

    // ---- queries
    // The ground point at the centre of the view.
    engine::Vector3 getFocusPoint() const {
        if (!focusCacheFresh()) refreshFocusCache();
        return focusCache.focus;
    }
    // With useEffectDistance: within 150 of the focus point; without: within 240 of the focus point
    // moved 140 up the screen. In three dimensions. A distance test, not a view frustum test: it runs
    // for many objects every frame.
    bool isInCameraFrustum(engine::Vector3 position, bool useEffectDistance) const {
        if (admitsEveryPoint) return true;
        if (!focusCacheFresh()) refreshFocusCache();
        // Squared distances: the same test without a square root.
        if (useEffectDistance)
            return (focusCache.focus - position).sqrMagnitude() < EFFECT_RADIUS * EFFECT_RADIUS;
        return (focusCache.viewCentre - position).sqrMagnitude() < VIEW_RADIUS * VIEW_RADIUS;
    }
    // actCamOffset / maxCamOffset within 0..1; 0 when maxCamOffset is 0.
    float zoomFraction() const;

    void setDirectInputEnabled(bool enabled) { directInputEnabled = enabled; }
    bool isDirectInputAllowed() const { return directInputEnabled; }

    // Velocities and transitions move the rig; the rig stays in its bounds, the zoom in its range.
    void update(float dt) override;

    // ---- data
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;  // bounds of the rig's x and z
    float maxCamOffset = 80.0f;                                // the closest zoom offset
    float actCamOffset = 0.0f;         // cam's distance from the rig along its forward axis
    float panBreakStrength = 5.0f;     // decay of the pan velocity
    float scrollBreakStrength = 5.0f;  // decay of the zoom velocity
    float panSpeedZoomedOut = 450.0f;  // pan factor at zoom fraction 0
    float panspeedZoomedIn = 130.0f;   // pan factor at zoom fraction 1
    float zoomspeed = 300.0f;          // zoom factor
    bool directInputEnabled = true;    // tutorials switch it off
    bool admitsEveryPoint = false;     // a measuring rig: everything counts as in view
    engine::Vector2 actSpeed;          // world units per second in cam's yaw frame (x side, y forward)
    float actScrollSpeed = 0.0f;       // zoom offset per second
    engine::Transform* cam = nullptr;  // set when the scene is built
    bool isInSmoothTransition = false;
    bool isInLinearTransition = false;
    engine::Vector3 transitionTargetPosition;
    float transitionTargetZoom = 0.0f;
    float linearTransitionZoomSpeed = 0.0f;  // zoom offset per second of a LINEAR transition

private:
    // The input steps without the direct input check.
    void applySpeed(engine::Vector2 speed);
    void applyZoomSpeed(float speed);
    // Closes the ruins pop-up and ends both transitions: what every input does.
    void onInput();
    void placeCam();
    float pitch() const;
    engine::Vector3 clampedToBounds(engine::Vector3 p) const;
    engine::Vector3 computeFocusPoint() const;
    bool focusCacheFresh() const {
        if (!rigTransform) rigTransform = &transform();
        const engine::Transform& rig = *rigTransform;
        // Bit for bit: a cheap test, and a false miss only recomputes.
        return focusCache.valid &&
               std::memcmp(&focusCache.rigPosition, &rig.localPosition, sizeof(engine::Vector3)) == 0 &&
               std::memcmp(&focusCache.rigRotation, &rig.localRotation, sizeof(engine::Quaternion)) == 0 &&
               (!cam ||
                std::memcmp(&focusCache.camRotation, &cam->localRotation, sizeof(engine::Quaternion)) == 0);
    }
    void refreshFocusCache() const;

    // The focus point of the last query, kept while the rig's position and the rig's and cam's own
    // rotations are unchanged (the objects above the rig are not turned), so that the many frustum
    // tests of a frame cost a distance each.
    struct FocusCache {
        bool valid = false;
        engine::Vector3 rigPosition;
        engine::Quaternion rigRotation, camRotation;
        engine::Vector3 focus;
        engine::Vector3 viewCentre;  // focus moved VIEW_SHIFT up the screen
    };
    mutable FocusCache focusCache;
    mutable engine::Transform* rigTransform = nullptr;  // this object's, found at the first query
};
