#pragma once

#include <cstdint>

#include "core/geometry/RotatingIndex.h"
#include "core/ui/OverlayMenu.h"

class CityManagementRow;
class PremiumMenuBuildingPage;
class PremiumMenuCrownPage;
class PremiumMenuFlagPage;
class PremiumMenuUnitPage;
class SelectableElementFrame;
class SmartText;
class TabSelector;
namespace engine {
class GameObject;
}

// The premium overview: all my cities on one screen, in four tabs. Buildings, units and flags are
// pages of city rows (sortable, 20 to a page); crowns are crafted in all cities at once. Pages marked
// as premium, and the crown tab, lie under a paywall for players without premium time. Built once per
// in-game scene (IG::premiumMenu); its rows are made by init at scene start. Main thread.
class PremiumMenu final : public OverlayMenu {
public:
    enum class SortMode : int32_t { POPULATION = 0, QUEUETIME = 1 };

    // The order of the rows, shared by every page.
    class CityRowComparer {
    public:
        SortMode sortMode = SortMode::POPULATION;
        bool descending = false;

        // Below 0 when x goes first, above 0 when y does, 0 for equal keys. POPULATION compares the
        // cities' population, QUEUETIME the finish time of their queue's last entry (0 for none).
        int32_t Compare(const CityManagementRow& x, const CityManagementRow& y) const;
        // The row's key in the current mode, which Compare orders; 0 for any other mode and for a row
        // whose city is gone.
        int64_t sortKey(const CityManagementRow& row) const;
        // Compare on keys taken before.
        int32_t compareKeys(int64_t x, int64_t y) const;
    };

    // ---- set when the scene is built
    SelectableElementFrame* tabButtonFrame = nullptr;
    TabSelector* flagTabButton = nullptr;
    TabSelector* buildingTabButton = nullptr;
    SmartText* sortingModeText = nullptr;
    engine::GameObject* sortingAscIcon = nullptr;
    engine::GameObject* sortingDescIcon = nullptr;
    PremiumMenuBuildingPage* premiumMenuBuildingPage = nullptr;
    PremiumMenuUnitPage* premiumMenuUnitPage = nullptr;
    PremiumMenuFlagPage* premiumMenuFlagPage = nullptr;
    PremiumMenuCrownPage* premiumMenuCrownPage = nullptr;
    engine::GameObject* purchasePremiumPaywall = nullptr;

    RotatingIndex sortingModeRotator{1};
    CityRowComparer sortingRowComparer;

    // Once when the in-game scene starts: the sort back to population, ascending, and every page's
    // rows made afresh.
    void init();
    void onChangeSortButtonClicked();
    void onChangeDescAscClicked();

    // The first time the menu is shown it picks its start tab: buildings with premium, else flags.
    void onEnable() override;

    // The menu (closed) under parent, with its templates.
    static PremiumMenu* build(engine::GameObject& parent);

private:
    void afterSortChange();

    bool startTabChosen = false;
};
