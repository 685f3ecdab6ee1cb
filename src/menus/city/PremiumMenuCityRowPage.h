#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/net/ResponsibleBehaviour.h"
#include "menus/city/PremiumMenu.h"

class CityManagementRow;
class SmartButton;
class SmartText;
namespace engine {
class GameObject;
}

// A page of the premium overview with one row per own city, sorted by the menu's shared order and
// shown PAGE_SIZE to a page. Its rows are made by init, once per in-game scene: a city I get later has
// its row at the next load of the scene.
class PremiumMenuCityRowPage : public ResponsibleBehaviour {
public:
    static constexpr int32_t PAGE_SIZE = 20;

    // ---- set when the scene is built
    bool requiresPremium = false;  // lies under the paywall without premium
    engine::GameObject* cityRowListParent = nullptr;
    std::string cityRowPrefab;              // a template whose root carries a CityManagementRow
    SmartButton* prevPageButton = nullptr;  // the buttons' parents are shown and hidden
    SmartButton* nextPageButton = nullptr;
    SmartText* currentPageText = nullptr;
    engine::GameObject* purchasePremiumPaywall = nullptr;
    const PremiumMenu::CityRowComparer* sortingRowComparer = nullptr;  // the menu's

    std::vector<CityManagementRow*> cityManagementRows;  // in sort order
    int32_t currentPage = 0;

    // Makes one row per own city afresh, then sorts.
    virtual void init();
    // Sorts the rows, puts the screen in their order and applies the paging.
    void resort();
    // The next (true) or previous page; the hidden buttons keep the page in range.
    void changePage(bool nextPage);

    // Shows the paywall when this page needs premium and I have none.
    void onEnable() override;

protected:
    // A row just made from the template, before its init.
    virtual void onRowMade(CityManagementRow&) {}

private:
    void applyPagination();
};
