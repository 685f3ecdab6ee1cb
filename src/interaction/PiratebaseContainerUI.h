#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"

class MilitaryPlayerEntity;
class SmartText;

namespace engine {
class Engine;
class GameObject;
class Slider;
}  // namespace engine

// The banner above a pirate base on the map: its health as a slider and a text, and up to three
// stars for its level. Main thread.
class PiratebaseContainerUI final : public engine::Component {
public:
    // The template's name in the engine.
    static constexpr const char* TEMPLATE = "PiratebaseContainerUI";

    // Slider = hit points / maximum (0 for a maximum of 0 or less); text "h / max".
    void updateHealth(const MilitaryPlayerEntity& base);
    // Star i shown exactly when i < getStarCount(level); the dark background behind any star.
    void updateStars(const MilitaryPlayerEntity& base);
    // 3 stars above level 6, 2 above 3, 1 above 0, else none.
    static int32_t getStarCount(int32_t level);

    // The banner with its button (first child), slider, text and stars; once per engine.
    static void registerTemplate(engine::Engine& eng);

    engine::Slider* healthslider = nullptr;             // set when the template is built
    SmartText* healthText = nullptr;                    // set when the template is built
    std::vector<engine::GameObject*> stars;             // set when the template is built
    engine::GameObject* blackStarBackground = nullptr;  // set when the template is built
};
