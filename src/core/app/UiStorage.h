#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/math/Color.h"

enum class GlobalResource : int32_t;
enum class LocalResource : int32_t;

namespace engine {
class GameObject;
}

// The registry of interface assets of the registry G: sprites, templates, colours and the highlight
// material that the menus and the HUD take by name. Sprites and materials are the names the engine's
// images take, templates the names they are instantiated by. Lists indexed by ids from outside are
// read through the checked getters (or AssetIndex).
class UiStorage final : public engine::Component {
public:
    struct ItemSeriesSprites {
        std::vector<std::string> itemSprites;  // by item level
    };
    struct CardInfo {
        std::string bannerBackground;
        engine::Color bannerColor;
        std::string backgroundImage;
        std::string icon;
        engine::Color iconBackground;
        std::string civName, civDesc, unitName;
        std::string unitIcon;
        std::string ecoName;
        std::string ecoIcon;
    };

    // ---- material
    std::string uiHighlightMaterial;

    // ---- sprites
    std::string activeGrayButton, goldenSmiley, neutralSmiley, angrySmiley, checkmark, redcross,
        hunterCollecting, hunterInactive, hpIcon, meleeDmgIcon, rangedDmgIcon, healingIcon, armorIcon,
        movementspeedIcon, attackrangeIcon, buildingSpeedBoostIcon, timeIcon, filledStar, nonFilledStar,
        lockedIcon, lockedBackground;

    // ---- sprite lists
    std::vector<std::string> globalResourceSprites;  // by GlobalResource
    std::vector<std::string> localResourceSprites;   // by LocalResource
    std::vector<std::string> craftingResourceSprites, researchIcons, researchIconsGrey, tierBackgrounds,
        vellmarkBanners, vellmarkIcons, tierBadges, itemTierBadges, questTierSprites,
        playerProfilePictureSprites, chestSprites, buildingIcons, selectedUnitBanners, t10BadgeSprites,
        tuppesHeads, openChestSprites, playerBadgeIcons, playerFlagTypeSprites, playerFlagTierSprites,
        flagChestSprites;

    // ---- templates
    std::string resourceCostElement, popupText, lockedUnitButton, playerBadgePrefab;
    std::vector<std::string> unitButtons, chestPrefabs, chestInventoryPrefabs, inventoryResourcePrefabs,
        inventoryItemPrefabs, upgradeItemResourcePrefabs, upgradeItemItemPrefabs, chestOpeningVFX;

    // ---- colours
    engine::Color cannotAffordCostColor{1, 0, 0, 1};
    engine::Color canAffordCostColor{0, 1, 0, 1};
    engine::Color enemyColor, myColor, allyColor;
    std::vector<engine::Color> lootTierColors, moralColors;

    std::vector<ItemSeriesSprites> itemSeries;  // by item series id
    std::vector<CardInfo> civVisuals;           // by civilisation id

    // How many ids of each kind the loaded world's configuration uses (ids 0 to count - 1).
    struct WorldIds {
        int32_t researches = 0;
        std::vector<int32_t> itemLevels;  // by item series id: the series' number of levels
        int32_t civilisations = 0;
        int32_t flagTypes = 0;
        int32_t flagTiers = 0;  // the most levels of a flag series or tiers of a flag pack
        int32_t flagPacks = 0;
    };
    // Gives every list indexed by those ids an entry for each id the world uses: a shorter list grows
    // by the next entries of its kind, and the entries it has stay. The in-game scene's builder calls it
    // with the loaded world's configuration.
    void coverWorldIds(const WorldIds& ids);

    // ---- checked lookups: null (reported) when the list has no entry for the id
    const std::string* getGlobalResourceSprite(GlobalResource resource) const;
    const std::string* getLocalResourceSprite(LocalResource resource) const;
    const std::string* getItemSprite(int32_t itemSeriesId, int32_t level) const;
    const CardInfo* getCivVisuals(int32_t civId) const;

    // The game's interface assets, set on a fresh component of owner.
    static UiStorage* build(engine::GameObject& owner);
};
