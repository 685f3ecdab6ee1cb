/*
 * Drives the gate that holds back a start-up step until the account has no open invoices. A test
 * sets an account record with some invoices, hands ensureAllPaid a continuation that counts its
 * runs, then replaces the record to play the part of payments coming in. The gate reacts to each
 * new record: it updates its rows, and once the list is empty it hides and continues. The pay
 * controls appear only after the provider's catalogue has arrived.
 */
#include "account/OpenInvoices.h"

#include <gtest/gtest.h>

#include "LoginFixture.h"
#include "account/GlobalMeManager.h"
#include "account/IAPManager.h"
#include "account/AS.h"
#include "account/G.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "world/rules/ConfigManager.h"

namespace {

class OpenInvoicesGate : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        eng->loadScene("AppStartScene");
        // The gate is taken from the loaded scene, so loading and one frame come first. A failed
        // assertion in SetUp keeps the test body from running with a half-built gate.
        eng->step(0);
        gate = as->openInvoices;
        ASSERT_TRUE(ConfigManager::initOberConfig(R"({"xsollaactive": true})"));
    }

    // Replaces the whole account record, so the list passed in is the complete set of open
    // invoices, not an addition to the previous one.
    void account(std::vector<std::string> invoices) {
        GlobalMeManager::GlobalMe me;
        me.campaignProgress = {1};
        me.openInvoices = std::move(invoices);
        globalMe->setGlobalMe(std::move(me));
        eng->step(0);  // rows removed at the end of a frame are gone after it
    }

    // The payment provider's catalogue arrives: a way to pay is ready.
    void providerReady() {
        platform::PaymentProvider::Item gems;
        gems.sku = "gems_500";
        gems.name = "500 <b>Gems</b>";
        gems.priceAmountText = "4,99 €";
        platform::PaymentProvider::Item premium;
        premium.sku = "premium_30";
        premium.name = "Premium";
        premium.priceAmountText = "9,99 €";
        g->iapManager->xsollaStoreItems = std::vector<platform::PaymentProvider::Item>{gems, premium};
        eng->step(0);
        eng->step(0);
    }

    // Reads the label texts in list order, skipping rows already marked destroyed that are still
    // among the children.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (engine::GameObject* row : gate->openInvoiceList->children())
            if (!row->isDestroyed())
                if (auto* label = row->getComponentInChildren<engine::RichText>(true))
                    out.push_back(label->text);
        return out;
    }

    OpenInvoices* gate = nullptr;
    int continued = 0;
};

TEST_F(OpenInvoicesGate, NothingOpenPassesWithoutTheScreen) {
    account({});
    gate->ensureAllPaid([&] { ++continued; });
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(shown(&gate->gameObject()));
}

TEST_F(OpenInvoicesGate, TwoInvoicesArePaidOneByOneAndTheChainGoesOnOnce) {
    account({"gems_500", "premium_30"});
    gate->ensureAllPaid([&] { ++continued; });
    EXPECT_TRUE(shown(&gate->gameObject()));
    EXPECT_FALSE(shown(gate->onIAPreadyParent));  // no way to pay yet
    eng->step(0);
    EXPECT_FALSE(shown(gate->onIAPreadyParent));

    providerReady();
    ASSERT_TRUE(shown(gate->onIAPreadyParent));
    const auto two = rows();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], "Premium - 9,99 €");
    EXPECT_EQ(two[0].find("<b>"), std::string::npos) << two[0];  // the provider's name is plain text

    account({"premium_30"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"Premium - 9,99 €"}));
    EXPECT_EQ(continued, 0);

    // The empty list runs the continuation once. The second empty record must leave the count at
    // 1, or the start-up chain would go on twice.
    account({});
    EXPECT_FALSE(shown(&gate->gameObject()));
    EXPECT_EQ(continued, 1);
    account({});
    EXPECT_EQ(continued, 1);
}

TEST_F(OpenInvoicesGate, AChangeWhileHiddenRunsNothing) {
    account({"gems_500"});
    gate->ensureAllPaid([&] { ++continued; });
    // The screen is hidden from outside while an invoice is still open, so the later empty record
    // must not trigger the waiting continuation.
    gate->gameObject().setActive(false);
    account({});
    EXPECT_EQ(continued, 0);
}

TEST_F(OpenInvoicesGate, PayButtonBuysTheFirstOpenInvoice) {
    account({"premium_30", "gems_500"});
    gate->ensureAllPaid([&] { ++continued; });
    providerReady();
    // The count is taken just before the press, so an earlier token request cannot satisfy the
    // wait.
    const size_t before = servers->mainServer().requestCount("getXSollaToken");
    gate->payButtonPressed();
    // The provider's path starts by asking the main server for its access token.
    EXPECT_TRUE(servers->mainServer().waitForRequests("getXSollaToken", before + 1, std::chrono::seconds(5)));
}

}  // namespace
