#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/math/Vector2.h"

namespace engine {

enum class TouchPhase { BEGAN, MOVED, STATIONARY, ENDED, CANCELED };

struct Touch {
    int fingerId = 0;
    Vector2 position;       // screen pixels, origin bottom left
    Vector2 deltaPosition;  // since the previous frame
    TouchPhase phase = TouchPhase::BEGAN;
};

// Touch, mouse and key input. The front end or a test feeds events at any time; they become visible
// to the game at the start of the next frame. A finger that is held without news reads as STATIONARY.
class Input {
public:
    // ---- feeding
    void touchDown(int fingerId, Vector2 pos);
    void touchMove(int fingerId, Vector2 pos);
    void touchUp(int fingerId, Vector2 pos);
    void touchCancel(int fingerId);
    void mouseMove(Vector2 pos) { pendingMouse = pos; }
    void mouseButton(int button, bool down);
    void scroll(float delta) { pendingScroll += delta; }
    void key(const std::string& name, bool down);

    // ---- reading (this frame)
    int touchCount() const { return static_cast<int>(touches.size()); }
    const Touch& getTouch(int i) const { return touches.at(static_cast<size_t>(i)); }
    const std::vector<Touch>& allTouches() const { return touches; }
    Vector2 mousePosition() const { return mouse; }
    bool getMouseButton(int b) const { return heldButtons.count(b) != 0; }
    bool getMouseButtonDown(int b) const { return downButtons.count(b) != 0; }
    bool getMouseButtonUp(int b) const { return upButtons.count(b) != 0; }
    float mouseScrollDelta() const { return scrollDelta; }
    bool getKey(const std::string& name) const { return heldKeys.count(name) != 0; }
    bool getKeyDown(const std::string& name) const { return downKeys.count(name) != 0; }
    bool getKeyUp(const std::string& name) const { return upKeys.count(name) != 0; }
    // Any key or mouse button went down this frame.
    bool anyKeyDown() const { return !downKeys.empty() || !downButtons.empty(); }

    // The engine latches what was fed since the last frame.
    void beginFrame();

private:
    struct Finger {
        Vector2 pos;
        Vector2 shownPos;
        std::vector<TouchPhase> queued;
    };
    std::map<int, Finger> fingers;  // fingers down or with news, by id
    std::vector<Touch> touches;
    Vector2 pendingMouse, mouse;
    float pendingScroll = 0, scrollDelta = 0;
    std::vector<std::pair<int, bool>> pendingButtons;
    std::set<int> heldButtons, downButtons, upButtons;
    std::vector<std::pair<std::string, bool>> pendingKeys;
    std::set<std::string> heldKeys, downKeys, upKeys;
};

}  // namespace engine
