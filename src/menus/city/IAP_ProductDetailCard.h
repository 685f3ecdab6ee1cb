#pragma once

#include <optional>
#include <string>

#include "core/ui/BetterBehaviour.h"
#include "engine/Animator.h"
#include "engine/Event.h"

// The detail card a product card opens: what the product gives, its price, and a buy button. A
// completed purchase closes it. Filled by the card that opens it; the kinds below show their own
// details when enabled.
class IAP_ProductDetailCard : public BetterBehaviour {
public:
    static constexpr const char* OPEN_TRIGGER = "OpenButtonPressed";
    static inline const int32_t OpenButtonPressed = engine::Animator::stringToHash(OPEN_TRIGGER);

    std::string product_id;
    std::optional<std::string> full_price_product_id;  // the price shown struck through, if any

    void btn_buy();
    void btn_close();

    void onEnable() override;
    void onDisable() override;

protected:
    IAP_ProductDetailCard() = default;

private:
    engine::Event<>::Subscription purchaseComplete;  // held while enabled
};
