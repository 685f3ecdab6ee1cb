#pragma once

#include <optional>
#include <string>

#include "engine/Component.h"

class IAP_ProductDetailCard;
class SmartText;

// One store product of the shop's card row with its store price. It hides itself when the product is
// not offered to this player (sold once already, out of its offer rules, or unknown to the store),
// and a tap either buys at once or opens its detail card. Gem and timed offers extend it.
class IAP_ProductElement : public engine::Component {
public:
    // ---- set when the scene is built
    std::string product_id;  // also the key of the offer rules and of the payment items
    SmartText* product_price = nullptr;
    SmartText* full_price = nullptr;  // optional struck-through price
    std::string full_price_product_id;
    IAP_ProductDetailCard* detail_card = nullptr;  // none: a tap buys at once
    // Once set the card stays hidden while this card object lives (the rest of the scene).
    bool keepDeactivatedForThisRound = false;

    // Shows or hides the card by the offer rules and fills in the prices.
    using engine::Component::update;
    virtual void update();
    // The card's button.
    void onClick();
    const std::string& getProductId() const { return product_id; }

    // Whether the signed-in account is the developer account that sees every card.
    static bool isDeveloperAccount();
    // The developer account's user name: a build setting, empty (no such account) by default.
    static std::string developerAccount;

protected:
    // Hides the card and reports why, once per card object.
    void hideBroken(const std::string& why);

private:
    bool reported = false;
};
