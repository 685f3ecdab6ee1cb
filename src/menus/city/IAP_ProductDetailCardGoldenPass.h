#pragma once

#include "menus/city/IAP_ProductDetailCard.h"

class SmartText;

// The season pass's detail card: its price and how long the pass lasts.
class IAP_ProductDetailCardGoldenPass final : public IAP_ProductDetailCard {
public:
    // ---- set when the scene is built
    SmartText* actualPrice = nullptr;
    SmartText* durationText = nullptr;
    engine::Animator* openAnimator = nullptr;

    void onEnable() override;
};
