/*
 * Gathers input events between frames and turns them into one steady view per frame. The feeding
 * methods queue touch phases by finger, and button and key changes in order of arrival. beginFrame
 * drains the queues, rebuilds the touches and the down and up sets, and forgets fingers whose end
 * was shown. No lock guards this state, so feeding must not overlap with beginFrame or with
 * reading.
 */
#include "engine/Input.h"

namespace engine {

void Input::touchDown(int fingerId, Vector2 pos) {
    auto& f = fingers[fingerId];
    f.pos = pos;
    if (f.queued.empty()) f.shownPos = pos;
    f.queued.push_back(TouchPhase::BEGAN);
}

void Input::touchMove(int fingerId, Vector2 pos) {
    auto it = fingers.find(fingerId);
    // Without a touchDown the finger is unknown and its news is dropped, so no touch starts with a
    // move.
    if (it == fingers.end()) return;
    it->second.pos = pos;
    it->second.queued.push_back(TouchPhase::MOVED);
}

void Input::touchUp(int fingerId, Vector2 pos) {
    auto it = fingers.find(fingerId);
    if (it == fingers.end()) return;
    it->second.pos = pos;
    it->second.queued.push_back(TouchPhase::ENDED);
}

void Input::touchCancel(int fingerId) {
    auto it = fingers.find(fingerId);
    if (it != fingers.end()) it->second.queued.push_back(TouchPhase::CANCELED);
}

void Input::mouseButton(int button, bool down) { pendingButtons.emplace_back(button, down); }

void Input::key(const std::string& name, bool down) { pendingKeys.emplace_back(name, down); }

void Input::beginFrame() {
    touches.clear();
    for (auto it = fingers.begin(); it != fingers.end();) {
        Finger& f = it->second;
        // One phase per frame, as a device reports it: began wins, then ended, then moved.
        TouchPhase phase = TouchPhase::STATIONARY;
        bool ended = false;
        for (TouchPhase p : f.queued) {
            if (p == TouchPhase::BEGAN) phase = TouchPhase::BEGAN;
            if (p == TouchPhase::ENDED || p == TouchPhase::CANCELED) ended = true;
        }
        if (phase != TouchPhase::BEGAN) {
            if (ended)
                phase = f.queued.back() == TouchPhase::CANCELED ? TouchPhase::CANCELED : TouchPhase::ENDED;
            else if (!f.queued.empty())
                phase = TouchPhase::MOVED;
        }
        // A quick tap queues BEGAN and ENDED between two frames. BEGAN shows now and ENDED is
        // queued again, so the game gets to see both.
        const bool beganAndEnded = phase == TouchPhase::BEGAN && ended;
        Touch t;
        t.fingerId = it->first;
        t.position = f.pos;
        // Several moves merge into one: from a shown x of 8, moves to 10, 14 and 20 give a single
        // MOVED with a delta of 12.
        t.deltaPosition = phase == TouchPhase::BEGAN ? Vector2::zero : f.pos - f.shownPos;
        t.phase = phase;
        touches.push_back(t);
        f.shownPos = f.pos;
        f.queued.clear();
        if (beganAndEnded) {
            f.queued.push_back(TouchPhase::ENDED);  // the end shows on the next frame
            ++it;
        } else if (phase == TouchPhase::ENDED || phase == TouchPhase::CANCELED) {
            it = fingers.erase(it);
        } else {
            ++it;
        }
    }

    mouse = pendingMouse;
    scrollDelta = pendingScroll;
    // Scroll is a sum of steps and starts again from zero, while the mouse position is absolute
    // and stays.
    pendingScroll = 0;
    downButtons.clear();
    upButtons.clear();
    for (auto [b, down] : pendingButtons) {
        // Only a real change of the held set counts, so a repeated down is ignored. A press and
        // release within one frame sets both down and up and leaves the button not held.
        if (down && heldButtons.insert(b).second) downButtons.insert(b);
        if (!down && heldButtons.erase(b)) upButtons.insert(b);
    }
    pendingButtons.clear();
    downKeys.clear();
    upKeys.clear();
    for (auto& [k, down] : pendingKeys) {
        if (down && heldKeys.insert(k).second) downKeys.insert(k);
        if (!down && heldKeys.erase(k)) upKeys.insert(k);
    }
    pendingKeys.clear();
}

}  // namespace engine
