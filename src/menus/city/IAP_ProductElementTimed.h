#pragma once

#include "menus/city/IAP_ProductElement.h"

// A seasonal offer's card: every frame it shows the time left of its sale, and when the sale is not
// running it re-checks its rules (which then hide it).
class IAP_ProductElementTimed final : public IAP_ProductElement {
public:
    SmartText* timeLeftText = nullptr;  // set when the scene is built

    // The sale's key is the product id up to its last "_" (an id without "_" is its own key). A key
    // without a timer hides the card, reported.
    void update(float dt) override;
    using IAP_ProductElement::update;
};
