#pragma once

#include <string>

#include "core/ui/OverlayMenu.h"

namespace engine {
class GameObject;
}
class SmartText;

// Asks whether the city a warlord's order takes is kept (conquered) or destroyed. Opened by the map
// canvas, whose two handlers close it.
class KeepOrDestroyElement final : public OverlayMenu {
public:
    void open(const std::string& cityName);

    // A closed dialog under menus; the map canvas adds its two buttons.
    static KeepOrDestroyElement* build(engine::GameObject& menus);

    SmartText* keepOrDestroyText = nullptr;  // set when the scene is built
};
