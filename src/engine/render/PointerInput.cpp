#include "engine/render/PointerInput.h"

#include <algorithm>

#include "engine/Input.h"

namespace engine::render {

void PointerInput::mouseMove(Vector2 pos) {
    pointer = pos;
    input->mouseMove(pos);  // the editor tool's ray follows the mouse itself
    if (gesture == Gesture::FINGER) input->touchMove(0, pos);
    // Dragging up spreads the fingers (zooms in), dragging down pinches them together.
    if (gesture == Gesture::DRAG_PINCH)
        pinchTo(std::max(4.f, PINCH_HALF_SPAN + (pos.y - pinchStartY) * 0.5f));
}

void PointerInput::mouseButton(int button, bool down, Vector2 pos) {
    // Only as touches: the phone has no mouse, and the UI would take a mouse click as a second press.
    pointer = pos;
    if (button == 0) {
        if (down && gesture == Gesture::NONE) {
            gesture = Gesture::FINGER;
            input->touchDown(0, pos);
        } else if (!down && gesture == Gesture::FINGER) {
            gesture = Gesture::NONE;
            input->touchUp(0, pos);
        }
    } else if (button == 1) {
        if (down && gesture == Gesture::NONE) {
            gesture = Gesture::DRAG_PINCH;
            pinchStartY = pos.y;
            pinchDown(pos);
        } else if (!down && gesture == Gesture::DRAG_PINCH) {
            gesture = Gesture::NONE;
            pinchUp();
        }
    } else if (button == 2) {
        // The middle button is no touch: it stays a mouse button, for the editor tool.
        input->mouseMove(pos);
        input->mouseButton(2, down);
    }
}

void PointerInput::wheel(float notches, Vector2 pos) {
    if (gesture != Gesture::NONE && gesture != Gesture::WHEEL_PINCH) return;
    if (gesture == Gesture::NONE) {
        pointer = pos;
        wheelStep = 0;
    }
    wheelPending += notches;
    gesture = Gesture::WHEEL_PINCH;
}

void PointerInput::key(const std::string& name, bool down) {
    input->key(name, down);
}

void PointerInput::beforeFrame() {
    if (gesture != Gesture::WHEEL_PINCH) return;
    if (wheelStep == 0) {
        pinchDown(pointer);
    } else if (wheelStep == 1) {
        pinchTo(std::max(4.f, PINCH_HALF_SPAN + wheelPending * PINCH_PER_NOTCH));
        wheelPending = 0.f;
    } else {
        pinchUp();
        gesture = Gesture::NONE;
        wheelStep = 0;
        return;
    }
    ++wheelStep;
}

void PointerInput::pinchDown(Vector2 centre) {
    pinchCentre = centre;
    pinchHalf = PINCH_HALF_SPAN;
    input->touchDown(0, {centre.x - pinchHalf, centre.y});
    input->touchDown(1, {centre.x + pinchHalf, centre.y});
}

void PointerInput::pinchTo(float halfSpan) {
    pinchHalf = halfSpan;
    input->touchMove(0, {pinchCentre.x - pinchHalf, pinchCentre.y});
    input->touchMove(1, {pinchCentre.x + pinchHalf, pinchCentre.y});
}

void PointerInput::pinchUp() {
    input->touchUp(0, {pinchCentre.x - pinchHalf, pinchCentre.y});
    input->touchUp(1, {pinchCentre.x + pinchHalf, pinchCentre.y});
}

}  // namespace engine::render
