#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/geometry/Int2D.h"

class WebanswerSmall;
namespace engine {
class Engine;
class GameObject;
class InputField;
}  // namespace engine

// The developer tool of the in-game scene, made by the scene director at every scene start and stepped
// every frame only when running as inside the engine's editor: the middle mouse button logs what lies
// on a hex, keypad plus opens the map canvas's unit panel for a hex (keypad multiply closes it), the
// panel's buttons place a unit of any type and level there, and Return makes the world server compute
// the next round and reloads the world. The world server runs "setUnit" and "runde" only for
// developers. Main thread; its two requests run on pool tasks.
class AdminController {
public:
    static constexpr const char* SET_UNIT_ROUTE = "setUnit";
    static constexpr const char* NEXT_ROUND_ROUTE = "runde";
    static constexpr int MIDDLE_MOUSE_BUTTON = 2;
    static constexpr const char* KEYPAD_PLUS = "keypad +";
    static constexpr const char* KEYPAD_MULTIPLY = "keypad *";
    static constexpr const char* RETURN_KEY = "return";

    // The unit panel of the map canvas, as the scene builder hands it over: the panel object (the level
    // field's parent), the level field and the selected unit type (none: nothing selected).
    struct Panel {
        engine::GameObject* panel = nullptr;
        engine::InputField* level = nullptr;
        std::function<std::optional<int32_t>()> selectedType;
    };
    // installLayerHooks() fills it; empty: there is no panel.
    static inline std::function<Panel()> findPanel;

    // leaveForNextRound: what Return does once the world server computed the next round (the director
    // that makes the tool reloads the world).
    AdminController(engine::Engine& engine, std::function<void()> leaveForNextRound);

    // The per-frame step (editor only).
    void update(float frameSeconds);
    // The panel's buttons: the unit of the selected type and level on the selected hex, mine or an
    // enemy's. Only while the panel is open; a level that is not a whole number sends nothing and
    // keeps the panel.
    void sendUnit(bool enemy);

    uint32_t layerMask = 0;  // "ClickPlane"
    bool typing = false;     // the unit panel is open
    Int2D selected;          // the hex of the new unit

    // {"Item1": "x-y", "Item2": type, "Item3": level, "Item4": enemy}.
    static std::string setUnitBody(Int2D hex, int32_t type, int32_t level, bool enemy);
    // Its requests' answers are not read, but one that is not a 200 (nor the request layer giving up,
    // -1) is reported with its route, status and the start of its body, so that a refused placement
    // or round is seen. Whether the answer was a 200. Any thread.
    static bool checkAnswer(const WebanswerSmall& answer);

private:
    // The hex under the mouse, when the ray from the main camera hits the click plane.
    std::optional<Int2D> hexUnderMouse() const;
    void inspect(Int2D hex) const;
    void showPanel(bool shown) const;
    // The request on a pool task, retried while there is no answer; then, on the main thread while the
    // in-game registry lives, afterwards (when set).
    static void send(const std::string& route, std::optional<std::string> body,
                     std::function<void()> afterwards);

    engine::Engine& eng;
    std::function<void()> leaveForNextRound;
};
