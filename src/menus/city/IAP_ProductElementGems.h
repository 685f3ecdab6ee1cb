#pragma once

#include <optional>
#include <string>

#include "menus/city/IAP_ProductElement.h"

namespace engine {
class GameObject;
}

// A gem pack's card: the gems it gives, its bonus against the smallest pack and, until the pack was
// bought once, the hint that the first purchase counts double.
class IAP_ProductElementGems final : public IAP_ProductElement {
public:
    // The smallest pack, the measure of every pack's bonus.
    static constexpr const char* SMALLEST_PACK = "gems_t1";

    // ---- set when the scene is built
    SmartText* gem_amount = nullptr;
    SmartText* relativeBonus = nullptr;  // optional
    engine::GameObject* firstBuyDoubleHint = nullptr;

    // The base card, then the gems of its payment item (a card without one hides, reported), the
    // bonus and the hint.
    void update() override;

    // "+" and ((a / p) x 100) / (a1 / p1) - 100 rounded half to even, "%", for a gems at price p against
    // a1 at p1; none when either price is 0 or below (or a1 is 0).
    static std::optional<std::string> bonusText(float a, float p, float a1, float p1);
};
