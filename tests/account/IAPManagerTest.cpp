/*
 * Tests the shop from its start to a credited purchase, and the rules for which products are
 * offered. IAPTest runs the manager against store doubles and the local main server: a store or
 * provider delivers a purchase, the server's purchase route credits it, and only then is the store
 * purchase confirmed or the saved order removed. After repeated server failures the purchase stays
 * pending or on disk for a later try. OfferTest checks the offer rules on an account record set by
 * hand, without servers, and the sale timer is tested as a plain calculation.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "AccountFixture.h"
#include "account/GlobalMeManager.h"
#include "account/IAPManager.h"
#include "account/OberServerConfig.h"
#include "account/G.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "engine/Engine.h"
#include "guidance/IG.h"
#include "platform/DesktopPhoneStore.h"
#include "platform/FakeAnalytics.h"
#include "platform/FakePaymentProvider.h"
#include "platform/FakePhoneStore.h"
#include "testserver/LocalServers.h"
#include "testserver/ShopRoutes.h"
#include "world/loading/GameStateLoader.h"
#include "world/rules/ConfigManager.h"

namespace {

constexpr int64_t DAY = 86'400'000;

// Utc ms of a calendar moment.
int64_t utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
    using namespace std::chrono;
    // The day gives midnight UTC and the time of day is added in milliseconds: utc(1970, 1, 2, 1)
    // is 86'400'000 + 3'600'000 = 90'000'000.
    return duration_cast<milliseconds>(sys_days(year{y} / month{m} / day{d}).time_since_epoch()).count() +
           (int64_t{h} * 60 + min) * 60'000;
}

// Adds the shop routes, a shop configuration and a logged-in buyer to AccountFixture. The manager
// itself is not started here, so a test can first change what the stores will answer and then call
// startShop.
class IAPTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        // The process id keeps runs at the same time apart, and the folder is emptied first, so no
        // saved order of an earlier run is found.
        home = std::filesystem::temp_directory_path() / ("iap-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        // The data path is moved to the temporary folder before DiskUtils::init runs; keep this
        // order.
        eng->app().persistentDataPath = home.string();
        DiskUtils::init();
        // The shop routes work on the account routes, so the base set-up must have created those.
        shop = std::make_unique<testserver::ShopRoutes>(*accounts);
        for (auto p : testserver::ShopRoutes::defaultProducts()) shop->addProduct(p);
        shop->install(servers->mainServer());
        nlohmann::json doc = {{"minimalFrontendVersionGoogle", "1.0.0"},
                              {"xsollaactive", true},
                              {"paymentItems", testserver::ShopRoutes::paymentItems(
                                                   testserver::ShopRoutes::defaultProducts())}};
        // This is static and outlives the test, which is why TearDown resets it.
        ConfigManager::oberServerConfig =
            std::make_shared<OberServerConfig>(*OberServerConfig::fromJson(doc.dump()));
        player = accounts->addAccount("buyer");
        net->setMainServerAuth(tokenFor(player));
        // The phone store double sells just these two products, while the configuration lists the
        // whole default catalogue.
        store().addProduct({"gems_small", "Gems", "A few gems", "0,99 €", 0.99});
        store().addProduct({"starter_chest_pack", "Chests", "Chests", "1,99 €", 1.99});
        completions = IAPManager::onPurchaseComplete.subscribe([this] { ++completed; });
    }
    void TearDown() override {
        // The subscription's handler captures this fixture, so it is dropped before anything is
        // taken down.
        completions.reset();
        // The loaded state is static too: a world left here would make the next test look as if it
        // had one.
        GameStateLoader::currState.reset();
        ConfigManager::oberServerConfig.reset();
        AccountFixture::TearDown();
        std::filesystem::remove_all(home);
    }

    platform::FakePhoneStore& store() { return doubles->doubles().phoneStore; }
    platform::FakePaymentProvider& provider() { return doubles->doubles().paymentProvider; }

    // Builds the manager, makes it known through g and then activates it. Tests check the
    // available channels right after this returns, so the two steps are what lets the stores
    // finish starting. Set the results of the store doubles before calling it.
    IAPManager* startShop() {
        auto* iap = IAPManager::build(g->gameObject());
        g->iapManager = iap;
        iap->gameObject().setActive(true);
        eng->step(0);
        eng->step(0);
        return iap;
    }

    std::vector<int64_t> finishAttempts() const {
        std::vector<int64_t> out;
        // Picks the first parameter of each matching event, which is the attempt number counted
        // from 0. Both at and std::get throw if an event lacks it or holds another type, so a
        // changed event fails the test.
        for (const auto& e : doubles->doubles().analytics.events())
            if (e.name == "purchase_finish_attempt")
                out.push_back(std::get<int64_t>(e.parameters.at(0).value));
        return out;
    }

    // Sets up both things that count as playing: a loaded state with the world's id and the
    // in-game scene with its IG object. The state is set first, so it is there when the scene
    // starts.
    void enterWorld(int32_t worldId) {
        auto state = std::make_shared<GameStateLoader::State>();
        state->id = worldId;
        GameStateLoader::currState = state;
        eng->registerScene("InGameScene",
                           [](engine::Engine& e) { e.createObject("IG")->addComponent<IG>(); });
        eng->loadScene("InGameScene");
        eng->step(0);
        eng->step(0);
    }

    std::filesystem::path home;
    std::unique_ptr<testserver::ShopRoutes> shop;
    int64_t player = 0;
    int completed = 0;
    engine::Event<>::Subscription completions;
};

TEST_F(IAPTest, StoreCompletionRetriedAfterTwoServerFailures) {
    auto* iap = startShop();
    ASSERT_TRUE(iap->nativeAvailable());
    // Only the first two requests get the error; the third reaches the real route.
    servers->mainServer().script("purchaseProduct", testserver::RouteScript::answer(500, "busy").count(2));

    iap->startPurchasingProcess("gems_small");
    ASSERT_TRUE(pumpUntil([&] { return completed > 0; }));
    ASSERT_TRUE(waitForAnswersHandled());

    EXPECT_EQ(completed, 1);
    EXPECT_EQ(servers->mainServer().requestCount("purchaseProduct"), 3u);
    // Attempts are numbered from 0, so two failures and the success give 0, 1, 2.
    EXPECT_EQ(finishAttempts(), (std::vector<int64_t>{0, 1, 2}));
    ASSERT_EQ(store().confirmed().size(), 1u);
    EXPECT_TRUE(store().pending().empty());
    const auto body = nlohmann::json::parse(servers->mainServer().requests("purchaseProduct").back().body);
    // Item1 is the product and Item2 the store's transaction. Item3 is 0 here and 4 for a provider
    // order in the test further down. Item4 is the world's id, or -1 outside a world.
    EXPECT_EQ(body, (nlohmann::json{{"Item1", "gems_small"}, {"Item2", "T1"}, {"Item3", 0}, {"Item4", -1}}));
    // The test never fetches the record itself, so 500 diamonds here show that the manager did so
    // after the credit.
    ASSERT_TRUE(globalMe->globalMe);
    EXPECT_EQ(globalMe->globalMe->diamonds, 500);
}

// The default run: the local main server's configuration lists the local catalogue, the desktop store
// serves it, and a purchase goes from the store's recorded purchase to the server's purchase route.
TEST_F(IAPTest, DesktopStoreSellsTheLocalCatalogueThroughThePurchaseRoute) {
    ConfigManager::oberServerConfig = std::make_shared<OberServerConfig>(
        *OberServerConfig::fromJson(testserver::LocalServers::defaultConfigDocument()));
    std::vector<platform::PhoneStore::Product> catalogue;
    for (const auto& p : testserver::ShopRoutes::defaultProducts())
        catalogue.push_back({p.id, p.id, "", p.priceText, p.price});
    // Ownership of the raw pointer passes to doubles->phoneStore two lines below.
    auto* desktop = new platform::DesktopPhoneStore(catalogue, home / "logs");
    // The fake is kept alive aside rather than destroyed, because it has to be put back before the
    // fixture is taken down.
    std::unique_ptr<platform::PhoneStore> fake = std::exchange(doubles->phoneStore, nullptr);
    doubles->phoneStore.reset(desktop);

    auto* iap = startShop();
    EXPECT_TRUE(iap->isAvailable()) << "the shop may open";
    for (const auto& p : testserver::ShopRoutes::defaultProducts()) {
        SCOPED_TRACE(p.id);
        const auto product = iap->getProductByID(p.id);
        ASSERT_TRUE(product) << "every product of the configuration is in the store";
        EXPECT_EQ(product->priceString, p.priceText);
    }
    iap->startPurchasingProcess("gems_t1");
    // The outcome goes into flags instead of assertions, as a failed ASSERT would leave the test
    // before the fake is back. If no purchase completes, the second wait is skipped.
    const bool done = pumpUntil([&] { return completed > 0; });
    const bool handled = done && waitForAnswersHandled();
    doubles->phoneStore = std::move(fake);  // before any failure, so the fixture's teardown finds its double
    ASSERT_TRUE(done && handled);

    ASSERT_EQ(servers->mainServer().requests("purchaseProduct").size(), 1u);
    const auto body = nlohmann::json::parse(servers->mainServer().requests("purchaseProduct").back().body);
    EXPECT_EQ(body,
              (nlohmann::json{{"Item1", "gems_t1"}, {"Item2", "desktop-1"}, {"Item3", 0}, {"Item4", -1}}));
    ASSERT_EQ(shop->purchases().size(), 1u);
    EXPECT_TRUE(shop->purchases()[0].credited);
    ASSERT_TRUE(globalMe->globalMe);
    EXPECT_EQ(globalMe->globalMe->diamonds, 500);
}

TEST_F(IAPTest, ThreeServerFailuresLeaveTheStorePurchasePending) {
    auto* iap = startShop();
    // Covers the three attempts of one run. A fourth would reach the real route and complete the
    // purchase, so completed == 0 also shows that the manager stops after three.
    servers->mainServer().script("purchaseProduct", testserver::RouteScript::answer(500, "down").count(3));
    iap->startPurchasingProcess("gems_small");
    ASSERT_TRUE(pumpUntil(
        [&] { return reportsContaining("PURCHASE FAILED SERVER! Product: [gems_small] TID: [T1]") > 0; }));
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(store().confirmed().empty());
    // The purchase is confirmed only after the server has accepted it, so the store still holds it
    // and can deliver it again.
    EXPECT_EQ(store().pending().size(), 1u);
}

TEST_F(IAPTest, WorldOnlyProductOutsideAWorldWaitsForTheNextWorldLoad) {
    // Bought in the world list: the store delivers it, nothing can be credited there.
    auto* iap = startShop();
    iap->startPurchasingProcess("starter_chest_pack");
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("purchaseProduct"), 0u);
    EXPECT_EQ(reportsContaining("FATAL: Could not finish purchase: PLAYSTORE starter_chest_pack T1"), 1u);
    // The purchase is kept in memory as deferred, to be tried again once a world is loaded.
    EXPECT_EQ(iap->deferredStorePurchases().size(), 1u);

    // A state left over without the in-game scene does not count as playing.
    auto stale = std::make_shared<GameStateLoader::State>();
    stale->id = 7;
    GameStateLoader::currState = stale;
    // Tries the same transaction by hand, with a state for world 7 but no in-game scene. It is
    // deferred again without a request, and the list still holds one entry, not two.
    iap->tryFinishPurchase(IAPManager::StoreType::PLAYSTORE, "starter_chest_pack", "T1",
                           store().product("starter_chest_pack"), 0);
    settle();  // shows nothing is sent: a request sent now would reach the server within this
    EXPECT_EQ(servers->mainServer().requestCount("purchaseProduct"), 0u);
    EXPECT_EQ(iap->deferredStorePurchases().size(), 1u);

    // The scene is now there as well, and the deferred purchase is sent without another call from
    // the test.
    enterWorld(7);
    ASSERT_TRUE(pumpUntil([&] { return completed > 0; }));
    ASSERT_TRUE(waitForAnswersHandled());
    EXPECT_EQ(completed, 1);
    ASSERT_EQ(servers->mainServer().requestCount("purchaseProduct"), 1u);
    const auto body = nlohmann::json::parse(servers->mainServer().requests("purchaseProduct").at(0).body);
    // The id of the world just entered, which tells the server where to credit the product.
    EXPECT_EQ(body["Item4"], 7);
    EXPECT_EQ(store().confirmed(), (std::vector<std::string>{"T1"}));
    EXPECT_TRUE(iap->deferredStorePurchases().empty());
}

TEST_F(IAPTest, PendingPurchaseOfAnEarlierRunIsCompletedOnceAtStoreStart) {
    // Has to be in the store before the manager starts, since the start is what delivers it; the
    // test never begins a purchase itself.
    store().addPendingPurchase("gems_small");
    startShop();
    ASSERT_TRUE(pumpUntil([&] { return completed > 0; }));
    ASSERT_TRUE(waitForAnswersHandled());
    EXPECT_EQ(servers->mainServer().requestCount("purchaseProduct"), 1u);
    EXPECT_EQ(store().confirmed().size(), 1u);
}

TEST_F(IAPTest, ProviderOrderKeptOnDiskAfterThreeFailuresAndFinishedAfterTheNextLogin) {
    // With the phone store failing to start, the provider is the only channel left, and product
    // prices come from its catalogue.
    store().setInitializeResult(false);
    provider().setCatalogue(
        std::vector<platform::PaymentProvider::Item>{{"gems_small", "Gems", "Few", "0.99 USD", 0.99}});
    auto* iap = startShop();
    ASSERT_FALSE(iap->nativeAvailable());
    ASSERT_TRUE(iap->externalAvailable());
    EXPECT_EQ(iap->getProductByID("gems_small")->priceString, "0.99 USD");

    // Used up by the three attempts of the first run, so the attempt after the next activation
    // reaches the real route.
    servers->mainServer().script("purchaseProduct", testserver::RouteScript::answer(500, "down").count(3));
    iap->startPurchasingProcess("gems_small");
    ASSERT_TRUE(pumpUntil([&] { return reportsContaining("PURCHASE FAILED SERVER!") > 0; }));
    ASSERT_EQ(provider().purchases().size(), 1u);
    EXPECT_FALSE(provider().purchases()[0].second.empty()) << "the checkout runs with the server's token";
    // The phone store knows nothing of a provider order, so product and order id are saved on
    // disk; otherwise a paid order would be lost with the run.
    EXPECT_EQ(IAPManager::readSavedOrders(), (std::vector<IAPManager::SavedOrder>{{"gems_small", "1001"}}));
    EXPECT_TRUE(store().confirmed().empty());

    // The next login activates the manager again.
    iap->gameObject().setActive(false);
    iap->gameObject().setActive(true);
    ASSERT_TRUE(pumpUntil([&] { return completed > 0; }));
    ASSERT_TRUE(waitForAnswersHandled());
    EXPECT_TRUE(IAPManager::readSavedOrders().empty());
    EXPECT_TRUE(store().confirmed().empty()) << "a provider order is never confirmed to the phone store";
    const auto body = nlohmann::json::parse(servers->mainServer().requests("purchaseProduct").back().body);
    EXPECT_EQ(body["Item2"], "1001");
    // The number for the provider channel, where phone store purchases send 0.
    EXPECT_EQ(body["Item3"], 4);
}

TEST_F(IAPTest, ChannelChoice) {
    // Provider forced but not available: the store sells.
    SettingsManager::writeGlobalDiskSetting("forceExternalPayment", true);
    auto* iap = startShop();
    ASSERT_FALSE(iap->externalAvailable());
    iap->startPurchasingProcess("gems_small");
    EXPECT_EQ(store().purchasesStarted(), (std::vector<std::string>{"gems_small"}));
    EXPECT_EQ(servers->mainServer().requestCount("getXSollaToken"), 0u);
}

TEST_F(IAPTest, WithoutAnyChannelThePurchaseStillAsksForAProviderToken) {
    // Without the app services neither channel starts. The purchase then takes the provider path:
    // first a token from the main server, then the provider's checkout.
    store().setServicesResult(false);
    auto* iap = startShop();
    EXPECT_FALSE(iap->isAvailable());
    iap->startPurchasingProcess("gems_small");
    ASSERT_TRUE(servers->mainServer().waitForRequests("getXSollaToken", 1, std::chrono::seconds(5)));
    ASSERT_TRUE(pumpUntil([&] { return provider().purchases().size() == 1; }));
    EXPECT_EQ(reportsContaining("the app services did not start"), 1u);
}

// ---- offers

class OfferTest : public ::testing::Test {
protected:
    // Builds only what the offer rules read: an engine for the clock, and G with the account
    // manager. Here accounts is that manager, not the server routes of the same name in IAPTest.
    // The record is put in directly, so a test just changes its fields.
    void SetUp() override {
        eng = std::make_unique<engine::Engine>();
        auto* root = eng->createObject("KeepAlive_G");
        g = root->addComponent<G>();
        accounts = root->addComponent<GlobalMeManager>();
        g->globalMeManager = accounts;
        eng->step(0);
        accounts->globalMe = GlobalMeManager::GlobalMe{};
        accounts->globalMe->campaignProgress = {0};
    }
    int64_t now() const { return eng->nowMs(); }
    std::unique_ptr<engine::Engine> eng;
    G* g = nullptr;
    GlobalMeManager* accounts = nullptr;
};

TEST_F(OfferTest, PassUpgradesByTimeLeft) {
    struct Case {
        int64_t left;
        bool premium;
        const char* offered;  // the one upgrade offered, or null
    };
    // Each bound belongs to the later upgrade: exactly 21 days left is already upgrade 2, and one
    // millisecond more is still upgrade 1. The same holds at 14 and 7 days. With no time left, or
    // with premium running, there is no upgrade.
    const Case cases[] = {
        {21 * DAY + 1, false, "goldenpass_to_premium_upgrade_1"},
        {21 * DAY, false, "goldenpass_to_premium_upgrade_2"},
        {14 * DAY + 1, false, "goldenpass_to_premium_upgrade_2"},
        {14 * DAY, false, "goldenpass_to_premium_upgrade_3"},
        {7 * DAY + 1, false, "goldenpass_to_premium_upgrade_3"},
        {7 * DAY, false, "goldenpass_to_premium_upgrade_4"},
        {1, false, "goldenpass_to_premium_upgrade_4"},
        {0, false, nullptr},
        {10 * DAY, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + (c.premium ? " premium" : ""));
        accounts->globalMe->goldenPassUntil = now() + c.left;
        accounts->globalMe->premiumUntil = c.premium ? now() + DAY : 0;
        for (int i = 1; i <= 4; ++i) {
            const std::string id = "goldenpass_to_premium_upgrade_" + std::to_string(i);
            // The null check comes first, because comparing a string with a null pointer is not
            // allowed.
            EXPECT_EQ(IAPManager::isProductOffered(id), c.offered && id == c.offered) << id;
        }
        // The pass itself is on offer only once it has run out, so it never appears beside its
        // upgrades.
        EXPECT_EQ(IAPManager::isProductOffered("goldenpass"), c.left <= 0);
    }
}

TEST_F(OfferTest, EarlyOffersByAgeAndPurchases) {
    struct Case {
        int64_t age;
        std::vector<std::string> bought;
        const char* id;
        bool offered;
    };
    // Exactly one day is too early for the second offer and one millisecond more is enough. Age
    // alone does not open the later ones: after 400 days without a purchase the sixth and ninth
    // stay closed, while having bought the eighth opens the ninth at age 0.
    const Case cases[] = {
        {DAY, {}, "early_offer_t2", false},
        {DAY + 1, {}, "early_offer_t2", true},
        {2 * DAY, {"early_offer_t1"}, "early_offer_t3", true},
        {2 * DAY, {"early_offer_t2"}, "early_offer_t3", false},
        {3 * DAY + 1, {"early_offer_t2"}, "early_offer_t3", true},
        {400 * DAY, {}, "early_offer_t6", false},
        {400 * DAY, {}, "early_offer_t9", false},
        {0, {"early_offer_t8"}, "early_offer_t9", true},
        {0, {}, "early_offer_t1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " age " + std::to_string(c.age));
        // The age is turned into a registration time, since that is what the record holds.
        accounts->globalMe->registeredAt = now() - c.age;
        accounts->globalMe->onlyBuyableOnce = c.bought;
        EXPECT_EQ(IAPManager::isProductOffered(c.id), c.offered);
    }
}

TEST(OfferSaleTimer, RunsUntilTheDayAfterTheEvent) {
    struct Case {
        const char* what;
        int32_t month, day, before;
        int64_t now;
        int32_t tzMinutes;
        int64_t want;
    };
    // A sale ends at 23:59:59 UTC on the day after the event and starts the given number of days
    // before that end. For Halloween the end is 1 November 23:59:59, so from 24 October 12:00
    // there are 8 days and 11:59:59 left, or 734'399'000 ms. Outside the sale the result is -1.
    // The year is that of the local clock: on 25 December 2026 the new year sale is the one of
    // January 2026, long over, but at 23:00 UTC on 31 December with +120 minutes it is already
    // 2027.
    const Case cases[] = {
        {"halloween running", 10, 31, 14, utc(2026, 10, 24, 12), 0, 734'399'000},
        {"halloween over", 10, 31, 14, utc(2026, 11, 2), 0, -1},
        {"halloween not yet", 10, 31, 14, utc(2026, 10, 18, 0, 0), 0, -1},
        {"christmas first moment", 12, 25, 24, utc(2026, 12, 2, 23, 59) + 59'000, 0, 24 * DAY},
        {"christmas before", 12, 25, 24, utc(2026, 12, 2, 23, 59) + 58'999, 0, -1},
        {"new year late december", 1, 1, 14, utc(2026, 12, 25), 0, -1},
        {"new year, local clock already in January", 1, 1, 14, utc(2026, 12, 31, 23), 120,
         utc(2027, 1, 2, 23, 59) + 59'000 - utc(2026, 12, 31, 23)},
        {"new year on 1 January", 1, 1, 14, utc(2027, 1, 1, 10), 0,
         utc(2027, 1, 2, 23, 59) + 59'000 - utc(2027, 1, 1, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IAPManager::timeTillEventAt(c.month, c.day, c.before, c.now, c.tzMinutes), c.want);
    }
}

TEST_F(OfferTest, TimedOffersFollowTheirSale) {
    // The same moment as the running Halloween case above, so the timer must give the same
    // 734'399'000 ms.
    eng->setClockUnixMs(utc(2026, 10, 24, 12));
    EXPECT_TRUE(IAPManager::isProductOffered("timed_offer_halloween_t2"));
    EXPECT_FALSE(IAPManager::isProductOffered("timed_offer_christmas_t1"));
    EXPECT_EQ((*IAPManager::timedOfferTimers().tryGet("timed_offer_halloween"))(), 734'399'000);
    // The sale's key is the product id without its tier ending, so all tiers of a sale share one
    // timer.
    EXPECT_EQ(IAPManager::saleKeyOf("timed_offer_halloween_t1"), "timed_offer_halloween");
    // Fixed totals: adding or removing a product rule or a sale means changing these numbers too.
    EXPECT_EQ(IAPManager::productAvailableRules().size(), 25u);
    EXPECT_EQ(IAPManager::timedOfferTimers().size(), 9u);
}

}  // namespace
