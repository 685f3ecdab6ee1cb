#pragma once

#include "engine/Component.h"

class SmartText;

// The premium card's list of what premium gives. Its texts are set when the scene is built; it has
// no behaviour of its own.
class DeluxeCard final : public engine::Component {
public:
    SmartText* wertLA = nullptr;
    SmartText* descriptionLA = nullptr;
    SmartText* resourceProductoinLA = nullptr;
    SmartText* buildingSpeedLA = nullptr;
    SmartText* autochaseforMeleeUnitsLA = nullptr;
    SmartText* autoaimforMeleeUnitsLA = nullptr;
    SmartText* longerBuildingsQueesLA = nullptr;
    SmartText* aBetterOverviewLA = nullptr;
};
