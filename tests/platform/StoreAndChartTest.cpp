#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/SceneSnapshot.h"
#include "platform/DesktopPaymentProvider.h"
#include "platform/DesktopPhoneStore.h"
#include "platform/FakePhoneStore.h"
#include "platform/LineChart.h"

namespace {

using platform::PhoneStore;

TEST(StoreDesktop, ReportsNoStoreAndNoProvider) {
    platform::DesktopPhoneStore store;
    bool servicesOk = false, failed = false, ready = false;
    store.initializeServices("production", [&](bool ok) { servicesOk = ok; });
    PhoneStore::Listener l;
    l.initialized = [&] { ready = true; };
    l.initializeFailed = [&](const std::string&) { failed = true; };
    store.initialize({"gems"}, l);
    EXPECT_TRUE(servicesOk);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(ready);
    EXPECT_FALSE(store.product("gems"));

    platform::DesktopPaymentProvider provider;
    bool catalogueFailed = false;
    provider.getCatalog(50, 0, {}, [&](auto items, const std::string&) { catalogueFailed = !items; });
    EXPECT_TRUE(catalogueFailed);
}

TEST(StoreFake, PendingPurchasesComeBackAtEveryStartUntilConfirmed) {
    platform::FakePhoneStore store;
    store.addProduct({"gems", "Gems", "", "1 €", 1});
    std::vector<std::string> delivered;
    PhoneStore::Listener l;
    l.processPurchase = [&](const PhoneStore::Product& p, const std::string& tid) {
        delivered.push_back(p.id + "/" + tid);
        return PhoneStore::PurchaseAnswer::PENDING;
    };
    store.initialize({"gems"}, l);
    store.initiatePurchase("gems");
    EXPECT_EQ(delivered, (std::vector<std::string>{"gems/T1"}));
    store.initialize({"gems"}, l);  // the next start
    EXPECT_EQ(delivered, (std::vector<std::string>{"gems/T1", "gems/T1"}));
    store.confirmPendingPurchase("T1");
    store.initialize({"gems"}, l);
    EXPECT_EQ(delivered.size(), 2u);

    std::string failedId;
    l.purchaseFailed = [&](const std::string& id, const std::string&) { failedId = id; };
    store.initialize({"gems"}, l);
    store.initiatePurchase("unknown");
    EXPECT_EQ(failedId, "unknown");
}

TEST(ChartStandIn, KeepsSeriesAsDataAndShowsThemInTheSnapshot) {
    engine::Engine eng;
    auto* chart = platform::LineChart::build(*eng.createObject("Graph"));
    chart->startBatch();
    chart->addCategory("player0", {"line_red", 2, false, 0});
    EXPECT_TRUE(chart->addPointToCategory("player0", 1, 10));
    EXPECT_FALSE(chart->addPointToCategory("nobody", 1, 1));
    chart->setVerticalViewSize(20);
    EXPECT_EQ(chart->closedBatches(), 0);
    chart->endBatch();
    eng.step(0);
    EXPECT_EQ(chart->describe(), "view 0..20; player0 [line_red] (1, 10)");
    EXPECT_NE(engine::SceneSnapshot::capture(eng).find(
                  "ChartData | label \"view 0..20; player0 [line_red] (1, 10)\""),
              std::string::npos);
}

}  // namespace
