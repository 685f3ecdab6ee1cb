#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "TempFolder.h"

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
    // A failed catalogue is signalled by items that test as false.
    provider.getCatalog(50, 0, {}, [&](auto items, const std::string&) { catalogueFailed = !items; });
    EXPECT_TRUE(catalogueFailed);
}

// With a catalogue the desktop store sells those of its products that the app registers, without
// payment, and keeps each purchase pending until the app confirms it, as a phone's store does.
TEST(StoreDesktop, SellsItsCatalogueAndRecordsEachPurchase) {
    platform::testfiles::TempFolder logs;
    // The catalogue holds gems and pass, while the app registers gems and other below. Just gems
    // is in both lists, so it is the one product that can be found and bought.
    platform::DesktopPhoneStore store({{"gems", "Gems", "", "4,99 €", 4.99}, {"pass", "Pass", "", "5 €", 5}},
                                      logs.path());
    std::vector<std::string> delivered, failed;
    bool ready = false;
    // The callback captures this variable by reference, so changing it later changes how the next
    // purchase is answered.
    PhoneStore::PurchaseAnswer answer = PhoneStore::PurchaseAnswer::PENDING;
    PhoneStore::Listener l;
    l.initialized = [&] { ready = true; };
    l.initializeFailed = [&](const std::string& reason) { failed.push_back("init: " + reason); };
    l.processPurchase = [&](const PhoneStore::Product& p, const std::string& tid) {
        delivered.push_back(p.id + "/" + tid);
        return answer;
    };
    l.purchaseFailed = [&](const std::string& id, const std::string&) { failed.push_back(id); };
    store.initialize({"gems", "other"}, l);
    ASSERT_TRUE(ready);
    ASSERT_TRUE(store.product("gems"));
    EXPECT_EQ(store.product("gems")->localizedPriceString, "4,99 €");
    EXPECT_FALSE(store.product("pass")) << "not registered by the app";
    EXPECT_FALSE(store.product("other")) << "not in the catalogue";

    store.initiatePurchase("gems");
    // In the catalogue but not registered, so it ends in purchaseFailed and creates no
    // transaction.
    store.initiatePurchase("pass");
    EXPECT_EQ(delivered, (std::vector<std::string>{"gems/desktop-1"}));
    EXPECT_EQ(failed, (std::vector<std::string>{"pass"}));
    store.initialize({"gems"}, l);  // the next start delivers what was not confirmed
    EXPECT_EQ(delivered, (std::vector<std::string>{"gems/desktop-1", "gems/desktop-1"}));
    store.confirmPendingPurchase("desktop-1");
    answer = PhoneStore::PurchaseAnswer::COMPLETE;  // completed at once: confirmed by the store itself
    store.initiatePurchase("gems");
    // Both purchases are confirmed by now, so this start delivers nothing: desktop-1 came twice
    // and desktop-2 once, which makes 3 deliveries.
    store.initialize({"gems"}, l);
    EXPECT_EQ(delivered.size(), 3u);
    // Two records for three deliveries: bringing desktop-1 back reuses its record and its
    // transaction id.
    ASSERT_EQ(store.purchases().size(), 2u);
    EXPECT_TRUE(store.purchases()[0].confirmed);
    EXPECT_EQ(store.purchases()[1].transactionId, "desktop-2");
    EXPECT_TRUE(store.purchases()[1].confirmed);

    std::ifstream log(logs / "store.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        const auto j = nlohmann::json::parse(line);
        // Each line is a JSON object of its own, reduced here to its kind and product. A line with
        // neither key becomes "confirmed ?" and so fails the comparison below instead of being
        // passed over.
        lines.push_back(j.contains("purchase") ? "purchase " + j["purchase"].get<std::string>()
                                               : "confirmed " + j.value("confirmed", std::string("?")));
        EXPECT_TRUE(j.contains("transaction") && j.contains("time")) << line;
    }
    // Neither the repeated delivery of desktop-1 nor the failed purchase of pass adds a line,
    // which leaves two lines for each of the two transactions.
    EXPECT_EQ(lines, (std::vector<std::string>{"purchase gems", "confirmed gems", "purchase gems",
                                               "confirmed gems"}));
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
    // Still the two deliveries from before the confirmation; this start added none.
    EXPECT_EQ(delivered.size(), 2u);

    std::string failedId;
    l.purchaseFailed = [&](const std::string& id, const std::string&) { failedId = id; };
    // The changed listener is handed over again, so the test does not depend on whether the store
    // keeps a copy of it or a reference.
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
    // A point for a category that was not added is refused, and the description below shows no
    // trace of it.
    EXPECT_FALSE(chart->addPointToCategory("nobody", 1, 1));
    chart->setVerticalViewSize(20);
    // Adding data doesn't close a batch; that is left to endBatch().
    EXPECT_EQ(chart->closedBatches(), 0);
    chart->endBatch();
    eng.step(0);
    EXPECT_EQ(chart->describe(), "view 0..20; player0 [line_red] (1, 10)");
    EXPECT_NE(engine::SceneSnapshot::capture(eng).find(
                  "ChartData | label \"view 0..20; player0 [line_red] (1, 10)\""),
              std::string::npos);
}

}  // namespace
