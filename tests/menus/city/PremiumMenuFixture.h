#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ShopFixture.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartText.h"
#include "core/ui/TabSelector.h"
#include "engine/ui/RichText.h"
#include "menus/city/CityBuildingManagementRow.h"
#include "menus/city/CityFlagManagementRow.h"
#include "menus/city/CityUnitManagementRow.h"
#include "menus/city/PremiumMenu.h"
#include "menus/city/PremiumMenuBuildingPage.h"
#include "menus/city/PremiumMenuCrownPage.h"
#include "menus/city/PremiumMenuFlagPage.h"
#include "menus/city/PremiumMenuUnitPage.h"

// The shop fixture's scene with the premium overview built as the scene builds it. My record is the
// action fixture's (the capital 500 at 12-7 and the town 501 at 20-21) unless a test replaces it
// before build(); the menu's rows are made by build(), as the scene start makes them.
class PremiumMenuFixture : public ShopFixture {
protected:
    void TearDown() override {
        menu = nullptr;
        ShopFixture::TearDown();
    }

    // My record with n cities (ids from 600, population i for the i-th) on client and server.
    void useCities(int n) {
        auto record = myRecord(eng->nowMs());
        record["cities"] = nlohmann::json::array();
        for (int i = 0; i < n; ++i) {
            auto c = city(600 + i, std::to_string(i) + "-" + std::to_string(i + 1), eng->nowMs());
            c["pp"] = i;
            c["iCa"] = i == 0;
            record["cities"].push_back(c);
        }
        useRecord(record);
    }
    // Changes a city of my record on client and server.
    void patchCity(size_t index, const nlohmann::json& patch) {
        auto record = routes->record();
        record["cities"][index].merge_patch(patch);
        useRecord(record);
    }
    void givePremium() { setAccount({{"premiumUntil", eng->nowMs() + 86'400'000}}); }

    void build() {
        menu = PremiumMenu::build(*eng->createObject("Menus"));
        menu->init();
    }
    void open() {
        menu->open(false);
        eng->step(0);
    }
    void selectTab(TabSelector* tab) {
        menu->tabButtonFrame->selectThis(tab);
        eng->step(0);
    }
    // The tab (among the menu's tab buttons) whose object has that name.
    TabSelector* tabNamed(const std::string& name) const {
        for (auto* t : menu->tabButtonFrame->gameObject().getComponentsInChildren<TabSelector>(true))
            if (t->gameObject().name() == name) return t;
        return nullptr;
    }
    bool paywallShown() const { return menu->purchasePremiumPaywall->activeSelf(); }

    template <class Row>
    Row* rowOf(PremiumMenuCityRowPage& page, int64_t cityId) const {
        for (CityManagementRow* r : page.cityManagementRows)
            if (r->realtimeCityId == cityId) return dynamic_cast<Row*>(r);
        return nullptr;
    }
    std::vector<int64_t> rowOrder(const PremiumMenuCityRowPage& page) const {
        std::vector<int64_t> out;
        for (CityManagementRow* r : page.cityManagementRows) out.push_back(r->realtimeCityId);
        return out;
    }

    static std::string text(const SmartText* t) { return t && t->label() ? t->label()->text : ""; }
    static std::string text(engine::GameObject* o) {
        auto* label = o ? o->getComponent<engine::RichText>() : nullptr;
        return label ? label->text : "";
    }
    static engine::GameObject* child(engine::GameObject* o, int i) {
        return o && i < o->childCount() ? o->child(i) : nullptr;
    }
    // The active children of o, the ones about to be destroyed left out.
    static std::vector<engine::GameObject*> liveChildren(engine::GameObject* o) {
        std::vector<engine::GameObject*> out;
        for (int i = 0; o && i < o->childCount(); ++i)
            if (!o->child(i)->isDestroyed()) out.push_back(o->child(i));
        return out;
    }

    PremiumMenu* menu = nullptr;
};
