#pragma once

#include "engine/Component.h"
#include "engine/math/Vector3.h"

namespace engine {
class Transform;
}

// The camera rig of a view: this object moves over the map within its bounds, its child cam carries
// the view's camera and its pitch. Pans and zooms by a velocity that eases out, or glides to a focus
// point. What animates and what plays a sound is decided by how near a point lies to the point the
// camera looks at. Main thread.
class CameraController : public engine::Component {
public:
    enum class TransitionMode { INSTANT = 0, LINEAR = 1, SMOOTH = 2 };

    // The height of the ground the camera looks at.
    static constexpr float FOCUS_HEIGHT = 5.01f;
    // Seconds a LINEAR or SMOOTH move takes.
    static constexpr float TRANSITION_SECONDS = 0.5f;

    // Sets pan and zoom velocity to zero.
    void stop();
    // Stops and moves the rig so that the camera looks at focus (its height is ignored), at once or
    // over TRANSITION_SECONDS. zoomLevel 0 is the nearest height, 1 the farthest, -1 keeps the height.
    void focusOn(engine::Vector3 focus, TransitionMode mode, float zoomLevel);
    // Pan velocity from a normalised screen movement per second; ignored while direct input is off.
    void setSpeed(float x, float y);
    // Zoom velocity in zoom levels per second; ignored while direct input is off.
    void setZoomSpeed(float speed);

    // (rig x, 5.01, rig z + (rig y - 5.01) * tan(90 degrees - pitch)), from the rig's local position
    // and the pitch of cam in degrees.
    engine::Vector3 getFocusPoint() const;
    // Less than 240 units from the focus point moved 140 units towards +z, or, with
    // useEffectDistance, less than 150 units from the focus point itself; in three dimensions.
    bool isInCameraFrustum(engine::Vector3 point, bool useEffectDistance) const;

    // Eases the velocities out, moves the rig and keeps it within the bounds.
    void update(float dt) override;

    // The rig's x and z stay within these (the map view sets them when it wakes).
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    // The rig's height at zoom level 0 and 1.
    float minHeight = 60.0f, maxHeight = 300.0f;
    // World units per second of a pan speed of 1.
    float panSpeed = 400.0f;
    bool directInputEnabled = true;
    engine::Transform* cam = nullptr;  // set when the scene is built

private:
    float zoomLevelOf(float height) const;
    void clampToBounds();

    engine::Vector3 panVelocity;  // world units per second in x and z
    float zoomVelocity = 0.0f;    // zoom levels per second
    // A glide to a focus point in progress.
    bool gliding = false;
    bool glideSmooth = false;
    float glideTime = 0.0f;
    engine::Vector3 glideFrom, glideTo;
};
