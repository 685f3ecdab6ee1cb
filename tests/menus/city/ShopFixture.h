#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/GlobalMeManager.h"
#include "account/IAPManager.h"
#include "account/OberServerConfig.h"
#include "core/app/ConfirmPopUp.h"
#include "core/app/UiStorage.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/OverlayMenuServices.h"
#include "engine/GameObject.h"
#include "menus/city/FlagPackOpeningWindow.h"
#include "menus/city/GoldenPassMenu.h"
#include "menus/city/IAP_ProductElement.h"
#include "menus/city/ShopMenu.h"
#include "platform/FakePhoneStore.h"
#include "testserver/AccountRoutes.h"
#include "testserver/ShopRoutes.h"
#include "world/actions/ActionFixture.h"

// Stands in for the scene director: with it the menu stack counts the scene as the in-game one.
class StandInScene final : public engine::Component, public MenuStackScene {
public:
    void onFullscreenMenu(bool) override {}
    void closeRuineIfOpen() override {}
};

// The action controllers' in-game scene against the local servers (ActionFixture), with the shop, the
// flag-pack window and the season pass built as the scene builds them, the interface assets, the
// confirm pop-up, the purchase manager on the fake phone store, and on the main server an account
// (signed in) with the shop's routes. Store products: the gem packs "gems_t1" (500 gems at 4.99) and
// "gems_t2" (1,200 at 9.99), "premium", "goldenpass", the early offers t1 to t4, the Halloween offer,
// "offerwithoutunderscore" and "flag_chest_pack" (which the main server does not sell until a test adds it).
class ShopFixture : public ActionFixture {
protected:
    void SetUp() override {
        ActionFixture::SetUp();
        engine::GameObject& keep = g->gameObject();
        g->uiStorage = UiStorage::build(keep);
        g->confirmPopUp = ConfirmPopUp::build(keep);

        testserver::AccountRoutes::Settings settings;
        settings.tokenKey = testserver::AccountRoutes::randomKey();
        settings.worldPort = servers->worldServer().port();
        accounts = std::make_unique<testserver::AccountRoutes>(settings);
        accounts->install(servers->mainServer());
        account = accounts->addAccount("shopper");
        accounts->patchRecord(account, {{"campaignProgress", {3}}});
        net->setMainServerAuth(accounts->issueToken(account));
        shopRoutes = std::make_unique<testserver::ShopRoutes>(*accounts);
        shopRoutes->install(servers->mainServer());

        const std::vector<testserver::ShopRoutes::Product> products = {
            {"gems_t1", 500, 0, false, false, {}, 0, 0, "", 0}, {"gems_t2", 1200, 0, false, false, {}, 0, 0, "", 0}};
        for (const auto& p : products) shopRoutes->addProduct(p);
        nlohmann::json items = testserver::ShopRoutes::paymentItems(products);
        items.push_back(
            {{"productID", "goldenpass"}, {"type", 0}, {"goldenPass", 30 * 86'400'000LL}, {"premium", 0}});
        items.push_back(
            {{"productID", "premium"}, {"type", 0}, {"goldenPass", 0}, {"premium", 7 * 86'400'000LL}});
        for (const char* id : {"early_offer_t1", "early_offer_t2", "early_offer_t3", "early_offer_t4",
                               "timed_offer_halloween_t1", "offerwithoutunderscore", "flag_chest_pack"})
            items.push_back({{"productID", id}, {"type", 0}, {"goldenPass", 0}, {"premium", 0}});
        const nlohmann::json doc = {{"minimalFrontendVersionGoogle", "1.0.0"}, {"paymentItems", items}};
        OberServerConfig::current =
            std::make_shared<OberServerConfig>(*OberServerConfig::fromJson(doc.dump()));
        auto& store = doubles->doubles().phoneStore;
        store.addProduct({"gems_t1", "Gems", "", "4,99 €", 4.99});
        store.addProduct({"gems_t2", "Gems", "", "9,99 €", 9.99});
        store.addProduct({"premium", "Premium", "", "7,99 €", 7.99});
        store.addProduct({"goldenpass", "Pass", "", "5,99 €", 5.99});
        for (int t = 1; t <= 4; ++t)
            store.addProduct({"early_offer_t" + std::to_string(t), "Offer", "", "1,99 €", 1.99});
        store.addProduct({"timed_offer_halloween_t1", "Offer", "", "2,99 €", 2.99});
        store.addProduct({"offerwithoutunderscore", "Offer", "", "1 €", 1});
        store.addProduct({"flag_chest_pack", "Flags", "", "3 €", 3});
        g->iapManager = IAPManager::build(keep);
        g->iapManager->gameObject().setActive(true);

        auto* menus = eng->createObject("MenuCanvas");
        scene = menus->addComponent<StandInScene>();
        OverlayMenuServices::setScene(scene, scene->lifeToken());
        ig->shopMenu = ShopMenu::build(*menus);
        ig->flagPackOpeningWindow = FlagPackOpeningWindow::build(*menus);
        ig->goldenPassMenu = GoldenPassMenu::build(*menus, menus);
        eng->step(0);
        eng->step(0);
        setAccount({});
    }

    void TearDown() override {
        OverlayMenu::closeAll();
        OverlayMenuServices::setScene(nullptr, {});
        OberServerConfig::current.reset();
        IAP_ProductElement::developerAccount.clear();
        ActionFixture::TearDown();
    }

    // My account record with these changes, as the purchase manager would set it.
    void setAccount(const nlohmann::json& patch) {
        nlohmann::json record = {{"username", "shopper"}, {"campaignProgress", {3}}, {"registeredAt", 0}};
        if (patch.is_object()) record.merge_patch(patch);
        std::string error;
        auto me = GlobalMeManager::GlobalMe::fromJson(record, &error);
        ASSERT_TRUE(me) << error;
        g->globalMeManager->setGlobalMe(*me);
    }

    // The shop's card of that product.
    IAP_ProductElement* card(const std::string& productId) const {
        for (auto* c : ig->shopMenu->allAvailableProducts)
            if (c->product_id == productId) return c;
        return nullptr;
    }
    bool shown(const std::string& productId) const { return card(productId)->gameObject().activeSelf(); }

    std::unique_ptr<testserver::AccountRoutes> accounts;
    std::unique_ptr<testserver::ShopRoutes> shopRoutes;
    int64_t account = 0;
    StandInScene* scene = nullptr;
};
