#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Ray.h"

namespace engine {

// A camera's projection as data: converts between the world and screen pixels (origin bottom left,
// the screen size of AppInfo). Looks along its object's forward axis; the object's scale is ignored.
class Camera final : public Component {
public:
    static constexpr const char* MAIN_CAMERA_TAG = "MainCamera";

    // The first enabled camera (in the order cameras were enabled) on an object tagged "MainCamera";
    // nullptr when there is none.
    static Camera* main();
    // Every enabled camera on an active object, in the order they were enabled.
    static const std::vector<Camera*>& allCameras();

    bool orthographic = false;
    float fieldOfView = 60.f;      // vertical, degrees; perspective only
    float orthographicSize = 5.f;  // half the view height in world units; orthographic only
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;

    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;  // width / height of the screen

    // Screen pixels in x and y; z is the distance in front of the camera along its forward axis
    // (negative behind it).
    Vector3 worldToScreenPoint(Vector3 world) const;
    // The same mapping taken once, for many points against the camera as it stands now.
    struct Projection {
        Quaternion toLocal;  // the inverse of the camera's rotation
        Vector3 position;
        Vector2 half;  // halfExtents
        float width = 1.f, height = 1.f;
        bool orthographic = false;
        Vector3 worldToScreenPoint(Vector3 world) const;
    };
    Projection projection() const;
    // The inverse: screen x and y at distance z in front of the camera.
    Vector3 screenToWorldPoint(Vector3 screen) const;
    // From the near plane through the screen point (perspective: away from the camera's position;
    // orthographic: along the forward axis).
    Ray screenPointToRay(Vector2 screen) const;

    void onEnable() override;
    void onDisable() override;

private:
    // Half the view's height and width at distance 1 (perspective) or at any distance (orthographic).
    Vector2 halfExtents() const;
};

}  // namespace engine
