#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "account/GlobalMeManager.h"
#include "core/geometry/MyHashMap.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"
#include "platform/PaymentProvider.h"
#include "platform/PhoneStore.h"

namespace engine {
class GameObject;
}

// Sells the products of the main server's configuration, app-wide (held by the registry G), through
// the phone store or the outside payment provider. A purchase counts only once the main server has
// accepted it ("purchaseProduct"); until then a store purchase stays pending in the store, and a
// provider order whose completion failed is kept on disk and tried again after the next login. A
// product that can only be credited inside a world waits for the next world load when it arrives
// outside one. Also holds the tables that decide which products and timed sales are offered. Its
// object starts inactive and is activated once the main server's login token is set.
class IAPManager final : public ResponsibleBehaviour {
public:
    // Integer on the wire ("Item3" of "purchaseProduct"). This client sends PLAYSTORE and XSOLLA.
    enum class StoreType : int32_t { PLAYSTORE = 0, APPLESTORE = 1, STEAM = 2, EDITOR = 3, XSOLLA = 4 };
    static const char* storeTypeName(StoreType type);

    // The id of the world being played, while the in-game scene lives, else none: a state left over
    // from a world the player has left does not say in which world a purchase is made. Installed at
    // start-up by the layers that know the in-game scene and the loaded world.
    static inline std::function<std::optional<int32_t>()> playedWorldId;
    // Shows the flag chests that an accepted purchase drew, given the answer's whole text; the layers
    // that know the in-game scene install it, and it shows nothing outside that scene.
    static inline std::function<void(const std::string& answerText)> showOpenedFlagChests;

    // A product as the screens show it.
    struct MyProduct {
        std::string productId;
        std::string name;
        std::string description;
        std::string priceString;  // as the channel formats it
        double price = 0;
    };

    // A provider order kept on disk until the main server accepts it.
    struct SavedOrder {
        std::string productId;
        std::string orderId;
        bool operator==(const SavedOrder&) const = default;
    };

    // ---- purchases
    // The store is ready, or else the provider may be used.
    bool isAvailable() const { return nativeAvailable() || externalAvailable(); }
    bool nativeAvailable() const { return storeController != nullptr; }
    // The provider's catalogue is loaded and the main server's configuration allows the provider.
    bool externalAvailable() const;
    // The product from the store when it is ready, else from the provider's catalogue; none when the
    // channel does not know the id.
    std::optional<MyProduct> getProductByID(const std::string& productId) const;
    // Buys one unit: through the store when it is ready (unless the provider is forced by the setting
    // "forceExternalPayment" and may be used), else through the provider.
    void startPurchasingProcess(const std::string& productId);
    // Has the main server accept a purchase; at most 3 sends per call chain (attempt 0, 1, 2).
    void tryFinishPurchase(StoreType type, const std::string& productId,
                           const std::optional<std::string>& code,
                           const std::optional<platform::PhoneStore::Product>& storeProduct, int32_t attempt);
    // Raises onPurchaseComplete. Also called by the shop after a gem purchase of its own.
    static void triggerOnPurchaseEvent();
    // After every accepted purchase. Main thread.
    static inline engine::Event<> onPurchaseComplete;

    // ---- store callbacks
    void onStoreInitialized();
    void onStoreInitializeFailed(const std::string& reason);
    platform::PhoneStore::PurchaseAnswer ProcessPurchase(const platform::PhoneStore::Product& product,
                                                         const std::string& transactionId);
    void onPurchaseFailed(const std::string& productId, const std::string& reason);

    // ---- offers
    // Per product id that needs one, whether the product may be offered now.
    using AvailabilityTest = bool (*)();
    // Per sale key, the milliseconds left until the sale ends, or -1 when it is not running.
    using SaleTimer = int64_t (*)();
    static const MyHashMap<std::string, AvailabilityTest>& productAvailableRules();
    static const MyHashMap<std::string, SaleTimer>& timedOfferTimers();
    // The product passes its availability test (true for a product without one).
    static bool isProductOffered(const std::string& productId);
    // The sale key of a timed product id: the id cut at its last "_".
    static std::string saleKeyOf(std::string_view productId);
    // Season pass time left, ms: goldenPassUntil - Utils::Now() (0 without an account record).
    static int64_t goldenTimeLeft();
    // While the sale of that date runs (from daysBefore days before the day after the date, 23:59:59
    // UTC, until that moment), the ms left; else -1. The year is the device's local one.
    static int64_t timeTillEvent(int32_t month, int32_t day, int32_t daysBefore);
    // The same against a given device clock (Unix ms) and time zone offset (minutes).
    static int64_t timeTillEventAt(int32_t month, int32_t day, int32_t daysBefore, int64_t deviceNowMs,
                                   int32_t timeZoneOffsetMinutes);

    // ---- answers of the main server
    // "purchaseProduct": the new account record and whether flag chests were drawn.
    struct PurchaseAnswer {
        GlobalMeManager::GlobalMe globalMe;
        bool flagChestsOpened = false;
    };
    // {"globalMe": account record, "flagChestsOpened": anything but null when chests were drawn}; none
    // with the reason in `error` for anything else.
    static std::optional<PurchaseAnswer> readPurchaseAnswer(const WebanswerSmall& answer, std::string& error);
    // "getXSollaToken": {"token": text}; none for anything else.
    static std::optional<std::string> readProviderToken(const WebanswerSmall& answer);

    // ---- kept provider orders
    // homedir + "pendingProviderOrders".
    static std::string savedOrdersPath();
    static std::vector<SavedOrder> readSavedOrders();

    // ---- state
    platform::PhoneStore* storeController = nullptr;    // none until the store has initialised
    platform::PhoneStore* extensionProvider = nullptr;  // kept, not read
    std::optional<std::vector<platform::PaymentProvider::Item>> xsollaStoreItems;  // none until loaded

    // Store purchases of world-only products that arrived outside a world; finished after the next
    // world load. Main thread.
    struct DeferredStorePurchase {
        std::string productId;
        std::string transactionId;
        platform::PhoneStore::Product product;
    };
    const std::vector<DeferredStorePurchase>& deferredStorePurchases() const { return deferred; }

    // The manager's object "IAPManager" under parent, inactive.
    static IAPManager* build(engine::GameObject& parent);

    void onEnable() override;
    void start() override;
    void onDisable() override;

private:
    void setUpStore();
    void requestCatalogue();
    void startProviderPurchase(const std::string& productId);
    void onFinishAnswer(StoreType type, const std::string& productId, const std::optional<std::string>& code,
                        const std::optional<platform::PhoneStore::Product>& storeProduct, int32_t attempt,
                        const WebanswerSmall& answer);
    // Whether a world is being played now (playedWorldId answers); its id in *worldId.
    static bool playingWorld(int32_t* worldId);
    void retryDeferred();
    void retrySavedOrders();
    static void saveOrder(const SavedOrder& order);
    static void forgetOrder(const std::string& orderId);
    static void writeSavedOrders(const std::vector<SavedOrder>& orders);
    void setLoadingScreen(bool shown);

    std::vector<DeferredStorePurchase> deferred;
    std::set<std::string> inFlight;  // codes whose completion is being sent
    bool setUpStarted = false;
    engine::Event<const std::string&, const std::string&>::Subscription sceneChanged;
};
