/*
 * Splits the hourly rate of one resource into its factors and writes them to the labels. redisplay
 * visits the screen's resource, which picks the global or local breakdownOf; both fill the same
 * Breakdown, so the text code exists once. The city supplies the final rate and the flag, building
 * and tile values, while pass and science come from my player record. The final rate is read from
 * the city, not multiplied from the parts shown.
 */
#include "menus/city/ProductionScreen.h"

#include <string>
#include <tuple>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "menus/city/MenuText.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"

namespace {

// The factor of a per-resource list; 1 where the list has no entry.
float factorAt(const std::vector<float>& list, int32_t k) {
    return k >= 0 && static_cast<size_t>(k) < list.size() ? list[static_cast<size_t>(k)] : 1.f;
}

// Both breakdownOf overloads fill this by position, so a change in the field order must be made
// there too.
struct Breakdown {
    float finalRate = 0, pass = 1, science = 1, flag = 1, base = 0, tile = 1;
};

Breakdown breakdownOf(const RealtimeCity& city, const PlayerResources& mine, GlobalResource r) {
    const auto k = static_cast<int32_t>(r);
    return {city.getGlobalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(r),
            factorAt(mine.global_resource_pass_boni, k),
            factorAt(mine.global_resource_science_boni, k),
            city.getFlagGlobalResourceBonus(r),
            city.getGlobalResourceBuildingRate(r),
            city.getGlobalResourceTileboniCivboni(r)};
}

Breakdown breakdownOf(const RealtimeCity& city, const PlayerResources& mine, LocalResource r) {
    const auto k = static_cast<int32_t>(r);
    return {city.getLocalResourceRateWithTileboniScienceFlagCivPopulationPassHappiness(r),
            factorAt(mine.local_resource_pass_boni, k),
            factorAt(mine.local_resource_science_boni, k),
            city.getFlagLocalResourceBonus(r),
            city.getLocalResourceBuildingRate(r),
            city.getLocalResourceTileboniCivboni(r)};
}

}  // namespace

void ProductionScreen::redisplay() {
    InnerCityMenu::redisplay();
    const RealtimeCity* city = selectedCity();
    if (!city) return;
    const PlayerResources& mine = PlayerManager::getMyself().playerResources;
    const Breakdown b = std::visit([&](auto r) { return breakdownOf(*city, mine, r); }, resource);
    // Halves go to the even neighbour: a rate of 12.5 shows as 12/h and 13.5 as 14/h.
    setText(
        finalProduction,
        std::to_string(static_cast<int64_t>(Utils::roundHalfEven(static_cast<double>(b.finalRate)))) + "/h");
    setText(passBonus, percentOf(b.pass) + " " + MenuText::get("totalproduction"));
    setText(scienceBonusValue, percentOf(b.science));
    setText(flagBonusValue, percentOf(b.flag));
    setText(baseProduction, "+" + MenuText::decimal(b.base) + "/h");
    setText(bonusValue, percentOf(b.tile));

    // A flag of another type counts as none here, since it does not serve this screen's resource.
    const bool equipped = city->flag && std::get<0>(*city->flag) == flagType;
    if (noFlagEquipped) noFlagEquipped->setActive(!equipped);
    if (flagEquipped) flagEquipped->setActive(equipped);
    if (equipped && flagTier) {
        const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
        const int32_t level = std::get<1>(*city->flag);
        // A level outside the sprite list leaves the previous picture.
        if (ui && level >= 0 && static_cast<size_t>(level) < ui->playerFlagTierSprites.size())
            flagTier->spriteName = ui->playerFlagTierSprites[static_cast<size_t>(level)];
    }
}
