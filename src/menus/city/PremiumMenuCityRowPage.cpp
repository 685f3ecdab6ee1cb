/*
 * Makes a row object for each own city, orders the rows and shows one page of them. init fills
 * cityManagementRows and passes on to resort, which ends in applyPagination; changePage goes
 * straight to applyPagination, since turning a page leaves the order alone. The engine objects
 * stay in the container throughout, and paging just switches them on and off.
 */
#include "menus/city/PremiumMenuCityRowPage.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "menus/city/CityManagementRow.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

bool hasPremium() {
    return G::S && G::S->globalMeManager && G::S->globalMeManager->myPremiumStatus();
}

// Acts on the button's parent, or on the button itself when it has none.
void showParent(SmartButton* button, bool on) {
    if (!button) return;
    engine::GameObject* parent = button->gameObject().parent();
    (parent ? parent : &button->gameObject())->setActive(on);
}

}  // namespace

void PremiumMenuCityRowPage::init() {
    // The row objects and the list of pointers to them are cleared together, so no pointer to a
    // removed row is left behind.
    Utils::clearChildren(cityRowListParent, 0);
    cityManagementRows.clear();
    if (!cityRowListParent) return;
    const LocalMe* me = PlayerManager::findMyself();
    engine::Engine& e = cityRowListParent->engine();
    if (me) {
        cityManagementRows.reserve(me->realtimeCities.size());
        for (const auto& [id, city] : me->realtimeCities) {
            engine::GameObject* o = e.instantiate(cityRowPrefab, cityRowListParent);
            auto* row = o ? o->getComponent<CityManagementRow>() : nullptr;
            // The same template serves all cities, so a failure would repeat; rows already made
            // are kept and still sorted.
            if (!row) break;
            onRowMade(*row);
            row->init(id);
            cityManagementRows.push_back(row);
        }
    }
    resort();
}

void PremiumMenuCityRowPage::resort() {
    if (sortingRowComparer) {
        // Each row's key is looked up once, not in every comparison.
        const PremiumMenu::CityRowComparer& comparer = *sortingRowComparer;
        std::vector<std::pair<int64_t, CityManagementRow*>> keyed;
        keyed.reserve(cityManagementRows.size());
        for (CityManagementRow* row : cityManagementRows) keyed.emplace_back(comparer.sortKey(*row), row);
        // std::sort is not stable, so rows with equal keys may change places between two sorts.
        std::sort(keyed.begin(), keyed.end(), [&comparer](const auto& x, const auto& y) {
            return comparer.compareKeys(x.first, y.first) < 0;
        });
        for (size_t i = 0; i < keyed.size(); ++i) cityManagementRows[i] = keyed[i].second;
    }
    // Each row moves to the end in list order, so the screen follows the list whatever else the
    // container holds.
    for (CityManagementRow* row : cityManagementRows) {
        engine::GameObject& o = row->gameObject();
        if (o.parent()) o.setSiblingIndex(o.parent()->childCount() - 1);
    }
    // currentPage is unchanged by sorting, so the player stays on the same page number with other
    // rows in it.
    applyPagination();
}

void PremiumMenuCityRowPage::changePage(bool nextPage) {
    currentPage += nextPage ? 1 : -1;
    applyPagination();
}

void PremiumMenuCityRowPage::applyPagination() {
    if (currentPageText && currentPageText->label())
        currentPageText->label()->text = std::to_string(currentPage + 1);
    const auto rows = static_cast<int32_t>(cityManagementRows.size());
    showParent(prevPageButton, currentPage > 0);
    // The last page's index is (rows - 1) / 20: 20 rows give 0 and 21 give 1. With no rows, -1 /
    // 20 truncates to 0, so the button stays hidden.
    showParent(nextPageButton, currentPage < (rows - 1) / PAGE_SIZE);
    // Page 1 shows list positions 20 to 39. A hidden row still takes up its position, so such a
    // page shows fewer rows.
    const int32_t first = currentPage * PAGE_SIZE;
    for (int32_t i = 0; i < rows; ++i) {
        CityManagementRow* row = cityManagementRows[static_cast<size_t>(i)];
        // A row whose city has gone stays hidden.
        row->gameObject().setActive(i >= first && i < first + PAGE_SIZE && row->getRc());
    }
}

void PremiumMenuCityRowPage::onEnable() {
    ResponsibleBehaviour::onEnable();
    // The paywall is shared between pages, so it is also switched off here; otherwise it would
    // stay up after a move from a premium page to a free one.
    if (purchasePremiumPaywall) purchasePremiumPaywall->setActive(requiresPremium && !hasPremium());
}
