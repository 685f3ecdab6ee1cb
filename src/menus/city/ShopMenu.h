#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ui/OverlayMenu.h"
#include "engine/Event.h"

class IAP_ProductElement;
class SmartText;
namespace engine {
class GameObject;
class ScrollRect;
}  // namespace engine

// The in-game shop: a horizontal row of product cards (offers, premium time and the season pass at
// the start, gem packs at the end, and the flag packs paid in gems), the switch between the phone
// store and the outside payment provider when both exist, and the entry points through which other
// screens open it at a given place. One per in-game scene (IG::shopMenu). Main thread.
class ShopMenu final : public OverlayMenu {
public:
    // The global disk setting of the store switch; the purchase manager reads it too.
    static constexpr const char* FORCE_EXTERNAL_PAYMENT = "forceExternalPayment";

    // ---- set when the scene is built
    std::vector<IAP_ProductElement*> allAvailableProducts;  // in row order
    engine::ScrollRect* cardScrollRect = nullptr;           // 0 = start, 1 = end (gem packs)
    engine::GameObject* useNativeStoreSwitch = nullptr;     // the look of the phone-store state
    engine::GameObject* useExternalStoreSwitch = nullptr;   // the look of the provider state
    engine::GameObject* useExternalStoreText = nullptr;
    SmartText* everythingCrossWorldExplanation = nullptr;

    // Part of a product id whose card opens at the next redisplay that shows a matching card.
    std::optional<std::string> cachedSearchStringForProductId;

    // ---- open-to-buy; each reaches the scene's shop, if any
    // At the end of the row, the gem packs.
    static void openToBuyGems(bool stackOnTop);
    // At the start; the first shown card whose id contains "premium" opens.
    static void openToBuyPremium(bool stackOnTop);
    // At the start; the first shown card whose id contains "goldenpass" opens.
    static void openToBuyGoldenPass(bool stackOnTop);
    // At the start, where the seasonal offers are.
    static void openToBuyTimedOffer(bool stackOnTop);

    // Purchases are possible; otherwise reported, the player warned, and the shop stays closed.
    bool isAllowedToOpen() override;
    // Every card checks itself in row order; the first shown card that matches the pending search
    // opens and the search ends. Also the handler of account record changes while the shop is shown.
    void redisplay();
    // Shows the switch only when both payment ways exist, in the state of the stored setting.
    void redisplayExternalStoreSwitch();
    // Stores the other payment way and redraws the switch.
    void toggleExternalStoreSwitch();

    void onEnable() override;
    void onDisable() override;

    // The shop (closed) under parent with its cards: offers, premium, season pass, seasonal offers,
    // the world's flag packs and the gem packs.
    static ShopMenu* build(engine::GameObject& parent);

private:
    static void openAt(float position, std::optional<std::string> search, bool stackOnTop);

    engine::Event<>::Subscription accountChange;  // held while enabled
};
