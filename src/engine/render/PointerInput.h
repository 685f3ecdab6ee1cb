#pragma once

#include <string>

#include "engine/math/Vector2.h"

namespace engine {
class Input;
}

namespace engine::render {

// Turns a desktop's mouse and keyboard into the touches a phone would give, fed to the engine's
// Input: a left press and drag is one finger (a click is a tap), a right drag and the wheel are a
// two-finger pinch around the pointer, and Escape is the back key. Nothing reaches the Input as a mouse,
// as nothing would on the phone. Positions are screen pixels with the origin at the bottom left. Main thread;
// call beforeFrame once before every engine frame.
class PointerInput {
public:
    // Half the distance of the two pinching fingers when a pinch starts, in pixels.
    static constexpr float PINCH_HALF_SPAN = 60.f;
    // How far one wheel notch moves each finger outwards, in pixels.
    static constexpr float PINCH_PER_NOTCH = 12.f;
    // The key name the engine's Input knows the phone's back key by.
    static constexpr const char* BACK_KEY = "escape";

    explicit PointerInput(Input& input) : input(&input) {}

    void mouseMove(Vector2 pos);
    void mouseButton(int button, bool down, Vector2 pos);  // 0 left, 1 right, 2 middle
    void wheel(float notches, Vector2 pos);                // positive: away from the user (zoom in)
    void key(const std::string& name, bool down);
    // Steps a wheel pinch, which spans three frames: fingers down, fingers apart, fingers up.
    void beforeFrame();

private:
    enum class Gesture { NONE, FINGER, DRAG_PINCH, WHEEL_PINCH };

    void pinchDown(Vector2 centre);
    void pinchTo(float halfSpan);
    void pinchUp();

    Input* input;
    Gesture gesture = Gesture::NONE;
    Vector2 pointer;
    Vector2 pinchCentre;
    float pinchStartY = 0.f;
    float pinchHalf = PINCH_HALF_SPAN;
    float wheelPending = 0.f;
    int wheelStep = 0;  // frames into a wheel pinch
};

}  // namespace engine::render
