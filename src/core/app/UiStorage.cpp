/*
 * Fills one component with the names of interface assets and hands them out by id. build() writes
 * the starting set: single names through a table of member pointers, and lists whose entries are a
 * prefix and a running number. coverWorldIds() can then lengthen the lists that depend on the
 * world, with the same prefixes and helpers, so old and new entries follow one pattern. The
 * getters read the lists through AssetIndex::at and give a null pointer for an id without an
 * entry.
 */
#include "core/app/UiStorage.h"

#include "core/app/AssetIndex.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "engine/GameObject.h"

namespace {

// "prefix/0" ... "prefix/(count - 1)".
std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(prefix + "/" + std::to_string(i));
    return out;
}

// The list numbered on to count - 1 from where it ends.
void growNumbered(std::vector<std::string>& list, const std::string& prefix, int count) {
    // Starts at the present size: a list of 68 grown to 70 gets only the entries ending in "/68"
    // and "/69", and a list that is already long enough is left alone.
    for (auto i = static_cast<int>(list.size()); i < count; ++i)
        list.push_back(prefix + "/" + std::to_string(i));
}

// Prefixes that both build() and coverWorldIds() use. They must stay shared, because a list begun
// with one prefix and continued with another would mix two name patterns.
constexpr const char* RESEARCH_ICONS = "research/icon";
constexpr const char* RESEARCH_ICONS_GREY = "research/icon_grey";
constexpr const char* FLAG_TYPES = "flags/type";
constexpr const char* FLAG_TIERS = "flags/tier";
constexpr const char* FLAG_CHESTS = "flags/chest";
constexpr int ITEM_LEVELS = 10;

std::string itemSpritePrefix(int series) {
    return "items/series" + std::to_string(series);
}

UiStorage::CardInfo civCard(int civ) {
    const std::string c = "civ" + std::to_string(civ);
    // Positional, in the order CardInfo declares its fields. Most of them are strings, so a field
    // moved there without moving its value here could still compile and fill the wrong one.
    // Civilisation 3 gets "civs/civ3/banner" as its banner and "civ3_name" as its name.
    return {"civs/" + c + "/banner",
            {1, 1, 1, 1},
            "civs/" + c + "/background",
            "civs/" + c + "/icon",
            {0.1f, 0.1f, 0.1f, 1},
            c + "_name",
            c + "_desc",
            c + "_unit",
            "civs/" + c + "/unit",
            c + "_eco",
            "civs/" + c + "/eco"};
}

}  // namespace

// Growing a vector can move its elements, so pointers obtained from the getters before this call
// must be fetched again after it.
void UiStorage::coverWorldIds(const WorldIds& ids) {
    growNumbered(researchIcons, RESEARCH_ICONS, ids.researches);
    growNumbered(researchIconsGrey, RESEARCH_ICONS_GREY, ids.researches);
    // The size test keeps resize() from cutting series off when the world has fewer. New series
    // start without sprites and are filled by the loop below: a thirteenth series with 5 levels
    // gets "items/series12/0" to "items/series12/4".
    if (itemSeries.size() < ids.itemLevels.size()) itemSeries.resize(ids.itemLevels.size());
    for (size_t s = 0; s < ids.itemLevels.size(); ++s)
        growNumbered(itemSeries[s].itemSprites, itemSpritePrefix(static_cast<int>(s)), ids.itemLevels[s]);
    for (auto civ = static_cast<int>(civVisuals.size()); civ < ids.civilisations; ++civ)
        civVisuals.push_back(civCard(civ));
    growNumbered(playerFlagTypeSprites, FLAG_TYPES, ids.flagTypes);
    growNumbered(playerFlagTierSprites, FLAG_TIERS, ids.flagTiers);
    growNumbered(flagChestSprites, FLAG_CHESTS, ids.flagPacks);
}

const std::string* UiStorage::getGlobalResourceSprite(GlobalResource resource) const {
    return AssetIndex::at(globalResourceSprites, static_cast<int64_t>(resource), "globalResourceSprites");
}

const std::string* UiStorage::getLocalResourceSprite(LocalResource resource) const {
    return AssetIndex::at(localResourceSprites, static_cast<int64_t>(resource), "localResourceSprites");
}

const std::string* UiStorage::getItemSprite(int32_t itemSeriesId, int32_t level) const {
    const ItemSeriesSprites* series = AssetIndex::at(itemSeries, itemSeriesId, "itemSeries");
    // The level is looked up only in a series that exists; an unknown series id ends with null
    // before its sprite list is touched.
    return series ? AssetIndex::at(series->itemSprites, level, "itemSeries.itemSprites") : nullptr;
}

const UiStorage::CardInfo* UiStorage::getCivVisuals(int32_t civId) const {
    return AssetIndex::at(civVisuals, civId, "civVisuals");
}

UiStorage* UiStorage::build(engine::GameObject& owner) {
    auto* u = owner.addComponent<UiStorage>();
    u->uiHighlightMaterial = "materials/ui_highlight";

    struct Named {
        std::string UiStorage::*field;
        const char* name;
    };
    // Each row ties a field to its name through a pointer to member. A single-name field added to
    // the class stays empty until it gets a row here or, like uiHighlightMaterial, its own
    // assignment.
    const Named names[] = {
        {&UiStorage::activeGrayButton, "ui/button_gray_active"},
        {&UiStorage::goldenSmiley, "ui/smiley_golden"},
        {&UiStorage::neutralSmiley, "ui/smiley_neutral"},
        {&UiStorage::angrySmiley, "ui/smiley_angry"},
        {&UiStorage::checkmark, "ui/checkmark"},
        {&UiStorage::redcross, "ui/redcross"},
        {&UiStorage::hunterCollecting, "ui/hunter_collecting"},
        {&UiStorage::hunterInactive, "ui/hunter_inactive"},
        {&UiStorage::hpIcon, "ui/stat_hp"},
        {&UiStorage::meleeDmgIcon, "ui/stat_melee"},
        {&UiStorage::rangedDmgIcon, "ui/stat_ranged"},
        {&UiStorage::healingIcon, "ui/stat_healing"},
        {&UiStorage::armorIcon, "ui/stat_armor"},
        {&UiStorage::movementspeedIcon, "ui/stat_movement"},
        {&UiStorage::attackrangeIcon, "ui/stat_attackrange"},
        {&UiStorage::buildingSpeedBoostIcon, "ui/building_speed_boost"},
        {&UiStorage::timeIcon, "ui/time"},
        {&UiStorage::filledStar, "ui/star_filled"},
        {&UiStorage::nonFilledStar, "ui/star_empty"},
        {&UiStorage::lockedIcon, "ui/locked"},
        {&UiStorage::lockedBackground, "ui/locked_background"},
        {&UiStorage::resourceCostElement, "ResourceCostElement"},
        {&UiStorage::popupText, "PopupText"},
        {&UiStorage::lockedUnitButton, "LockedUnitButton"},
        {&UiStorage::playerBadgePrefab, "PlayerBadge"},
    };
    for (const Named& n : names) u->*(n.field) = n.name;

    // A count also sets the valid ids: 6 allows 0 to 5. Lists that coverWorldIds() does not grow
    // keep the length they get here.
    u->globalResourceSprites = numbered("resources/global", 6);
    u->localResourceSprites = numbered("resources/local", 3);
    u->craftingResourceSprites = numbered("resources/crafting", 16);
    // As many as the local servers' world has; coverWorldIds adds those of a larger world.
    u->researchIcons = numbered(RESEARCH_ICONS, 68);
    u->researchIconsGrey = numbered(RESEARCH_ICONS_GREY, 68);
    u->tierBackgrounds = numbered("tiers/background", 6);
    u->vellmarkBanners = numbered("vellmark/banner", 12);
    u->vellmarkIcons = numbered("vellmark/icon", 24);
    u->tierBadges = numbered("tiers/badge", 6);
    u->itemTierBadges = numbered("items/tier_badge", 6);
    u->questTierSprites = numbered("quests/tier", 4);
    u->playerProfilePictureSprites = numbered("profile/picture", 16);
    u->chestSprites = numbered("chests/closed", 6);
    u->buildingIcons = numbered("buildings/icon", 11);
    u->selectedUnitBanners = numbered("units/selected_banner", 4);
    u->t10BadgeSprites = numbered("ranking/t10_badge", 10);
    u->tuppesHeads = numbered("explorer/head", 8);
    u->openChestSprites = numbered("chests/open", 6);
    u->playerBadgeIcons = numbered("profile/badge", 12);
    u->playerFlagTypeSprites = numbered(FLAG_TYPES, 7);
    u->playerFlagTierSprites = numbered(FLAG_TIERS, 6);
    u->flagChestSprites = numbered(FLAG_CHESTS, 4);

    u->unitButtons = numbered("UnitButton", 19);
    u->chestPrefabs = numbered("Chest", 6);
    u->chestInventoryPrefabs = numbered("ChestInventory", 6);
    u->inventoryResourcePrefabs = numbered("InventoryResource", 6);
    u->inventoryItemPrefabs = numbered("InventoryItem", 6);
    u->upgradeItemResourcePrefabs = numbered("UpgradeItemResource", 6);
    u->upgradeItemItemPrefabs = numbered("UpgradeItemItem", 6);
    u->chestOpeningVFX = numbered("ChestOpeningVFX", 6);

    u->enemyColor = {0.86f, 0.2f, 0.18f, 1};
    u->myColor = {0.2f, 0.55f, 0.95f, 1};
    u->allyColor = {0.25f, 0.8f, 0.3f, 1};
    // These two colour lists have no checked getter in this class, so a direct index must stay
    // below 6 here and below 3 in moralColors.
    u->lootTierColors = {{0.8f, 0.8f, 0.8f, 1}, {0.3f, 0.8f, 0.3f, 1}, {0.3f, 0.5f, 1, 1},
                         {0.7f, 0.3f, 0.9f, 1}, {1, 0.6f, 0.1f, 1},    {1, 0.2f, 0.2f, 1}};
    u->moralColors = {{0.9f, 0.2f, 0.2f, 1}, {0.95f, 0.8f, 0.2f, 1}, {0.3f, 0.85f, 0.3f, 1}};

    // Pushed in ascending order because a series' position in the list is its id; each of the
    // twelve starts with ITEM_LEVELS sprites, levels 0 to 9.
    for (int series = 0; series < 12; ++series)
        u->itemSeries.push_back({numbered(itemSpritePrefix(series), ITEM_LEVELS)});
    for (int civ = 0; civ < 8; ++civ) u->civVisuals.push_back(civCard(civ));
    return u;
}
