#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "world/rules/ConfigManager.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// One reward row of a campaign level (the level menu's rewards and the outcome screen's loot), on
// the root of a row made from its template. The template's children, in order: 0 a holder with one
// frame per loot tier, 1 the icon, 2 the amount label, 3 the name label, 4 the already-claimed mark.
class RewardItem final : public engine::Component {
public:
    static constexpr int32_t GEMS_SPRITE = 4;  // the DIAMOND resource's picture
    static constexpr int32_t GEMS_LOOT_TIER = 3;
    static constexpr int32_t CHEST_LOOT_TIER_SHIFT = 2;  // a chest's loot tier = its tier + 2

    // A chest: its picture, count and name, loot tier = its tier + 2; else gems above 0: the gem
    // picture and amount, "diamond", loot tier 3; else the row stays as it is. Then the mark follows
    // `claimed`. A tier or picture outside the storage's lists shows nothing there (reported).
    void setInfo(const ConfigManager::CampaignLevel::Loot& loot, bool claimed);

    // Empties parent and fills it with a row of the template per loot entry, one under the other;
    // claimed(i) tells whether entry i is claimed.
    static void fillList(engine::GameObject& parent, const std::string& prefab,
                         const std::vector<ConfigManager::CampaignLevel::Loot>& loot,
                         const std::function<bool(size_t)>& claimed);

    static constexpr int32_t LOOT_TIERS = 6;
    // Registers the row template on e once; its name.
    static std::string registerTemplate(engine::Engine& e);
};
