#pragma once

#include "menus/city/IAP_ProductDetailCard.h"

class SmartText;
namespace engine {
class GameObject;
}

// The premium time's detail card: its price, struck through from the full price when the product is
// a discount, how long premium lasts and what it gives.
class IAP_ProductDetailCardPremium final : public IAP_ProductDetailCard {
public:
    // ---- set when the scene is built
    SmartText* discountedFromPrice = nullptr;
    SmartText* actualPriceIfDC = nullptr;
    SmartText* actualPriceIfNotDC = nullptr;
    SmartText* durationText = nullptr;
    SmartText* explanation = nullptr;
    engine::GameObject* ifDiscount = nullptr;
    engine::GameObject* ifNotDiscount = nullptr;
    engine::GameObject* ifOwnPass = nullptr;
    engine::Animator* openAnimator = nullptr;

    void onEnable() override;
};
