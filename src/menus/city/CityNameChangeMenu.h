#pragma once

#include <cstdint>
#include <string>

#include "core/ui/OverlayMenu.h"

class RealtimeCity;
class SmartText;
namespace engine {
class GameObject;
class InputField;
}  // namespace engine

// The small menu of the city view that renames the city shown there: the name is checked here, sent to
// the world server, and written into my city record and the city view's title once the server accepts
// it. One per in-game scene (IG::cityNameChangeMenu). Main thread.
class CityNameChangeMenu final : public OverlayMenu {
public:
    static constexpr size_t MIN_NAME_LENGTH = 3;  // UTF-16 units
    static constexpr int MAX_NAME_LENGTH = 20;    // the input field's limit, in characters

    // Trims the input, checks it and sends it; an unchanged name sends nothing.
    void submitNameChange();

    // ---- set when the scene is built
    engine::InputField* nameChangeInput = nullptr;
    SmartText* nameChangeErrorMsg = nullptr;

    RealtimeCity* realtimeCity = nullptr;  // the city being renamed, taken when the menu is enabled

    void onEnable() override;

    // The menu (closed) under parent.
    static CityNameChangeMenu* build(engine::GameObject& parent);

private:
    void showError(const std::string& text);
    // The city with that id was renamed; it may no longer be the one shown.
    void onRenamed(int64_t cityId);
};
