/*
 * Moves and turns the camera once per update from the keys held, scaled by dt so that speed does
 * not depend on the frame rate. A restored pose and a switched rail mode are handled first, so
 * movement and turning in the same update already start from them.
 */
#include "map/objects/ZandorCam.h"

#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Transform.h"

using engine::Quaternion;
using engine::Vector3;

void ZandorCam::update(float dt) {
    const engine::Input& in = engine().input();
    engine::Transform& t = transform();
    if (in.getKeyDown("B")) {
        positionBeforeAnim = t.position();
        rotationBeforeAnim = t.rotation();
    }
    if (in.getKeyDown("Space")) {
        t.setRotation(rotationBeforeAnim);
        t.setPosition(positionBeforeAnim);
    }
    if (in.getKeyDown("M")) {
        schiene = true;
        schieneRechts = t.right();
        schieneVorne = t.forward();
        schieneOben = t.up();
        Utils::print("SCHIENE AN");
    }
    if (in.getKeyDown("N")) {
        schiene = false;
        Utils::print("SCHIENE AUS");
    }
    // With the rail off the axes are read from the transform each update, so movement follows the
    // last turn.
    const Vector3 right = schiene ? schieneRechts : t.right();
    const Vector3 forward = schiene ? schieneVorne : t.forward();
    const Vector3 up = schiene ? schieneOben : t.up();
    const float move = moveSpeed * dt;
    Vector3 step;
    if (in.getKey("W")) step += forward * move;
    if (in.getKey("S")) step -= forward * move;
    if (in.getKey("D")) step += right * move;
    if (in.getKey("A")) step -= right * move;
    if (in.getKey("E")) step += up * move;
    if (in.getKey("Q")) step -= up * move;
    t.setPosition(t.position() + step);
    const float turn = rotateSpeed * dt;
    if (in.getKey("J")) t.setRotation(Quaternion::angleAxis(turn, Vector3::up) * t.rotation());
    if (in.getKey("L")) t.setRotation(Quaternion::angleAxis(-turn, Vector3::up) * t.rotation());
    if (in.getKey("I")) t.setRotation(Quaternion::angleAxis(turn, t.right()) * t.rotation());
    if (in.getKey("K")) t.setRotation(Quaternion::angleAxis(-turn, t.right()) * t.rotation());
}
