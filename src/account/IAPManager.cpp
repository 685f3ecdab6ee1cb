/*
 * Sells products through the phone's store or an external payment provider and has the main server
 * book each purchase. Both routes meet in tryFinishPurchase, which sends the purchase to the
 * server, and onFinishAnswer, which retries, confirms or keeps it for later. Purchases that need a
 * world wait in `deferred` or in a file on disk, and `inFlight` holds the codes now being sent, so
 * the same one is not started twice. The first half decides which products are on offer, from the
 * account record and the calendar. start() has to run before the store or the provider's catalogue
 * can be used.
 */
#include "account/IAPManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/AccountUi.h"
#include "account/GlobalMeManager.h"
#include "account/OberServerConfig.h"
#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "platform/Platform.h"

namespace {

// Counts the first send too: attempts 0, 1 and 2.
constexpr int32_t MAX_SENDS = 3;
constexpr int64_t DAY_MS = 86'400'000;

// Without a loaded record this gives an empty one, so callers need no null check: both end times
// are 0 and the lists are empty. Use the reference at once, since its contents change when the
// record is replaced.
const GlobalMeManager::GlobalMe& account() {
    static const GlobalMeManager::GlobalMe none{};
    if (G::S && G::S->globalMeManager && G::S->globalMeManager->globalMe)
        return *G::S->globalMeManager->globalMe;
    return none;
}

bool passActive() {
    return Utils::Now() < account().goldenPassUntil;
}
bool premiumActive() {
    return Utils::Now() < account().premiumUntil;
}
int64_t age() {
    return Utils::Now() - account().registeredAt;
}
bool bought(std::string_view id) {
    const auto& once = account().onlyBuyableOnce;
    return std::find(once.begin(), once.end(), id) != once.end();
}
bool saleRunning(std::string_view key) {
    const auto* timer = IAPManager::timedOfferTimers().tryGet(std::string(key));
    // A timer gives -1 outside its sale. 0 is still a running sale, in its last millisecond, so
    // the test must not be "greater than 0".
    return timer && (*timer)() != -1;
}

// The upgrade is for players who have the golden pass but not premium. As the pass must be
// running, goldenTimeLeft() is above 0 whenever this is true.
bool upgradeOffered() {
    return passActive() && !premiumActive();
}

}  // namespace

// Gives the new account record, or nothing with the reason in `error`. It does not look at whether
// the server accepted the purchase; onFinishAnswer checks that first and treats an unreadable body
// as a smaller problem.
std::optional<IAPManager::PurchaseAnswer> IAPManager::readPurchaseAnswer(const WebanswerSmall& answer,
                                                                         std::string& error) {
    if (!answer.text) {
        error = "no body";
        return std::nullopt;
    }
    auto doc = nlohmann::json::parse(*answer.text, nullptr, false);
    // Also catches text that is not JSON: parse runs without exceptions and returns a discarded
    // value, which is not an object.
    if (!doc.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    auto me = doc.find("globalMe");
    if (me == doc.end()) {
        error = "no globalMe";
        return std::nullopt;
    }
    auto record = GlobalMeManager::GlobalMe::fromJson(*me, &error);
    if (!record) return std::nullopt;
    PurchaseAnswer out{std::move(*record), false};
    auto chests = doc.find("flagChestsOpened");
    // Only presence counts, not content: an empty list sets the flag, while a missing key or null
    // does not.
    out.flagChestsOpened = chests != doc.end() && !chests->is_null();
    return out;
}

std::optional<std::string> IAPManager::readProviderToken(const WebanswerSmall& answer) {
    if (!answer.text) return std::nullopt;
    auto doc = nlohmann::json::parse(*answer.text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    auto t = doc.find("token");
    if (t == doc.end() || !t->is_string()) return std::nullopt;
    return t->get<std::string>();
}

const char* IAPManager::storeTypeName(StoreType type) {
    switch (type) {
        case StoreType::PLAYSTORE:
            return "PLAYSTORE";
        case StoreType::APPLESTORE:
            return "APPLESTORE";
        case StoreType::STEAM:
            return "STEAM";
        case StoreType::EDITOR:
            return "EDITOR";
        case StoreType::XSOLLA:
            return "XSOLLA";
    }
    return "UNKNOWN";
}

// ---- availability and offers

const MyHashMap<std::string, IAPManager::AvailabilityTest>& IAPManager::productAvailableRules() {
    // Built once, on first use. The tests themselves run at each lookup, so they follow the
    // current record and clock.
    static const MyHashMap<std::string, AvailabilityTest> rules = [] {
        MyHashMap<std::string, AvailabilityTest> r;
        r.insert("goldenpass", [] { return !passActive(); });
        r.insert("premium", [] { return !passActive(); });
        // The four upgrade products split the time left on the pass into ranges that neither
        // overlap nor leave a gap, so at most one is offered. With 10 days left it is number 3;
        // exactly 14 days also gives number 3, as each upper limit belongs to the lower range.
        // Change a limit in both neighbours together.
        r.insert("goldenpass_to_premium_upgrade_1",
                 [] { return upgradeOffered() && goldenTimeLeft() > 21 * DAY_MS; });
        r.insert("goldenpass_to_premium_upgrade_2", [] {
            const int64_t left = goldenTimeLeft();
            return upgradeOffered() && left > 14 * DAY_MS && left <= 21 * DAY_MS;
        });
        r.insert("goldenpass_to_premium_upgrade_3", [] {
            const int64_t left = goldenTimeLeft();
            return upgradeOffered() && left > 7 * DAY_MS && left <= 14 * DAY_MS;
        });
        r.insert("goldenpass_to_premium_upgrade_4",
                 [] { return upgradeOffered() && goldenTimeLeft() <= 7 * DAY_MS; });
        r.insert("early_offer_t2", [] { return age() > DAY_MS; });
        // From here to t5, either the named earlier purchase or enough account age opens the
        // offer. An account 4 days old sees t3 without having bought anything, but needs t3 bought
        // to see t4 before its fifth day is over. From t6 on, only the purchase counts.
        r.insert("early_offer_t3", [] { return bought("early_offer_t1") || age() > 3 * DAY_MS; });
        r.insert("early_offer_t4", [] { return bought("early_offer_t3") || age() > 5 * DAY_MS; });
        r.insert("early_offer_t5", [] { return bought("early_offer_t4") || age() > 7 * DAY_MS; });
        r.insert("early_offer_t6", [] { return bought("early_offer_t5"); });
        r.insert("early_offer_t7", [] { return bought("early_offer_t6"); });
        r.insert("early_offer_t8", [] { return bought("early_offer_t7"); });
        r.insert("early_offer_t9", [] { return bought("early_offer_t8"); });
        r.insert("timed_offer_halloween_t1", [] { return saleRunning("timed_offer_halloween"); });
        r.insert("timed_offer_halloween_t2", [] { return saleRunning("timed_offer_halloween"); });
        r.insert("timed_offer_christmas_t1", [] { return saleRunning("timed_offer_christmas"); });
        r.insert("timed_offer_christmas_t2", [] { return saleRunning("timed_offer_christmas"); });
        r.insert("timed_offer_easter_t1", [] { return saleRunning("timed_offer_easter"); });
        r.insert("timed_offer_newyear_t1", [] { return saleRunning("timed_offer_newyear"); });
        r.insert("timed_offer_cnnewyear_t1", [] { return saleRunning("timed_offer_cnnewyear"); });
        r.insert("timed_offer_stpatrick_t1", [] { return saleRunning("timed_offer_stpatrick"); });
        r.insert("timed_offer_valentine_t1", [] { return saleRunning("timed_offer_valentine"); });
        r.insert("timed_offer_usindependence_t1", [] { return saleRunning("timed_offer_usindependence"); });
        r.insert("timed_offer_blackfriday_t1", [] { return saleRunning("timed_offer_blackfriday"); });
        return r;
    }();
    return rules;
}

const MyHashMap<std::string, IAPManager::SaleTimer>& IAPManager::timedOfferTimers() {
    // The keys are product ids without their last part, the form saleKeyOf produces. A rule above
    // that names a key absent here would never offer its product, because saleRunning treats an
    // unknown key as no sale.
    static const MyHashMap<std::string, SaleTimer> timers = [] {
        MyHashMap<std::string, SaleTimer> t;
        t.insert("timed_offer_newyear", [] { return timeTillEvent(1, 1, 14); });
        t.insert("timed_offer_cnnewyear", [] { return timeTillEvent(1, 29, 14); });
        t.insert("timed_offer_valentine", [] { return timeTillEvent(2, 14, 14); });
        t.insert("timed_offer_stpatrick", [] { return timeTillEvent(3, 17, 14); });
        t.insert("timed_offer_easter", [] { return timeTillEvent(4, 20, 14); });
        t.insert("timed_offer_usindependence", [] { return timeTillEvent(7, 4, 14); });
        t.insert("timed_offer_halloween", [] { return timeTillEvent(10, 31, 14); });
        t.insert("timed_offer_blackfriday", [] { return timeTillEvent(11, 28, 14); });
        t.insert("timed_offer_christmas", [] { return timeTillEvent(12, 25, 24); });
        return t;
    }();
    return timers;
}

bool IAPManager::isProductOffered(const std::string& productId) {
    const auto* test = productAvailableRules().tryGet(productId);
    // A product without a rule is offered at all times; rules only restrict.
    return !test || (*test)();
}

std::string IAPManager::saleKeyOf(std::string_view productId) {
    // Cuts at the last underscore: "timed_offer_easter_t1" gives "timed_offer_easter". An id
    // without an underscore comes back whole.
    const auto cut = productId.rfind('_');
    return std::string(cut == std::string_view::npos ? productId : productId.substr(0, cut));
}

// Goes negative once the pass has ended, and strongly so without a record, so check passActive()
// before reading it as a remaining time.
int64_t IAPManager::goldenTimeLeft() {
    return account().goldenPassUntil - Utils::Now();
}

int64_t IAPManager::timeTillEvent(int32_t month, int32_t day, int32_t daysBefore) {
    // The plain device clock, not the clock corrected to the world server.
    const engine::Engine* eng = engine::Engine::current();
    if (!eng) return -1;
    return timeTillEventAt(month, day, daysBefore, eng->nowMs(), eng->app().timeZoneOffsetMinutes);
}

// Milliseconds until the sale ends, or -1 when it is not running. Both ends of the window belong
// to the sale. Taking the clock as a parameter keeps the calculation free of the engine.
int64_t IAPManager::timeTillEventAt(int32_t month, int32_t day, int32_t daysBefore, int64_t deviceNowMs,
                                    int32_t timeZoneOffsetMinutes) {
    using namespace std::chrono;
    const auto localNow =
        sys_time<milliseconds>(milliseconds(deviceNowMs + int64_t{timeZoneOffsetMinutes} * 60'000));
    // The time zone offset serves only to pick the calendar year; the window below is compared
    // with the unshifted clock.
    const year localYear = year_month_day(floor<days>(localNow)).year();
    const year_month_day date{localYear, std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return -1;
    // The sale ends at 23:59:59 on the day after the event, and the start is counted back from
    // that end, not from the event. For 10/31 with 14 days, it runs from 18 October 23:59:59 to 1
    // November 23:59:59.
    const int64_t end = duration_cast<milliseconds>(sys_days(date).time_since_epoch()).count() + DAY_MS +
                        (23 * 3600 + 59 * 60 + 59) * 1000LL;
    const int64_t start = end - int64_t{daysBefore} * DAY_MS;
    if (start <= deviceNowMs && deviceNowMs <= end) return end - deviceNowMs;
    return -1;
}

// ---- purchases

bool IAPManager::externalAvailable() const {
    return xsollaStoreItems.has_value() && OberServerConfig::current &&
           OberServerConfig::current->xsollaactive;
}

std::optional<IAPManager::MyProduct> IAPManager::getProductByID(const std::string& productId) const {
    // Once the store is ready it is the only source: a product it does not know gives nothing,
    // even if the provider's catalogue has it. The catalogue serves while there is no store.
    if (storeController) {
        auto p = storeController->product(productId);
        if (!p) return std::nullopt;
        return MyProduct{productId, p->localizedTitle, p->localizedDescription, p->localizedPriceString,
                         p->localizedPrice};
    }
    if (!xsollaStoreItems) return std::nullopt;
    for (const auto& item : *xsollaStoreItems)
        if (item.sku == productId)
            return MyProduct{productId, item.name, item.description, item.priceAmountText, item.priceAmount};
    return std::nullopt;
}

void IAPManager::startPurchasingProcess(const std::string& productId) {
    if (G::S && G::S->reportingSetup)
        G::S->reportingSetup->logEvent("purchase_start", {{"product_id", productId}});
    const bool forceExternal = SettingsManager::readGlobalDiskSettingAs<bool>("forceExternalPayment");
    // The setting that forces external payment counts only when the provider can be used;
    // otherwise the store is taken. Without a ready store the purchase goes to the provider
    // whatever the setting says.
    if (storeController && !(forceExternal && externalAvailable())) {
        storeController->initiatePurchase(productId);
        return;
    }
    startProviderPurchase(productId);
}

void IAPManager::startProviderPurchase(const std::string& productId) {
    setLoadingScreen(true);
    requestWithCallbackOnMe(true, "getXSollaToken", [this, productId](const WebanswerSmall& answer) {
        // Hidden before the answer is checked, so no way out of this handler leaves the screen up.
        // tryFinishPurchase shows it again once there is an order.
        setLoadingScreen(false);
        if (!answer.asExpected()) return;
        const std::optional<std::string> token = readProviderToken(answer);
        if (!token) {
            // The token itself is never written anywhere; only that it was missing.
            MyTaskManager::reportException(std::runtime_error("getXSollaToken: answer without a token"));
            AccountUi::warning("purchase-failed-client-error");
            return;
        }
        auto& provider = *platform::Platform::current().paymentProvider;
        provider.setToken(*token);
        // The provider may answer after this component is gone; the token tells the callback so
        // before it touches `this`.
        auto alive = lifeToken();
        provider.purchase(
            productId, [this, alive, productId](std::optional<int64_t> orderId, const std::string&) {
                if (!alive.alive()) return;
                if (!orderId) {
                    AccountUi::warning("purchase-failed-client-error");
                    return;
                }
                // The order id, as decimal text, plays the part a store's transaction id has on
                // the other route: it identifies the purchase in `inFlight`, on disk and towards
                // the server.
                tryFinishPurchase(StoreType::XSOLLA, productId, std::to_string(*orderId), std::nullopt, 0);
            });
    });
}

platform::PhoneStore::PurchaseAnswer IAPManager::ProcessPurchase(const platform::PhoneStore::Product& product,
                                                                 const std::string& transactionId) {
    tryFinishPurchase(StoreType::PLAYSTORE, product.id, transactionId, product, 0);
    // The store must not close the purchase yet. It is confirmed in onFinishAnswer, after the
    // server has accepted it; until then the store keeps it.
    return platform::PhoneStore::PurchaseAnswer::PENDING;
}

void IAPManager::onPurchaseFailed(const std::string&, const std::string&) {
    AccountUi::warning("purchase-failed-client-error");
}

bool IAPManager::playingWorld(int32_t* worldId) {
    // `worldId` is written only when a world is being played, so a caller's starting value
    // survives a false result. An unset playedWorldId counts as no world.
    const std::optional<int32_t> id = playedWorldId ? playedWorldId() : std::nullopt;
    if (!id) return false;
    if (worldId) *worldId = *id;
    return true;
}

// Sends one purchase to the server. Outside callers pass attempt 0; onFinishAnswer calls again
// with 1 and 2 after failures. The world is looked up anew each time, because the player may have
// left it between two sends.
void IAPManager::tryFinishPurchase(StoreType type, const std::string& productId,
                                   const std::optional<std::string>& code,
                                   const std::optional<platform::PhoneStore::Product>& storeProduct,
                                   int32_t attempt) {
    // Sent as Item4 when no world is being played, which is allowed for products without
    // world-specific items.
    int32_t worldId = -1;
    if (!playingWorld(&worldId)) {
        const OberServerConfig::MyBuyableProduct* entry = nullptr;
        if (OberServerConfig::current) {
            auto it = OberServerConfig::current->paymentItems.find(productId);
            if (it != OberServerConfig::current->paymentItems.end()) entry = &it->second;
        }
        if (entry && entry->containsWorldSpecificItems()) {
            MyTaskManager::reportException(
                std::runtime_error(std::string("FATAL: Could not finish purchase: ") + storeTypeName(type) +
                                   " " + productId + " " + code.value_or("")));
            // Not lost: finished after the next world load (the store keeps it pending meanwhile).
            if (type == StoreType::XSOLLA && code) {
                saveOrder({productId, *code});
            } else if (storeProduct && code) {
                const bool known = std::any_of(deferred.begin(), deferred.end(),
                                               [&](const auto& d) { return d.transactionId == *code; });
                // The store can deliver a pending purchase again while it waits here; the check on
                // the transaction id keeps one entry for each.
                if (!known) deferred.push_back({productId, *code, *storeProduct});
            }
            if (code) inFlight.erase(*code);
            // Only an earlier attempt of this purchase has shown the screen; attempt 0 has not
            // reached that step yet.
            if (attempt > 0) setLoadingScreen(false);
            return;
        }
    }
    // Only the first attempt registers the code. Retries find their own code already there and
    // would be taken for duplicates if they were checked.
    if (attempt == 0 && code) {
        // A completion of the same purchase already on its way: the store or the disk delivered it
        // twice. The answer of the first one settles it.
        if (!inFlight.insert(*code).second) return;
    }

    setLoadingScreen(true);
    if (G::S && G::S->reportingSetup)
        G::S->reportingSetup->logEvent("purchase_finish_attempt", {{"attempt", int64_t{attempt}}});

    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["Item1"] = productId;
    if (code) body["Item2"] = *code;
    body["Item3"] = static_cast<int32_t>(type);
    body["Item4"] = worldId;
    requestWithCallbackOnMe(
        true, "purchaseProduct",
        [this, type, productId, code, storeProduct, attempt](const WebanswerSmall& answer) {
            onFinishAnswer(type, productId, code, storeProduct, attempt, answer);
        },
        body.dump());
}

// Settles one send. A refused or failed answer leads to another send or to keeping the purchase;
// an accepted one is confirmed and announced before the account record is updated.
void IAPManager::onFinishAnswer(StoreType type, const std::string& productId,
                                const std::optional<std::string>& code,
                                const std::optional<platform::PhoneStore::Product>& storeProduct,
                                int32_t attempt, const WebanswerSmall& answer) {
    std::optional<PurchaseAnswer> accepted;
    if (answer.asExpected()) {
        std::string error;
        accepted = readPurchaseAnswer(answer, error);
        // Accepted by the server but unreadable: the purchase is done there, so it is confirmed all
        // the same; only the account record is refetched instead of taken from the answer.
        if (!accepted) MyTaskManager::reportException(std::runtime_error("purchaseProduct: " + error));
    }
    if (!answer.asExpected()) {
        // The next send starts at once, and the code stays in `inFlight` across it. With a limit
        // of 3, attempts 0 and 1 lead to another send and a failed attempt 2 gives up.
        if (attempt + 1 < MAX_SENDS) {
            tryFinishPurchase(type, productId, code, storeProduct, attempt + 1);
            return;
        }
        // Released so that a later delivery by the store, or the order kept on disk, can start
        // again from attempt 0.
        if (code) inFlight.erase(*code);
        MyTaskManager::reportException(std::runtime_error("PURCHASE FAILED SERVER! Product: [" + productId +
                                                          "] TID: [" + code.value_or("") + "]"));
        // A store purchase stays pending in the store; a provider order is kept for the next login.
        if (type == StoreType::XSOLLA && code) saveOrder({productId, *code});
        AccountUi::warning("purchase-failed-server-error");
        setLoadingScreen(false);
        return;
    }

    if (code) inFlight.erase(*code);
    if ((type == StoreType::PLAYSTORE || type == StoreType::APPLESTORE || type == StoreType::EDITOR) &&
        code) {
        // The store may not have reported itself ready yet, so the platform's own store object
        // stands in for a missing controller.
        auto* store = storeController ? storeController : platform::Platform::current().phoneStore.get();
        store->confirmPendingPurchase(*code);
    }
    // Removed only after the server has accepted the order; until then the file is what brings it
    // back at a later login.
    if (type == StoreType::XSOLLA && code) forgetOrder(*code);
    AccountUi::purchaseSound();
    AccountUi::success("purchase-successful-success");
    // Runs before the account record is replaced, so subscribers to this event still see the old
    // one. Those who need new balances should listen to onGlobalMeChange.
    triggerOnPurchaseEvent();
    setLoadingScreen(false);
    if (!G::S || !G::S->globalMeManager) return;
    if (!accepted) {
        G::S->globalMeManager->refetchGlobalMe();
        return;
    }
    const bool chests = accepted->flagChestsOpened;
    G::S->globalMeManager->setGlobalMe(std::move(accepted->globalMe));
    if (chests && showOpenedFlagChests && answer.text) showOpenedFlagChests(*answer.text);
}

void IAPManager::triggerOnPurchaseEvent() {
    onPurchaseComplete.invoke();
}

// ---- set-up

void IAPManager::start() {
    // Later calls do nothing, even if the services failed to start the first time.
    if (setUpStarted) return;
    setUpStarted = true;
    auto alive = lifeToken();
    platform::Platform::current().phoneStore->initializeServices("production", [this, alive](bool ok) {
        if (!alive.alive()) return;
        if (!ok) {
            MyTaskManager::reportException(std::runtime_error("purchases: the app services did not start"));
            return;
        }
        instantCallbackOnMe([this] { setUpStore(); });
        requestCatalogue();
    });
}

void IAPManager::setUpStore() {
    std::vector<std::string> ids;
    // The product list is read at this moment, so the server configuration has to be loaded by
    // now; without it the store is started with no products.
    if (OberServerConfig::current)
        for (const auto& [id, product] : OberServerConfig::current->paymentItems) ids.push_back(id);
    auto alive = lifeToken();
    platform::PhoneStore::Listener listener;
    listener.initialized = [this, alive] {
        if (alive.alive()) onStoreInitialized();
    };
    listener.initializeFailed = [this, alive](const std::string& reason) {
        if (alive.alive()) onStoreInitializeFailed(reason);
    };
    listener.processPurchase = [this, alive](const platform::PhoneStore::Product& p, const std::string& tid) {
        // With the component gone nobody can send the purchase to the server, so it is left
        // pending and not confirmed.
        if (!alive.alive()) return platform::PhoneStore::PurchaseAnswer::PENDING;
        return ProcessPurchase(p, tid);
    };
    listener.purchaseFailed = [this, alive](const std::string& id, const std::string& reason) {
        if (alive.alive()) onPurchaseFailed(id, reason);
    };
    platform::Platform::current().phoneStore->initialize(ids, std::move(listener));
}

void IAPManager::onStoreInitialized() {
    // Setting this pointer is what switches purchases and product details from the provider to the
    // store.
    storeController = platform::Platform::current().phoneStore.get();
    extensionProvider = storeController;
}

// Nothing to undo: storeController stays null, so purchases keep going to the provider.
void IAPManager::onStoreInitializeFailed(const std::string&) {}

void IAPManager::requestCatalogue() {
    auto alive = lifeToken();
    platform::Platform::current().paymentProvider->getCatalog(
        50, 0, {"long_description"},
        [this, alive](std::optional<std::vector<platform::PaymentProvider::Item>> items, const std::string&) {
            // On failure the old value stays. If no catalogue was ever received,
            // externalAvailable() remains false.
            if (alive.alive() && items) xsollaStoreItems = std::move(items);
        });
}

void IAPManager::onEnable() {
    // Each activation follows a login: provider orders the server has not accepted yet go again.
    retrySavedOrders();
    sceneChanged = engine().activeSceneChanged.subscribe([this](const std::string&, const std::string& next) {
        // The in-game registry wakes with the scene; the retry runs in the next frame, once it has.
        if (next == "InGameScene") instantCallbackOnMe([this] { retryDeferred(); });
    });
}

void IAPManager::onDisable() {
    // Ends the scene subscription made in onEnable, so each activation has just one and a scene
    // change does not start the retry twice.
    sceneChanged.reset();
}

void IAPManager::retryDeferred() {
    if (!playingWorld(nullptr)) return;
    // Emptied before the loop because tryFinishPurchase may put an entry back into `deferred`.
    // Looping over the member itself would then break the iteration.
    auto due = std::move(deferred);
    deferred.clear();
    for (const auto& d : due)
        tryFinishPurchase(StoreType::PLAYSTORE, d.productId, d.transactionId, d.product, 0);
    retrySavedOrders();
}

// Works on a copy of the file's contents, so orders may be saved or forgotten while the loop runs.
// Orders already being sent are passed over.
void IAPManager::retrySavedOrders() {
    for (const auto& order : readSavedOrders())
        if (!inFlight.count(order.orderId))
            tryFinishPurchase(StoreType::XSOLLA, order.productId, order.orderId, std::nullopt, 0);
}

// ---- kept provider orders: {"orders": [{"productId": text, "orderId": decimal text}, ...]}

std::string IAPManager::savedOrdersPath() {
    return DiskUtils::getHomeDir() + "pendingProviderOrders";
}

std::vector<IAPManager::SavedOrder> IAPManager::readSavedOrders() {
    std::vector<SavedOrder> out;
    auto doc = DiskUtils::readFileAsJson(savedOrdersPath());
    // No readable document means no kept orders and is not reported; a document without an
    // "orders" list is.
    if (!doc) return out;
    auto orders = doc->find("orders");
    if (orders == doc->end() || !orders->is_array()) {
        MyTaskManager::reportException(std::runtime_error("DISK FILE CORRUPTED " + savedOrdersPath()));
        return out;
    }
    for (const auto& o : *orders) {
        // A malformed entry is skipped without losing the others. It disappears from the file at
        // the next write, since that stores only what was read here.
        if (!o.is_object()) continue;
        auto p = o.find("productId"), id = o.find("orderId");
        if (p == o.end() || id == o.end() || !p->is_string() || !id->is_string()) continue;
        out.push_back({p->get<std::string>(), id->get<std::string>()});
    }
    return out;
}

void IAPManager::writeSavedOrders(const std::vector<SavedOrder>& orders) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& o : orders) list.push_back({{"productId", o.productId}, {"orderId", o.orderId}});
    // A failed write is reported, not thrown, so the purchase handling that called this carries
    // on.
    try {
        DiskUtils::writeFileWhole(savedOrdersPath(), nlohmann::json{{"orders", list}}.dump(2));
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
}

void IAPManager::saveOrder(const SavedOrder& order) {
    auto orders = readSavedOrders();
    // An order can fail at several logins; the check keeps it in the file once.
    if (std::find(orders.begin(), orders.end(), order) != orders.end()) return;
    orders.push_back(order);
    writeSavedOrders(orders);
}

void IAPManager::forgetOrder(const std::string& orderId) {
    auto orders = readSavedOrders();
    const auto before = orders.size();
    std::erase_if(orders, [&](const SavedOrder& o) { return o.orderId == orderId; });
    // Skips the write when the order was never kept, the usual case for a purchase accepted within
    // its first sends.
    if (orders.size() != before) writeSavedOrders(orders);
}

// Sets the state directly, without counting callers: the last call decides. Does nothing while the
// screen does not exist.
void IAPManager::setLoadingScreen(bool shown) {
    if (G::S && G::S->networkManager && G::S->networkManager->longOperationLoadingScreen)
        G::S->networkManager->longOperationLoadingScreen->setActive(shown);
}

IAPManager* IAPManager::build(engine::GameObject& parent) {
    engine::GameObject* obj = parent.engine().createObject("IAPManager", &parent);
    // Switched off before the component is added, so onEnable, which sends kept orders, waits
    // until the object is activated after a login.
    obj->setActive(false);
    return obj->addComponent<IAPManager>();
}
