#pragma once

#include <cstdint>
#include <string>

#include "core/types/WorldEnums.h"
#include "engine/Event.h"
#include "menus/city/PremiumMenuCityRowPage.h"

class CityFlagManagementRow;
class SelectableElementFrame;
class SmartButton;
class SmartText;
namespace engine {
class Image;
}

// The flag tab of the premium overview: my flag inventory (one item per flag type and level), a craft
// panel that turns three flags of a level into one of the next, and one CityFlagManagementRow per city.
// With a flag selected, a press on a row puts it up there (after a confirm); without one, a press on a
// flagged row takes its flag down. Cooldowns and free flags are checked here; the flag controller sends.
class PremiumMenuFlagPage final : public PremiumMenuCityRowPage {
public:
    static constexpr int32_t FLAGS_PER_CRAFT = 3;

    // ---- set when the scene is built
    SelectableElementFrame* cityFlagInventoryParent = nullptr;
    std::string cityFlagInventoryPrefab;
    SmartButton* cityFlagUnselectButton = nullptr;
    SmartButton* cityFlagCraftButton = nullptr;  // its object is the craft panel
    SmartText* cityFlagCraftNeededAmount = nullptr;
    engine::Image* cityFlagCraftNeededTier = nullptr;
    engine::Image* cityFlagCraftNeededType = nullptr;

    // The rows, then the inventory afresh.
    void init() override;
    // The craft panel and the row highlights for the current selection.
    void onFlagSelectChange();
    void btn_craftFlag();
    void btn_flagManagementRow(CityFlagManagementRow& row);

    void onEnable() override;
    void onDisable() override;

    // Binds the inventory's selection to onFlagSelectChange; called once the inventory frame is set.
    void bindInventory();

protected:
    void onRowMade(CityManagementRow& row) override;

private:
    void onFlagUpdate(int64_t cityId);
    void highlightRows(bool on);

    engine::Event<int64_t>::Subscription flagUpdate;  // held while enabled
    engine::Event<>::Subscription selectionChanged;   // held as long as the page
};
