#pragma once

#include <string>

#include "engine/Component.h"

class City;
class SmartText;

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// The banner above a city on the map: the city's name, population, health and points as the shown
// tick has them, and the capital icon. It sits on the object attached to the city's scene object;
// that object's first child carries the banner button. Main thread.
class CityContainerUI final : public engine::Component {
public:
    // The template's name in the engine.
    static constexpr const char* TEMPLATE = "CityContainerUI";

    // Refreshes the banner from the shown tick's city record.
    void onTickChange(const City& city);

    // The banner with its button (first child) and labels; once per engine.
    static void registerTemplate(engine::Engine& eng);

    engine::GameObject* bannerButton = nullptr;  // set when the template is built
    engine::GameObject* capitalIcon = nullptr;   // set when the template is built
    SmartText* cityNameText = nullptr;           // set when the template is built
    SmartText* populationText = nullptr;         // set when the template is built
    SmartText* healthText = nullptr;             // set when the template is built
    SmartText* pointsText = nullptr;             // set when the template is built
};
