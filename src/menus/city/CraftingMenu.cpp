/*
 * Runs the forge menu: it lists chests, crafting resources and items, and handles equipping,
 * upgrading, disassembling, exchanging and chest opening. Selection frames drive it: a change of
 * selection calls a handler that fills the matching panel, and the confirm buttons then read the
 * selection again and send a request through CraftingController. Changes come back through
 * craftStuffChange, which rebuilds the three lists. Chest opening follows its own path: the
 * request and the chest's flight start together, the validated answer fills hidden loot tiles, and
 * a tap starts the shaking, the reveal and the loot flying out one by one.
 */
#include "menus/city/CraftingMenu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "core/app/AssetIndex.h"
#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "core/app/ToastManager.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/TabSelector.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/CEO.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/InvChest.h"
#include "menus/city/InvItem.h"
#include "menus/city/InvNeededItem.h"
#include "menus/city/InvNeededResource.h"
#include "menus/city/InvPreviewItem.h"
#include "menus/city/InvResource.h"
#include "menus/city/InventoryTile.h"
#include "menus/city/MenuText.h"
#include "world/actions/ApiAnswerChestOpen.h"
#include "world/actions/CraftingController.h"
#include "world/model/InventoryManager.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/ResourceManager.h"
#include "world/rules/ItemEffectCalculator.h"

namespace {

using Effect = ConfigManager::ItemSeries::Item::Effect;

// Ids run from 0 to 15: four families of four tiers, with id / 4 as the family and id % 4 as the
// tier.
constexpr int32_t CRAFTING_RESOURCES = 16;
constexpr int32_t HIGHEST_MATERIAL_TIER = 3;
constexpr int32_t LOOT_FRAME_VARIANTS = 5;
// Child index of the icon inside a loot card. The frames take 0 to 4, so this has to move along
// with LOOT_FRAME_VARIANTS and with the order in which the loot template creates its children.
constexpr int32_t LOOT_ICON = 5;
// Child index, inside the chest's object, of the picture that revealChest swaps for the open
// chest.
constexpr int32_t CHEST_PICTURE = 3;
constexpr const char* BONUS_LINE_TEMPLATE = "ForgeBonusLine";
constexpr const char* SPECIAL_LINE_TEMPLATE = "ForgeSpecialLine";
constexpr const char* LOOT_TEMPLATE = "ForgeLoot";

// Local position each loot card glides to inside its tile once it has been released.
const engine::Vector3 LOOT_CARD_REST{0, -12, 0};

void report(const std::string& what) {
    MyTaskManager::reportException(std::runtime_error("forge: " + what));
}

const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

// Takes a pointer to member, so the sound is read from the storage after the null checks have
// passed.
void play(SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

void setShown(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}
void setShown(SmartButton* b, bool on) {
    if (b) b->gameObject().setActive(on);
}
void setColor(SmartText* t, const engine::Color& c) {
    if (t) t->label()->color = c;
}
void setAlpha(engine::GameObject* o, float a) {
    if (auto* label = o ? o->getComponent<engine::RichText>() : nullptr) label->color.a = a;
}
// Null object or index out of range gives null, which the setShown and setAlpha helpers accept.
engine::GameObject* childOf(engine::GameObject* o, int32_t i) {
    return o && i >= 0 && i < o->childCount() ? o->child(i) : nullptr;
}

// Lives as long as the program, so list can return a reference even when there is no UI storage.
const std::vector<std::string> NO_LIST;
const std::vector<std::string>& list(std::vector<std::string> UiStorage::*member) {
    return ui() ? ui()->*member : NO_LIST;
}

// Falls back to white when there is no UI storage or the lookup yields no colour for the tier.
engine::Color tierColor(int32_t tier) {
    const UiStorage* u = ui();
    if (const engine::Color* c = u ? AssetIndex::at(u->lootTierColors, tier, "lootTierColors") : nullptr)
        return *c;
    return engine::Color::white;
}

// A series of the rules, or null with the miss reported.
const ConfigManager::ItemSeries* seriesAt(int32_t id) {
    try {
        return &ConfigManager::getItemSeries(id);
    } catch (const ConfigManager::LookupError& e) {
        report(e.what());
        return nullptr;
    }
}

// The order has to match the category enum, whose value is the index here. The same value picks
// the worn slot in rebuildItems, so the slots made in build follow this order as well.
const char* categoryName(ConfigManager::ItemSeries::Category c) {
    static constexpr std::array<const char*, 8> names = {"HELMET", "WEAPON",     "SHOES", "PANTS",
                                                         "GLOVES", "CHESTPLATE", "RING",  "BELT"};
    const auto i = static_cast<size_t>(c);
    return i < names.size() ? names[i] : "";
}

// The text key is the family prefix plus the tier: resource 6 gives 6 / 4 = 1 and 6 % 4 = 2, so
// CRAFTING_BASIC_2_2. An id out of range comes back as its plain number.
std::string craftingResourceName(int32_t r) {
    static constexpr std::array<const char*, 4> families = {"CRAFTING_BASIC_1_", "CRAFTING_BASIC_2_",
                                                            "CRAFTING_DAMAGE_", "CRAFTING_TANK_"};
    if (r < 0 || r >= CRAFTING_RESOURCES) return std::to_string(r);
    return families[static_cast<size_t>(r / 4)] + std::to_string(r % 4);
}

std::string diplomacyName(DiplomacyStatus s) {
    switch (s) {
        case DiplomacyStatus::NEUTRAL:
            return "NEUTRAL";
        case DiplomacyStatus::MINE:
            return "MINE";
        case DiplomacyStatus::ALLY:
            return "ALLY";
        case DiplomacyStatus::ENEMY:
            return "ENEMY";
    }
    // A value outside the four cases is printed as its number.
    return std::to_string(static_cast<int32_t>(s));
}

std::string text(std::string_view key) {
    return MenuText::get(key);
}

// Each entry in a colour tag, joined with ", " and the language's "and" before the last.
template <class T, class Name>
std::string colouredList(const std::vector<T>& entries, Name name) {
    std::vector<std::string> parts;
    for (const T& e : entries) parts.push_back("<color=#FFBC47>" + text(name(e)) + "</color>");
    return Utils::printList(parts);
}

// RoundHalfEven((f - 1) x 100), the product in single precision.
int32_t pct(float f) {
    // 1.15 is stored slightly low, so the product is just under 15 and plain truncation would show
    // 14; rounding gives 15. A factor of 0.9 gives -10.
    const float product = (f - 1.f) * 100.f;
    return static_cast<int32_t>(Utils::roundHalfEven(product));
}

std::string fill(std::string_view pattern, const std::vector<LanguageStorage::Arg>& values) {
    bool misfit = false;
    return LanguageStorage::format(pattern, values, misfit);
}

bool isEquipped(const Player::EquippedItems& worn, int32_t series, int32_t level) {
    return std::find(worn.begin(), worn.end(), std::make_pair(series, level)) != worn.end();
}

// The count includes a piece that is being worn. Indices outside the player's table count as none
// owned.
int32_t ownedCount(int32_t series, int32_t level) {
    const auto& items = PlayerManager::getMyself().items;
    if (series < 0 || level < 0 || static_cast<size_t>(series) >= items.size() ||
        static_cast<size_t>(level) >= items[static_cast<size_t>(series)].size())
        return 0;
    return items[static_cast<size_t>(series)][static_cast<size_t>(level)];
}

void setStars(const std::vector<engine::Image*>& stars, int32_t level) {
    const UiStorage* u = ui();
    // Levels start at 0 and the star of the level itself is filled: level 1 fills stars 0 and 1
    // and leaves the rest empty.
    for (size_t k = 0; k < stars.size(); ++k)
        if (stars[k] && u)
            stars[k]->spriteName = static_cast<int32_t>(k) <= level ? u->filledStar : u->nonFilledStar;
}

std::string badge(int32_t level) {
    // Levels 0 and 1 share the first badge; level 2 takes the second and level 3 the third.
    return InventoryTile::sprite(list(&UiStorage::itemTierBadges), std::max(0, level - 1), "itemTierBadges");
}

std::string templateAt(std::vector<std::string> UiStorage::*member, int32_t index, const char* name) {
    return InventoryTile::sprite(list(member), index, name);
}

}  // namespace

int32_t CraftingMenu::getMaterialTier(int32_t resource) {
    // Resource 7 gives 7 % 4 = 3 and resource 8 starts the next family at 0. Ids outside 1 to 15
    // give 0, so the result fits a list with one entry per tier.
    return resource >= 1 && resource <= 15 ? resource % 4 : 0;
}

int64_t CraftingMenu::exchangePrice(float w, float factor) {
    // Written as a negated comparison so that a NaN factor is refused along with zero and negative
    // ones. Otherwise the price in source units is the wanted amount divided by the factor, cut to
    // a whole number: 5 wanted at a factor of 0.25 cost 20.
    if (!(factor > 0.f)) return 0;
    return static_cast<int64_t>(w / factor);
}

// ---- lifecycle

void CraftingMenu::onEnable() {
    OverlayMenu::onEnable();
    if (tabSelectFrame && inventoryChestTabSelector) tabSelectFrame->selectThis(inventoryChestTabSelector);
    redisplayInventoryContent();
    // Held while the menu is enabled and dropped in onDisable, so a closed forge does not rebuild
    // its lists; the redisplay above catches up on what changed in between.
    craftStuffChanged =
        CraftingController::craftStuffChange.subscribe([this] { redisplayInventoryContent(); });
    if (hideNewItemsIndicators) hideNewItemsIndicators();
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->startForgeAmbient();
}

void CraftingMenu::onDisable() {
    craftStuffChanged.reset();
    OverlayMenu::onDisable();
    if (!G::S || !G::S->mainSoundSystem) return;
    // The forge's ambient sound gives way to that of the view behind the menu. Without a view
    // controller the city's is used.
    if (InGameCityMenus::S && InGameCityMenus::S->ceo &&
        InGameCityMenus::S->ceo->getActiveViewType() == CEO::ViewType::MAP)
        G::S->mainSoundSystem->startMapAmbient();
    else
        G::S->mainSoundSystem->startCityAmbient();
}

void CraftingMenu::update(float dt) {
    OverlayMenu::update(dt);
    if (!chestOpeningPanel || !chestOpeningPanel->activeSelf()) return;
    // Share of the remaining distance covered in this frame. The clamp keeps a long frame from
    // overshooting: with a speed of 4, a frame of 0.5 s would give 2 and is held at 1.
    const float step = std::clamp(dt * chestFlightSpeed, 0.f, 1.f);
    if (chestStillFlying) {
        chestFlightTimeLeft = std::max(0.f, chestFlightTimeLeft - dt);
        if (chestToOpen) {
            engine::Transform& t = chestToOpen->transform();
            t.localPosition = engine::Vector3::lerp(t.localPosition, engine::Vector3::zero, step);
            t.localScale = engine::Vector3::lerp(t.localScale, engine::Vector3::one, step);
        }
        // The count stays invisible until half a second before landing, then fades in: at 0.25 s
        // left the alpha is 0.5, at 0 it is 1.
        if (chestOpeningChestCount)
            chestOpeningChestCount->label()->color.a = std::clamp(1.f - 2.f * chestFlightTimeLeft, 0.f, 1.f);
        // The timer, not the chest's position, ends the flight. The skip button appears now, so
        // the chest cannot be opened through it while still in the air.
        if (chestFlightTimeLeft <= 0.f) {
            chestStillFlying = false;
            setShown(skipChestLootAnimationButton, true);
        }
    }
    const float lootStep = std::clamp(dt * lootFlightSpeed, 0.f, 1.f);
    // Moves just the tiles flyOutLoot has released; lootFlyingOutIndex is their count, and the
    // later tiles stay as they are until their turn.
    for (int32_t i = 0; i < lootFlyingOutIndex && static_cast<size_t>(i) < lootTiles.size(); ++i) {
        engine::GameObject* tile = lootTiles[static_cast<size_t>(i)];
        if (engine::GameObject* card = childOf(tile, 0)) {
            engine::Transform& t = card->transform();
            t.localPosition = engine::Vector3::lerp(t.localPosition, LOOT_CARD_REST, lootStep);
        }
        // Children 1 and 2 are the count and the name. Adding dt to an alpha that starts at 0
        // fades them in over one second.
        for (int32_t k : {1, 2})
            if (auto* label = childOf(tile, k) ? childOf(tile, k)->getComponent<engine::RichText>() : nullptr)
                label->color.a = std::min(1.f, label->color.a + dt);
    }
    if (chestShaking) {
        if (chestToOpen) {
            engine::Transform& t = chestToOpen->transform();
            // The chest turns towards 15 degrees on one side, and the timer below swaps the side
            // each time it runs out, which makes the shaking.
            const engine::Quaternion target =
                engine::Quaternion::euler(0, 0, chestShakingLeft ? -15.f : 15.f);
            t.localRotation = engine::Quaternion::slerp(t.localRotation, target, dt * chestShakeSpeed);
        }
        chestShakeDirectionChangeTimeLeft -= dt;
        if (chestShakeDirectionChangeTimeLeft < 0.f) {
            chestShakeDirectionChangeTimeLeft = chestShakeDirectionChangeTime;
            chestShakingLeft = !chestShakingLeft;
        }
    }
}

// ---- inventory

void CraftingMenu::redisplayInventoryContent() {
    // All three lists are thrown away and built again from the player's data, so pointers to their
    // tiles must not be kept across this call.
    rebuildChests();
    rebuildResources();
    rebuildItems();
}

void CraftingMenu::rebuildChests() {
    if (!inventoryChestListParent) return;
    Utils::clearChildren(inventoryChestListParent, 0);
    const auto& chests = PlayerManager::getMyself().chests;
    // No chest data leaves the list empty, as it has been cleared already.
    if (!chests) return;
    for (size_t t = 0; t < chests->size(); ++t) {
        // The position in the list is the chest tier, which also selects the template. Tiers with
        // no chest get no tile.
        if ((*chests)[t] == 0) continue;
        const std::string name =
            templateAt(&UiStorage::chestInventoryPrefabs, static_cast<int32_t>(t), "chestInventoryPrefabs");
        if (name.empty()) continue;
        if (auto* tile = InventoryTile::instantiate<InvChest>(*inventoryChestListParent, name))
            tile->setInfo(static_cast<int32_t>(t));
    }
}

void CraftingMenu::rebuildResources() {
    if (!inventoryResourceListParent) return;
    Utils::clearChildren(inventoryResourceListParent, 0);
    for (int32_t r = 0; r < CRAFTING_RESOURCES; ++r) {
        // Resources of equal tier share a template: 2, 6, 10 and 14 all use the one at index 2. A
        // resource with nothing stored still gets its tile.
        const std::string name =
            templateAt(&UiStorage::inventoryResourcePrefabs, getMaterialTier(r), "inventoryResourcePrefabs");
        if (name.empty()) continue;
        if (auto* tile = InventoryTile::instantiate<InvResource>(*inventoryResourceListParent, name))
            tile->setInfos(r);
    }
}

void CraftingMenu::rebuildItems() {
    const LocalMe& me = PlayerManager::getMyself();
    const auto& worn = me.equippedItems;
    bool anyTile = false;
    if (inventoryItemListParent) {
        Utils::clearChildren(inventoryItemListParent, 0);
        for (size_t i = 0; i < me.items.size(); ++i)
            for (size_t j = 0; j < me.items[i].size(); ++j) {
                const auto series = static_cast<int32_t>(i), level = static_cast<int32_t>(j);
                // A worn piece is part of the owned count but is shown in its slot, so it is taken
                // off here: three owned with one worn leaves a tile with 2.
                const int32_t e = isEquipped(worn, series, level) ? 1 : 0;
                const int32_t count = me.items[i][j] - e;
                if (count == 0) continue;
                // Nothing owned but one worn gives -1. The contradiction is reported and the tile
                // left out, so a negative stack does not reach the disassembly.
                if (count < 0) {
                    report("item " + std::to_string(series) + "-" + std::to_string(level) +
                           " is worn but not owned");
                    continue;
                }
                const std::string name =
                    templateAt(&UiStorage::inventoryItemPrefabs, level, "inventoryItemPrefabs");
                if (name.empty()) continue;
                if (auto* tile = InventoryTile::instantiate<InvItem>(*inventoryItemListParent, name)) {
                    tile->setInfos(series, level, count);
                    anyTile = true;
                }
            }
    }
    // The slots are emptied first, so an item taken off since the last rebuild does not linger.
    for (engine::GameObject* slot : equippedItemParents) Utils::clearChildren(slot, 0);
    for (const auto& [series, level] : worn) {
        const ConfigManager::ItemSeries* s = seriesAt(series);
        if (!s) continue;
        // The category value is the slot's index; the slots were created in that order.
        engine::GameObject* const* slot =
            AssetIndex::at(equippedItemParents, static_cast<int64_t>(s->category), "equippedItemParents");
        const std::string name = templateAt(&UiStorage::inventoryItemPrefabs, level, "inventoryItemPrefabs");
        if (!slot || !*slot || name.empty()) continue;
        if (auto* tile = InventoryTile::instantiate<InvItem>(**slot, name)) tile->setInfos(series, level, 1);
    }
    // The hint needs both to be empty: a player whose one item is worn has no list tile but does
    // not see it.
    setShown(inventoryNoItemsHint, worn.empty() && !anyTile);
}

void CraftingMenu::onInventoryTabChange() {
    // The worn slots are visible on the item tab alone. Leaving that tab also closes the details
    // and any half-finished upgrade or disassembly.
    const bool itemTab = tabSelectFrame && inventoryItemTabSelector &&
                         tabSelectFrame->getSelectedElement() == inventoryItemTabSelector;
    if (itemEquipPanel) setShown(&itemEquipPanel->gameObject(), itemTab);
    if (itemTab) return;
    setShown(itemDetailPanel, false);
    hideCraftingOrDestroyDetails();
}

void CraftingMenu::hideCraftingOrDestroyDetails() {
    setShown(confirmCraftButton, false);
    setShown(confirmDestroyButton, false);
    setShown(upgradeOrDestroyPanel, false);
    // showDestroyDetails hides the equip and disassemble buttons, so they are brought back here as
    // long as a list item is still selected.
    if (inventoryItem && inventoryItem->getSelected<InvItem>()) {
        setShown(equipButton, true);
        setShown(destroyButton, true);
    }
}

void CraftingMenu::hideItemDetails() {
    setShown(itemDetailPanel, false);
}

void CraftingMenu::onItemSelectChange() {
    // A confirm panel left over from the previous item is closed first, so its button cannot be
    // pressed for the new one.
    hideCraftingOrDestroyDetails();
    const InvItem* tile = inventoryItem ? inventoryItem->getSelected<InvItem>() : nullptr;
    if (!tile) {
        hideItemDetails();
        setShown(equipButton, false);
        setShown(destroyButton, false);
        return;
    }
    setShown(equipButton, true);
    setShown(destroyButton, true);
    if (previewItemFrame) previewItemFrame->unselectAll();
    if (itemEquipPanel) setShown(&itemEquipPanel->gameObject(), true);
    // The ladder is given the new series before the details show, so choosing a level there refers
    // to this item.
    updateItemSeries(tile->itemID, tile->itemLvl);
    showItemDetails(tile->itemID, tile->itemLvl);
    // Remembers that the choice came from the list. showCraftingDetails and
    // onConfirmCraftButtonClicked read it to decide whether the worn piece may be used up by an
    // upgrade.
    lastSelectedItemIsEquippedOne = false;
}

void CraftingMenu::onEquippedItemSelectChange() {
    // Counterpart of onItemSelectChange for the worn slots: it offers taking the item off instead
    // of equipping or disassembling it, and marks the worn piece as the source of an upgrade.
    const InvItem* tile = itemEquipPanel ? itemEquipPanel->getSelected<InvItem>() : nullptr;
    if (!tile) {
        hideItemDetails();
        setShown(unequipButton, false);
        return;
    }
    setShown(unequipButton, true);
    if (previewItemFrame) previewItemFrame->unselectAll();
    updateItemSeries(tile->itemID, tile->itemLvl);
    showItemDetails(tile->itemID, tile->itemLvl);
    lastSelectedItemIsEquippedOne = true;
}

void CraftingMenu::updateItemSeries(int32_t seriesId, int32_t level) {
    // Slot k of the ladder stands for level k, and the last argument is true for slots above the
    // item's own level: at level 1 that is slots 2 and 3.
    for (size_t k = 0; k < previewItems.size(); ++k)
        if (previewItems[k])
            previewItems[k]->setInfo(seriesId, static_cast<int32_t>(k), level < static_cast<int32_t>(k));
}

std::string CraftingMenu::restrictionSuffix(const Effect& effect) {
    // This flag replaces the other restrictions: the note is returned at once and the class,
    // territory and age limits are not printed.
    if (effect.only_and_always_against_barb)
        return " <color=#FF6060>" + text("against") + " " + text("pirate") + "</color>";
    std::string suffix;
    auto className = [](MilitaryClass c) { return enumName(c); };
    if (effect.restr_for) {
        // The age is added to the class list unless it is ANTIKE, the value that sets no lower
        // limit in the text. The plus sign marks it as a minimum.
        if (effect.min_zeitalter != ConfigManager::Zeitalter::ANTIKE) {
            const char* age =
                effect.min_zeitalter == ConfigManager::Zeitalter::MODERNE ? "MODERNE" : "RENASSAINCE";
            suffix += " " + text("for") + " (<color=#90FDFF>" + text(age) + "+) </color>" +
                      colouredList(*effect.restr_for, className);
        } else {
            suffix += " " + text("for") + " " + colouredList(*effect.restr_for, className);
        }
    }
    if (effect.restr_against)
        suffix += " " + text("against") + " " + colouredList(*effect.restr_against, className);
    if (effect.restr_starttile)
        suffix += " " + text("on") + " " + colouredList(*effect.restr_starttile, diplomacyName) + " " +
                  text("territory");
    return suffix;
}

std::vector<CraftingMenu::EffectLine> CraftingMenu::effectLines(const Effect& effect) {
    // Each line is formatted first and the suffix appended after, so that braces in a translated
    // class name never reach the formatter.
    const std::string suffix = restrictionSuffix(effect);
    std::vector<EffectLine> out;
    // For lines with an icon: the effect type is stored as a number, which showItemDetails later
    // uses as an index into its icon table.
    auto basic = [&](std::string line, ItemEffectType type) {
        out.push_back({std::move(line) + suffix, static_cast<int32_t>(type)});
    };
    // A factor of 1 and a bonus of 0 change nothing, so they produce no line; the fields below
    // follow the same rule. Healing picks its sign at run time: 1.2 prints +20%, while 0.8 prints
    // -20% with the minus coming from the number.
    if (effect.healing != 1.f)
        basic(fill("<color=#7CFF53>{2}{0}% {1}</color>",
                   {pct(effect.healing), text("healing"), effect.healing > 1.f ? "+" : ""}),
              ItemEffectType::HELAING);
    if (effect.meleedmg != 1.f)
        basic(fill("<color=#7CFF53>+{0}% {1}</color>", {pct(effect.meleedmg), text("basedamage")}),
              ItemEffectType::MELEEDMG);
    if (effect.rangeddmg != 1.f)
        basic(fill("<color=#7CFF53>+{0}% {1}</color>", {pct(effect.rangeddmg), text("rangedamage")}),
              ItemEffectType::RANGEDDMG);
    if (effect.armor != 0)
        basic(fill("<color=#7CFF53>+{0} {1}</color>", {effect.armor, text("armor")}), ItemEffectType::ARMOR);
    if (effect.movementspeed != 0)
        basic(fill("<color=#7CFF53>+{0} {1}</color>", {effect.movementspeed, text("range")}),
              ItemEffectType::MOVEMENT);
    if (effect.attackrange != 0)
        basic(fill("<color=#7CFF53>+{0} {1}</color>", {effect.attackrange, text("attackrange")}),
              ItemEffectType::ATTACKRANGE);
    if (effect.bonus_multiplier)
        for (const auto& m : *effect.bonus_multiplier) {
            const std::string name = text("ITEM_EFFECT-" + m.affected);
            // The factor's value selects the wording: 1.5 prints +50%, 0 prints "no" with the
            // name, and -1 prints "inverted". Other values have no wording, so they are reported
            // and give no line.
            if (m.factor > 1.f) {
                out.push_back({fill("<color=#7CFF53>+{0}% {1}</color>", {pct(m.factor), name}) + suffix});
            } else if (m.factor == 0.f) {
                out.push_back({fill("<color=#7CFF53>" + text("no") + "  {0}</color>", {name}) + suffix});
            } else if (m.factor == -1.f) {
                out.push_back({fill("<color=#7CFF53>{0} <color=#90FDFF>", {name}) + text("inverted") +
                               "</color> " + suffix});
            } else {
                report("MIST HIER ITEM " + MenuText::decimal(m.factor));
            }
        }
    if (effect.special)
        for (const std::string& x : *effect.special) out.push_back({text("ITEM_EFFECT-" + x) + suffix});
    return out;
}

void CraftingMenu::showItemDetails(int32_t seriesId, int32_t level) {
    setShown(itemDetailPanel, true);
    const ConfigManager::ItemSeries* series = seriesAt(seriesId);
    // The heading is filled even for an unknown series, with an empty name and category, so the
    // previous item's text does not stay on screen.
    UiBuild::writeText(itemName, series ? series->getTranslatedName(level) : "");
    setColor(itemName, tierColor(level));
    UiBuild::writeText(itemCategory, series ? text(categoryName(series->category)) : "");
    UiBuild::writeText(itemRarity, text("rarity" + std::to_string(level)));
    setStars(itemRarityStars, level);
    if (itemRarityImg) itemRarityImg->spriteName = badge(level);

    // Cleared before the early returns below; otherwise a failed lookup would leave the last
    // item's bonuses under the new heading.
    Utils::clearChildren(itemBonusGrid, 0);
    Utils::clearChildren(itemSpecialBonusGrid, 0);
    if (!series) return;
    std::vector<Effect> effects;
    try {
        // The effects are gathered by series and level and may hit a missing rule. In that case
        // the heading stays and the grids remain empty.
        effects = ItemEffectCalculator::getCumulatedEffects(seriesId, level);
    } catch (const ConfigManager::LookupError& e) {
        report(e.what());
        return;
    }
    const UiStorage* u = ui();
    for (const Effect& effect : effects)
        for (const EffectLine& line : effectLines(effect)) {
            // A negative icon type marks a line without an icon. It goes to the special grid with
            // its own template; the others go to the bonus grid.
            engine::GameObject* grid = line.iconType >= 0 ? itemBonusGrid : itemSpecialBonusGrid;
            const std::string& prefab = line.iconType >= 0 ? itemBonusPrefab : itemBonusSpecialPrefab;
            engine::GameObject* o = grid ? engine().instantiate(prefab, grid) : nullptr;
            if (!o) continue;
            InventoryTile::setText(o, line.text);
            if (line.iconType < 0 || !u) continue;
            // Indexed by the number stored from ItemEffectType, so the order here has to follow
            // that enum's values. A new effect type with an icon needs an entry in this table too.
            const std::string* icons[] = {&u->meleeDmgIcon, &u->rangedDmgIcon,     &u->healingIcon,
                                          &u->armorIcon,    &u->movementspeedIcon, &u->attackrangeIcon};
            if (auto* icon = childOf(o, 0) ? childOf(o, 0)->getComponent<engine::Image>() : nullptr)
                icon->spriteName = *icons[line.iconType];
        }
}

void CraftingMenu::onEquipItemClicked() {
    const InvItem* tile = inventoryItem ? inventoryItem->getSelected<InvItem>() : nullptr;
    // Just sends the request. The list and the slots are redrawn when craftStuffChange fires, not
    // here.
    if (tile && InGameCityMenus::S && InGameCityMenus::S->craftingController)
        InGameCityMenus::S->craftingController->requestItemEquip(tile->itemID, tile->itemLvl);
}

void CraftingMenu::onUnequipItemClicked() {
    const InvItem* tile = itemEquipPanel ? itemEquipPanel->getSelected<InvItem>() : nullptr;
    if (tile && InGameCityMenus::S && InGameCityMenus::S->craftingController)
        InGameCityMenus::S->craftingController->requestItemUnequip(tile->itemID, tile->itemLvl);
}

// ---- upgrade and disassembly

void CraftingMenu::onPreviewItemSelectChange() {
    const InvPreviewItem* slot = previewItemFrame ? previewItemFrame->getSelected<InvPreviewItem>() : nullptr;
    if (!slot) {
        hideCraftingOrDestroyDetails();
        return;
    }
    // Level 0 has no lower level to be made from, so its slot shows the details without an
    // upgrade. Higher slots open the panel with the materials.
    if (slot->itemLvl >= 1) {
        showCraftingDetails();
    } else {
        if (itemEquipPanel) setShown(&itemEquipPanel->gameObject(), true);
        hideCraftingOrDestroyDetails();
    }
    showItemDetails(slot->itemID, slot->itemLvl);
}

void CraftingMenu::showCraftingDetails() {
    const InvPreviewItem* slot = previewItemFrame ? previewItemFrame->getSelected<InvPreviewItem>() : nullptr;
    if (!slot || slot->itemLvl < 1) return;
    // v is the level to be made, and one piece of level v - 1 is used up for it. The costs come
    // from the entry for v.
    const int32_t s = slot->itemID, v = slot->itemLvl;
    const ConfigManager::ItemSeries* series = seriesAt(s);
    if (!series) return;
    const ConfigManager::ItemSeries::Item* item = AssetIndex::at(series->level, v, "item levels");
    if (!item) return;

    if (itemEquipPanel) setShown(&itemEquipPanel->gameObject(), false);
    setShown(upgradeOrDestroyPanel, true);
    if (upgradeOrDestroyIcon) upgradeOrDestroyIcon->spriteName = InventoryTile::itemSprite(s, v);
    UiBuild::writeText(destroyCraftText, text("needed_materials"));
    Utils::clearChildren(destroyCraftMaterialListParent, 0);

    // From the list only the pieces not worn count; from the worn slot the worn one is upgraded.
    const auto& worn = PlayerManager::getMyself().equippedItems;
    int32_t owned = ownedCount(s, v - 1);
    // Example: one level 1 piece is owned and worn. Chosen in the list, owned drops to 0 and the
    // upgrade stays locked; chosen in its slot, it remains 1 and can be upgraded.
    if (!lastSelectedItemIsEquippedOne && isEquipped(worn, s, v - 1)) owned = std::max(0, owned - 1);
    if (destroyCraftMaterialListParent) {
        const std::string name =
            templateAt(&UiStorage::upgradeItemItemPrefabs, v - 1, "upgradeItemItemPrefabs");
        if (auto* tile = name.empty() ? nullptr
                                      : InventoryTile::instantiate<InvNeededItem>(
                                            *destroyCraftMaterialListParent, name))
            tile->setInfos(s, v - 1, owned, 1);
    }
    // The button needs a source piece and every cost covered. A missing material does not end the
    // loop, so the player still sees the full list of what is needed.
    bool ok = owned > 0;
    for (const auto& cost : item->costs) {
        const auto c = static_cast<int32_t>(cost.craftingresourceID);
        ok = ok && ResourceManager::getCraftingResStorage(c) >= cost.amount;
        if (!destroyCraftMaterialListParent) continue;
        const std::string name = templateAt(&UiStorage::upgradeItemResourcePrefabs, getMaterialTier(c),
                                            "upgradeItemResourcePrefabs");
        auto* tile = name.empty() ? nullptr
                                  : InventoryTile::instantiate<InvNeededResource>(
                                        *destroyCraftMaterialListParent, name);
        if (!tile) continue;
        tile->setInfosUpgrade(c, cost.amount);
        if (!tile->button) continue;
        // Pressing a material leads to where it can be gained: the handler finds the exchange that
        // yields c, opens the resource tab and clicks the tile of its source resource. A material
        // that no exchange yields does nothing.
        tile->button->addOnClickListener([this, c] {
            const auto& exchanges = ConfigManager::tables().craftingResourceExchanges;
            auto x = std::find_if(exchanges.begin(), exchanges.end(),
                                  [c](const auto& e) { return static_cast<int32_t>(e.resourceIDTo) == c; });
            if (x == exchanges.end()) return;
            if (tabSelectFrame && inventoryResourceTabSelector)
                tabSelectFrame->selectThis(inventoryResourceTabSelector);
            if (!inventoryResourceListParent) return;
            for (InvResource* r : inventoryResourceListParent->getComponentsInChildren<InvResource>(true))
                if (r->resource == static_cast<int32_t>(x->resourceIDFrom)) r->onClick();
        });
    }
    // Upgrade and disassembly share this panel, so the other confirm button has to be hidden.
    setShown(confirmDestroyButton, false);
    setShown(confirmCraftButton, true);
    if (confirmCraftButton) confirmCraftButton->setInteractable(ok);
}

void CraftingMenu::onConfirmCraftButtonClicked() {
    const InvPreviewItem* slot = previewItemFrame ? previewItemFrame->getSelected<InvPreviewItem>() : nullptr;
    if (!slot || slot->itemLvl < 1) return;
    // Copied out before the panels change, as the calls below may alter the selection while the
    // request still needs both values.
    const int32_t s = slot->itemID, v = slot->itemLvl;
    if (itemEquipPanel) setShown(&itemEquipPanel->gameObject(), true);
    // The new item is presented on the press, ahead of the request, and so does not wait for an
    // answer.
    showHypePanel(s, v);
    hideItemDetails();
    // Checked again here because the piece may have been taken off since it was selected; a list
    // piece is used then.
    const bool useEquipped =
        lastSelectedItemIsEquippedOne && isEquipped(PlayerManager::getMyself().equippedItems, s, v - 1);
    if (InGameCityMenus::S && InGameCityMenus::S->craftingController)
        InGameCityMenus::S->craftingController->requestItemUpgrade(s, v, useEquipped);
}

void CraftingMenu::showHypePanel(int32_t seriesId, int32_t level) {
    if (newItemHypeImage) newItemHypeImage->spriteName = InventoryTile::itemSprite(seriesId, level);
    const ConfigManager::ItemSeries* series = seriesAt(seriesId);
    UiBuild::writeText(newItemHypeName, series ? series->getTranslatedName(level) : "");
    setColor(newItemHypeName, tierColor(level));
    if (newItemHypeEffect) newItemHypeEffect->color = tierColor(level);
    UiBuild::writeText(newItemHypeRarity, text("rarity" + std::to_string(level)));
    setStars(newItemHypeRarityStars, level);
    if (NewItemHypeRarityImage) NewItemHypeRarityImage->spriteName = badge(level);
    // The panel is activated before its animator gets the trigger, so the animation starts on a
    // visible object.
    setShown(newItemHypePanel, true);
    if (hypeAnimator1) hypeAnimator1->setTrigger(Spawn);
}

void CraftingMenu::hideHypePanel() {
    setShown(newItemHypePanel, false);
}

void CraftingMenu::onCraftOrDestroyCancelButtonClicked() {
    // The ladder's selection is dropped as well, so the same level can be picked again afterwards.
    if (previewItemFrame) previewItemFrame->unselectAll();
    if (itemEquipPanel) setShown(&itemEquipPanel->gameObject(), true);
    hideCraftingOrDestroyDetails();
}

void CraftingMenu::showDestroyDetails() {
    const InvItem* tile = inventoryItem ? inventoryItem->getSelected<InvItem>() : nullptr;
    if (!tile) return;
    const ConfigManager::ItemSeries* series = seriesAt(tile->itemID);
    // Verifies that the level exists in the rules before the refunds for it are calculated.
    if (!series || !AssetIndex::at(series->level, tile->itemLvl, "item levels")) return;
    if (itemEquipPanel) setShown(&itemEquipPanel->gameObject(), false);
    setShown(upgradeOrDestroyPanel, true);
    if (upgradeOrDestroyIcon)
        upgradeOrDestroyIcon->spriteName = InventoryTile::itemSprite(tile->itemID, tile->itemLvl);
    UiBuild::writeText(destroyCraftText, text("gained_materials"));
    Utils::clearChildren(destroyCraftMaterialListParent, 0);
    if (destroyCraftMaterialListParent)
        for (const auto& refund : series->calcRefunds(tile->itemLvl)) {
            const auto c = static_cast<int32_t>(refund.craftingresourceID);
            const std::string name = templateAt(&UiStorage::upgradeItemResourcePrefabs, getMaterialTier(c),
                                                "upgradeItemResourcePrefabs");
            if (auto* t = name.empty() ? nullptr
                                       : InventoryTile::instantiate<InvNeededResource>(
                                             *destroyCraftMaterialListParent, name))
                t->setInfosDisassemble(c, static_cast<int64_t>(tile->amountInt) * refund.amount);
        }
    // While the confirmation is open its button stands in for these two;
    // hideCraftingOrDestroyDetails restores them.
    setShown(equipButton, false);
    setShown(destroyButton, false);
    setShown(confirmDestroyButton, true);
}

void CraftingMenu::onConfirmDestoryButtonClicked() {
    const InvItem* tile = inventoryItem ? inventoryItem->getSelected<InvItem>() : nullptr;
    if (!tile) return;
    // Taken from the tile before the panels change. The count is the one the list shows, so a worn
    // piece is not part of it.
    const int32_t s = tile->itemID, v = tile->itemLvl, n = tile->amountInt;
    setShown(upgradeOrDestroyPanel, false);
    if (itemEquipPanel) setShown(&itemEquipPanel->gameObject(), true);
    hideItemDetails();
    if (InGameCityMenus::S && InGameCityMenus::S->craftingController)
        InGameCityMenus::S->craftingController->requestDisassembleItem(s, v, n);
}

// ---- resource exchange

namespace {

// The tile's exchange, or none when it has none or one that cannot be priced.
std::optional<ConfigManager::CraftingResourceExchange> usableExchange(const InvResource& tile) {
    auto x = tile.getExchange();
    // Covers zero, negative and NaN factors, which would break the divisions in the slider code.
    if (x && !(x->factor > 0.f)) return std::nullopt;
    return x;
}

}  // namespace

void CraftingMenu::onResourceSelectChange() {
    const InvResource* tile = inventoryResource ? inventoryResource->getSelected<InvResource>() : nullptr;
    if (tile)
        showResourceUpgradePanel(*tile);
    else
        hideResourceUpgradePanel();
}

void CraftingMenu::showResourceUpgradePanel(const InvResource& tile) {
    const int32_t c = tile.resource;
    const int32_t t = getMaterialTier(c);
    // The top tier is not looked up at all. It shares the plain window, with name, icon and stock,
    // with resources that have no usable exchange.
    const auto x = t < HIGHEST_MATERIAL_TIER ? usableExchange(tile) : std::nullopt;
    const int64_t stored = ResourceManager::getCraftingResStorage(c);
    if (!x) {
        UiBuild::writeText(resourceAmountHighestTier, Utils::roundValue(static_cast<float>(stored), false));
        UiBuild::writeText(resourceNameHighestTier, text(craftingResourceName(c)));
        if (resourceIconHighestTier)
            resourceIconHighestTier->spriteName = InventoryTile::craftingResourceSprite(c);
        setShown(highestResourceWindow, true);
        setShown(resourceUpgradePanel, false);
        return;
    }
    const auto d = static_cast<int32_t>(x->resourceIDTo);
    // One background exists per tier and just the one matching the resource's tier is shown, here
    // for the source and below for the target.
    for (size_t i = 0; i < fromResourceBackgrounds.size(); ++i)
        setShown(fromResourceBackgrounds[i], static_cast<int32_t>(i) == t);
    for (size_t i = 0; i < toResourceBackgrounds.size(); ++i)
        setShown(toResourceBackgrounds[i], static_cast<int32_t>(i) == getMaterialTier(d));
    if (fromResource) fromResource->spriteName = InventoryTile::craftingResourceSprite(c);
    if (toResource) toResource->spriteName = InventoryTile::craftingResourceSprite(d);
    UiBuild::writeText(fromResourceName, text(craftingResourceName(c)));
    UiBuild::writeText(toResourceName, text(craftingResourceName(d)));
    if (amountSlider) {
        // The slider counts target units, so the maximum is the stock times the factor, rounded
        // down: 100 stored at 0.25 give 25. It is held at 1 or more to keep the range valid; if
        // even one unit is too dear, the handler below locks the button.
        const float maximum = std::max(1.f, std::floor(static_cast<float>(stored) / (1.f / x->factor)));
        amountSlider->setMinValue(1.f);
        amountSlider->setMaxValue(maximum);
        amountSlider->setValueWithoutNotify(std::max(1.f, maximum * 0.5f));
    }
    // The value was set without notification, so the amounts and the button would keep their
    // previous state without this call.
    resourceUpgradeSliderChange();
    setShown(resourceUpgradePanel, true);
    setShown(highestResourceWindow, false);
}

void CraftingMenu::hideResourceUpgradePanel() {
    setShown(highestResourceWindow, false);
    setShown(resourceUpgradePanel, false);
}

void CraftingMenu::resourceUpgradeSliderChange() {
    const InvResource* tile = inventoryResource ? inventoryResource->getSelected<InvResource>() : nullptr;
    const auto x = tile ? usableExchange(*tile) : std::nullopt;
    if (!x || !amountSlider) return;
    const float w = amountSlider->value();
    // At a factor of 0.25, 10 wanted units cost 40. With 30 in stock the label shows a red 30
    // beside 40 and the button is locked.
    const int64_t pay = exchangePrice(w, x->factor);
    const int64_t have = ResourceManager::getCraftingResStorage(static_cast<int32_t>(x->resourceIDFrom));
    UiBuild::writeText(toResourceAmount,
                       Utils::roundValue(static_cast<float>(static_cast<int64_t>(w)), false));
    const std::string haveText = Utils::roundValue(static_cast<float>(have), false);
    const std::string payText = Utils::roundValue(static_cast<float>(pay), false);
    UiBuild::writeText(fromResourceAmount,
                       (have < pay ? "<color=red>" + haveText + "</color>" : haveText) + " / " + payText);
    if (upgradeResourceButton) upgradeResourceButton->setInteractable(have >= pay);
}

void CraftingMenu::resourceUpgradeButton() {
    const InvResource* tile = inventoryResource ? inventoryResource->getSelected<InvResource>() : nullptr;
    const auto x = tile ? usableExchange(*tile) : std::nullopt;
    if (!x || !amountSlider || !InGameCityMenus::S || !InGameCityMenus::S->craftingController) return;
    // The amount sent is in target units, as the slider counts them, not the price in source
    // units.
    InGameCityMenus::S->craftingController->requestCraftingResourceExchange(
        *x, static_cast<int64_t>(amountSlider->value()));
}

// ---- chests

void CraftingMenu::onChestSelectChange() {
    const bool selected = inventoryChest && inventoryChest->getSelected<InvChest>();
    setShown(openOneChestButton, selected);
    setShown(openAllChestsButton, selected);
}

void CraftingMenu::onOpenChestClicked(bool openAll) {
    InvChest* tile = inventoryChest ? inventoryChest->getSelected<InvChest>() : nullptr;
    if (!tile) return;
    // Both values are copied now, since the answer comes later and the tile may be gone by then.
    const std::pair<int32_t, int32_t> info = tile->getInfo();
    const int32_t tier = info.first, count = info.second;
    selectedChestTier = tier;
    const int32_t amount = openAll ? count : 1;
    // Reset before the request goes out. It turns true when the loot tiles are ready, and until
    // then a tap cannot open the chest.
    chestLootDownloaded = false;
    if (auto* img =
            chestOpeningLootListParent ? chestOpeningLootListParent->getComponent<engine::Image>() : nullptr)
        img->raycastTarget = false;
    // The request runs while the chest is flying, so the waiting time is partly covered by the
    // animation. The callback carries tier and amount itself and does not depend on the selection.
    requestWithCallbackOnMe(
        false, "openChests",
        [this, tier, amount](const WebanswerSmall& answer) { onChestsOpened(answer, tier, amount); },
        Utils::encodeTuple(tier, amount));
    setShown(closeButton, false);
    setShown(chestOpeningPanel, true);
    UiBuild::writeText(chestOpeningChestCount,
                       fill("x{0} {1}", {amount, text("chest" + std::to_string(tier))}));
    chestToOpen = tile->chestChild;
    if (chestToOpen && chestOpeningFlyTarget) {
        // The chest is moved from its tile to the fly target, and update draws its local position
        // to zero from there. It also outlives the rebuild of the chest list that follows the
        // answer, as it is no longer a child of the tile.
        chestToOpen->setParent(chestOpeningFlyTarget, true);
        setShown(childOf(chestToOpen, 0), false);
        setShown(childOf(chestToOpen, 1), false);
    }
    // Starts the countdown that update uses for the flight, the fading count and the moment the
    // skip button appears.
    chestFlightTimeLeft = chestFlightTime;
    chestStillFlying = true;
    chestOpeningReadyToSkip = false;
    setShown(inventoryPanel, false);
    if (G::S && G::S->reportingSetup) G::S->reportingSetup->logEvent("openChest");
}

void CraftingMenu::onChestsOpened(const WebanswerSmall& answer, int32_t tier, int32_t amount) {
    // The whole answer is checked before anything is applied: status, form, city, chest tier and
    // item loot. A failure at any step therefore leaves the inventory and the storages as they
    // were.
    if (!answer.asExpected()) {
        failChestOpening("status " + std::to_string(answer.responseCode));
        return;
    }
    std::string error;
    const auto opened = ApiAnswerChestOpen::fromJson(answer.parse(), &error);
    if (!opened) {
        failChestOpening(error);
        return;
    }
    LocalMe& me = PlayerManager::getMyself();
    if (!me.realtimeCities.contains(opened->cityId)) {
        failChestOpening("city " + std::to_string(opened->cityId) + " is not mine");
        return;
    }
    if (!me.chests || tier < 0 || static_cast<size_t>(tier) >= me.chests->size()) {
        failChestOpening("no chest tier " + std::to_string(tier));
        return;
    }
    const auto& items = opened->itemLoot;
    for (size_t s = 0; s < items.size(); ++s)
        for (size_t v = 0; v < items[s].size(); ++v) {
            const int32_t k = items[s][v];
            if (k == 0) continue;
            // A negative count or an item the player's table has no place for rejects the answer.
            // This pass ends before applyChestAnswer adds the first item, so no partial loot is
            // booked.
            if (k < 0 || s >= me.items.size() || v >= me.items[s].size()) {
                failChestOpening("item loot " + std::to_string(s) + "-" + std::to_string(v) +
                                 " does not fit");
                return;
            }
        }
    applyChestAnswer(*opened, tier, amount);
}

void CraftingMenu::applyChestAnswer(const ApiAnswerChestOpen& answer, int32_t tier, int32_t amount) {
    InventoryManager::deleteChests(tier, amount);
    // The storages are replaced by the totals in the answer, so their loot lists serve for display
    // alone. Crafting resources and items are added as differences further down, which is why an
    // answer must be applied just once.
    ResourceManager::setGlobalResourceStorage(answer.newGlobalResourceStorages, answer.updateTimestamp,
                                              false);
    if (RealtimeCity* city = PlayerManager::getMyself().realtimeCities.tryGet(answer.cityId))
        city->setLocalResourceStorages(answer.newLocalResourceStorages, answer.updateTimestamp);

    const UiStorage* u = ui();
    // Fills one loot tile by child index: 0 is the card with frames and icon, 1 the count, 2 the
    // name. The colour tier is kept apart from the frame variant, although several callers pass
    // the same number for both.
    auto fill = [&](engine::GameObject* tile, const std::string& sprite, int32_t variant,
                    const std::string& name, int32_t colourTier, const std::string& count, bool showCount) {
        engine::GameObject* card = childOf(tile, 0);
        for (int32_t k = 0; k < LOOT_FRAME_VARIANTS; ++k) setShown(childOf(card, k), k == variant);
        if (auto* icon =
                childOf(card, LOOT_ICON) ? childOf(card, LOOT_ICON)->getComponent<engine::Image>() : nullptr)
            icon->spriteName = sprite;
        InventoryTile::setText(childOf(tile, 2), name);
        if (auto* label = childOf(tile, 2) ? childOf(tile, 2)->getComponent<engine::RichText>() : nullptr)
            label->color = tierColor(colourTier);
        InventoryTile::setText(childOf(tile, 1), count);
        setShown(childOf(tile, 1), showCount);
        // The texts start transparent; update fades them in once the tile's card has been
        // released.
        setAlpha(childOf(tile, 1), 0.f);
        setAlpha(childOf(tile, 2), 0.f);
    };
    for (size_t r = 0; r < answer.localResourceLoot.size(); ++r) {
        if (answer.localResourceLoot[r] == 0) continue;
        const auto res = static_cast<LocalResource>(r);
        const std::string* sprite = u ? u->getLocalResourceSprite(res) : nullptr;
        // Local and global resources have no tier, so they use frame 0 and the first tier colour.
        fill(addLootTile(), sprite ? *sprite : "", 0, text(MenuText::resourceName(res)), 0,
             Utils::roundValue(static_cast<float>(answer.localResourceLoot[r]), false), true);
    }
    for (size_t r = 0; r < answer.globalResourceLoot.size(); ++r) {
        if (answer.globalResourceLoot[r] == 0) continue;
        const auto res = static_cast<GlobalResource>(r);
        const std::string* sprite = u ? u->getGlobalResourceSprite(res) : nullptr;
        fill(addLootTile(), sprite ? *sprite : "", 0, text(MenuText::resourceName(res)), 0,
             Utils::roundValue(static_cast<float>(answer.globalResourceLoot[r]), false), true);
    }
    for (size_t r = 0; r < answer.craftingResourceLoot.size(); ++r) {
        const int64_t got = answer.craftingResourceLoot[r];
        if (got == 0) continue;
        const auto c = static_cast<int32_t>(r);
        // Tiers are shifted by one to keep frame 0 for plain resources: tier 0 takes frame 1 and
        // tier 3 takes frame 4, the last one.
        fill(addLootTile(), InventoryTile::craftingResourceSprite(c), getMaterialTier(c) + 1,
             text(craftingResourceName(c)), getMaterialTier(c) + 1,
             Utils::roundValue(static_cast<float>(got), false), true);
        ResourceManager::addCraftingResourceStorage(c, got);
    }
    for (size_t s = 0; s < answer.itemLoot.size(); ++s)
        for (size_t v = 0; v < answer.itemLoot[s].size(); ++v) {
            const int32_t k = answer.itemLoot[s][v];
            if (k == 0) continue;
            const auto series = static_cast<int32_t>(s), level = static_cast<int32_t>(v);
            const ConfigManager::ItemSeries* config = seriesAt(series);
            // An item's level is used directly as frame and colour. The count is hidden for a
            // single piece and shown for other amounts.
            fill(addLootTile(), InventoryTile::itemSprite(series, level), level,
                 config ? config->getTranslatedName(level) : "", level,
                 Utils::roundValue(static_cast<float>(k), false), k != 1);
            InventoryManager::addItems(series, level, k);
        }
    // Set after the tiles exist, because from now on a tap may start the opening, which walks
    // through them.
    chestLootDownloaded = true;
    redisplayInventoryContent();
}

engine::GameObject* CraftingMenu::addLootTile() {
    engine::GameObject* tile = chestOpeningLootListParent
                                   ? engine().instantiate(lootFromChestPrefab, chestOpeningLootListParent)
                                   : nullptr;
    if (tile) {
        // The card stays hidden until flyOutLoot reaches it, while the tile already takes its
        // place in the list. The order in lootTiles is the order of flying out.
        setShown(childOf(tile, 0), false);
        lootTiles.push_back(tile);
    }
    return tile;
}

void CraftingMenu::failChestOpening(const std::string& why) {
    report("openChests: " + why);
    if (G::S && G::S->toastManager) G::S->toastManager->postWarningMessage(text(CHEST_FAILED_KEY));
    // The chest was taken out of its tile for the flight and is destroyed with the view, so the
    // list has to be rebuilt after closing to show it again.
    closeChestView();
    redisplayInventoryContent();
}

// One handler for the skip button and for taps on the loot list. After the reveal it closes the
// view; before that it starts the opening if the loot has arrived and the chest is not shaking
// yet. In other states the tap starts nothing.
void CraftingMenu::skipChestLootAnimation() {
    if (auto* img =
            chestOpeningLootListParent ? chestOpeningLootListParent->getComponent<engine::Image>() : nullptr)
        img->raycastTarget = true;
    if (chestOpeningReadyToSkip) {
        closeChestView();
    } else if (chestLootDownloaded && !chestShaking) {
        startOpeningSequence();
    }
}

void CraftingMenu::closeChestView() {
    // Stopped first: a pending step would otherwise reveal or release tiles that are destroyed
    // below.
    chestOpeningAnimator.stop();
    setShown(closeButton, true);
    setShown(inventoryPanel, true);
    setShown(chestOpeningPanel, false);
    Utils::clearChildren(chestOpeningFlyTarget, 0);
    Utils::clearChildren(chestOpeningLootListParent, 0);
    // The tiles and the chest were just cleared from their parents, so the pointers to them are
    // dropped with them.
    lootTiles.clear();
    chestToOpen = nullptr;
    chestStillFlying = false;
    chestShaking = false;
    chestLootDownloaded = false;
    chestOpeningReadyToSkip = false;
    chestFlightTimeLeft = 0.f;
    if (chestOpeningChestCount) chestOpeningChestCount->label()->color.a = 0.f;
    setShown(skipChestLootAnimationButton, false);
    // Back to 0 so that the next opening's tiles wait for their release instead of gliding at
    // once.
    lootFlyingOutIndex = 0;
}

void CraftingMenu::startOpeningSequence() {
    play(&SoundStorage::chestOpen);
    chestShaking = true;
    chestShakingLeft = true;
    // Starts the first swing with a full period; update does the shaking until revealChest clears
    // the flag.
    chestShakeDirectionChangeTimeLeft = chestShakeDirectionChangeTime;
    // The timer is kept in chestOpeningAnimator so that closing the view can cancel the reveal.
    chestOpeningAnimator = after(CHEST_SHAKE_SECONDS, [this] { revealChest(); });
}

void CraftingMenu::revealChest() {
    chestShaking = false;
    if (chestToOpen) {
        // The shaking can end at any angle up to 15 degrees, so the chest is set upright before
        // its picture changes.
        chestToOpen->transform().localRotation = engine::Quaternion::identity;
        if (engine::GameObject* picture = childOf(chestToOpen, CHEST_PICTURE)) {
            if (auto* img = picture->getComponent<engine::Image>())
                img->spriteName = InventoryTile::sprite(list(&UiStorage::openChestSprites), selectedChestTier,
                                                        "openChestSprites");
            picture->transform().localScale = engine::Vector3::one;
        }
    }
    const std::string vfx =
        InventoryTile::sprite(list(&UiStorage::chestOpeningVFX), selectedChestTier, "chestOpeningVFX");
    if (!vfx.empty() && chestOpeningFlyTarget)
        if (engine::GameObject* effect = engine().instantiate(vfx, chestOpeningFlyTarget)) {
            engine::Vector3 p = effect->transform().position();
            // Moves the effect one unit along z from where it was created, so it does not lie in
            // the same plane as the chest.
            p.z -= 1.f;
            effect->transform().setPosition(p);
        }
    // Set before the first card flies, so a tap closes the view even while loot is still coming
    // out.
    chestOpeningReadyToSkip = true;
    flyOutLoot(0);
}

// Releases one card and schedules itself for the next index, which spaces the cards by
// LOOT_STEP_SECONDS. An index past the end finishes the chain, and with no loot that happens on
// the first call.
void CraftingMenu::flyOutLoot(size_t index) {
    if (index >= lootTiles.size()) {
        chestOpeningAnimator = after(LOOT_END_SECONDS, [] {});
        return;
    }
    if (engine::GameObject* card = childOf(lootTiles[index], 0)) {
        card->setActive(true);
        // The card starts at the chest's position in world space; update then glides it to its
        // rest position inside its own tile.
        if (chestOpeningFlyTarget)
            card->transform().setPosition(chestOpeningFlyTarget->transform().position());
    }
    play(&SoundStorage::singleItemFlyingOutOfChest);
    // Raised after the card is placed, so update includes it in its movement from the next frame
    // on.
    ++lootFlyingOutIndex;
    chestOpeningAnimator = after(LOOT_STEP_SECONDS, [this, index] { flyOutLoot(index + 1); });
}

// ---- scene

namespace {

template <class Tile>
void registerTiles(engine::Engine& e, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (!e.templates().has(name))
            e.templates().registerTemplate(name, [](engine::GameObject& root) { Tile::buildTile(root); });
}

void registerTemplates(engine::Engine& e) {
    // Tile templates take their names from the UI storage and are left out without it. The two
    // line templates and the loot template have fixed names and are registered either way.
    if (const UiStorage* u = ui()) {
        InvChest::registerTemplates(e, u->chestInventoryPrefabs);
        registerTiles<InvResource>(e, u->inventoryResourcePrefabs);
        registerTiles<InvItem>(e, u->inventoryItemPrefabs);
        registerTiles<InvNeededResource>(e, u->upgradeItemResourcePrefabs);
        registerTiles<InvNeededItem>(e, u->upgradeItemItemPrefabs);
        for (const std::string& name : u->chestOpeningVFX)
            if (!e.templates().has(name))
                e.templates().registerTemplate(
                    name, [](engine::GameObject& root) { root.addComponent<engine::RectTransform>(); });
    }
    if (!e.templates().has(BONUS_LINE_TEMPLATE))
        e.templates().registerTemplate(BONUS_LINE_TEMPLATE, [](engine::GameObject& root) {
            root.addComponent<engine::RectTransform>();
            // The icon is child 0, where showItemDetails looks for it; the text sits on the root
            // itself.
            UiBuild::image(root, "Icon");
            root.addComponent<engine::RichText>();
        });
    if (!e.templates().has(SPECIAL_LINE_TEMPLATE))
        e.templates().registerTemplate(SPECIAL_LINE_TEMPLATE, [](engine::GameObject& root) {
            root.addComponent<engine::RectTransform>();
            root.addComponent<engine::RichText>();
        });
    if (!e.templates().has(LOOT_TEMPLATE))
        e.templates().registerTemplate(LOOT_TEMPLATE, [](engine::GameObject& root) {
            root.addComponent<engine::RectTransform>();
            // The child order is fixed by applyChestAnswer and update: card 0, count 1, name 2,
            // and inside the card the frames first, then the icon at LOOT_ICON.
            engine::GameObject* card = UiBuild::object(root, "Card");
            for (int32_t k = 0; k < LOOT_FRAME_VARIANTS; ++k)
                UiBuild::image(*card, "Frame" + std::to_string(k));
            UiBuild::image(*card, "Icon");
            InventoryTile::label(root, "Count");
            InventoryTile::label(root, "Name");
        });
}

SmartButton* button(engine::GameObject& parent, const std::string& name, std::function<void()> onClick) {
    SmartButton* b = SmartButton::build(parent, name);
    b->bindEditorListener(std::move(onClick));
    return b;
}

}  // namespace

void CraftingMenu::wireSelection() {
    auto on = [this](SelectableElementFrame* frame, void (CraftingMenu::*handler)()) {
        if (frame)
            selectionChanges.push_back(
                frame->onSelectionChange.subscribe([this, handler] { (this->*handler)(); }));
    };
    on(tabSelectFrame, &CraftingMenu::onInventoryTabChange);
    on(inventoryItem, &CraftingMenu::onItemSelectChange);
    on(itemEquipPanel, &CraftingMenu::onEquippedItemSelectChange);
    on(previewItemFrame, &CraftingMenu::onPreviewItemSelectChange);
    on(inventoryChest, &CraftingMenu::onChestSelectChange);
    on(inventoryResource, &CraftingMenu::onResourceSelectChange);
}

CraftingMenu* CraftingMenu::build(engine::GameObject& parent) {
    using InventoryTile::label;
    using UiBuild::image;
    engine::Engine& e = parent.engine();
    // Registered before the menu object is made, so the template names stored below can be
    // instantiated as soon as it opens.
    registerTemplates(e);
    engine::GameObject* root = UiBuild::object(parent, "CraftingMenu");
    auto* m = root->addComponent<CraftingMenu>();
    m->itemBonusPrefab = BONUS_LINE_TEMPLATE;
    m->itemBonusSpecialPrefab = SPECIAL_LINE_TEMPLATE;
    m->lootFromChestPrefab = LOOT_TEMPLATE;
    m->closeButton = button(*root, "Close", [m] { m->close(); });

    m->inventoryPanel = UiBuild::object(*root, "InventoryPanel");
    engine::GameObject* tabs = UiBuild::object(*m->inventoryPanel, "Tabs");
    m->tabSelectFrame = SelectableElementFrame::build(*tabs);
    // Makes a tab and its page as a pair. The page starts hidden and is handed to the tab as its
    // content.
    auto page = [&](const char* tabName, const char* pageName, TabSelector*& tab) {
        tab = SelectableElement::build<TabSelector>(*tabs, tabName);
        engine::GameObject* content = UiBuild::object(*m->inventoryPanel, pageName);
        tab->tabContent = content;
        content->setActive(false);
        return content;
    };
    engine::GameObject* chestPage = page("ChestTab", "ChestPage", m->inventoryChestTabSelector);
    engine::GameObject* resourcePage = page("ResourceTab", "ResourcePage", m->inventoryResourceTabSelector);
    engine::GameObject* itemPage = page("ItemTab", "ItemPage", m->inventoryItemTabSelector);

    // Chests.
    m->inventoryChestListParent = UiBuild::object(*chestPage, "ChestList");
    m->inventoryChest = SelectableElementFrame::build(*m->inventoryChestListParent, true);
    m->openOneChestButton = button(*chestPage, "OpenOne", [m] { m->onOpenChestClicked(false); });
    m->openAllChestsButton = button(*chestPage, "OpenAll", [m] { m->onOpenChestClicked(true); });
    m->openOneChestButton->gameObject().setActive(false);
    m->openAllChestsButton->gameObject().setActive(false);
    m->inventoryItemSwitchButton = button(*chestPage, "ToItems", [m] {
        if (m->tabSelectFrame) m->tabSelectFrame->selectThis(m->inventoryItemTabSelector);
    });

    // Resources.
    m->inventoryResourceListParent = UiBuild::object(*resourcePage, "ResourceList");
    m->inventoryResource = SelectableElementFrame::build(*m->inventoryResourceListParent, true);
    m->resourceUpgradePanel = UiBuild::object(*resourcePage, "ResourceUpgradePanel");
    // One background pair per tier, 0 to 3, in the order showResourceUpgradePanel compares with
    // the tier.
    for (int32_t t = 0; t <= HIGHEST_MATERIAL_TIER; ++t) {
        m->fromResourceBackgrounds.push_back(
            UiBuild::object(*m->resourceUpgradePanel, "FromBackground" + std::to_string(t)));
        m->toResourceBackgrounds.push_back(
            UiBuild::object(*m->resourceUpgradePanel, "ToBackground" + std::to_string(t)));
    }
    m->fromResource = image(*m->resourceUpgradePanel, "From");
    m->toResource = image(*m->resourceUpgradePanel, "To");
    m->fromResourceName = label(*m->resourceUpgradePanel, "FromName");
    m->toResourceName = label(*m->resourceUpgradePanel, "ToName");
    m->fromResourceAmount = label(*m->resourceUpgradePanel, "FromAmount");
    m->toResourceAmount = label(*m->resourceUpgradePanel, "ToAmount");
    m->amountSlider = UiBuild::object(*m->resourceUpgradePanel, "Amount")->addComponent<engine::Slider>();
    // Exchanges deal in whole units. The default of half the maximum can be fractional, such as
    // 12.5 for a maximum of 25.
    m->amountSlider->setWholeNumbers(true);
    m->amountSliderChanged =
        m->amountSlider->onValueChanged.subscribe([m](float) { m->resourceUpgradeSliderChange(); });
    m->upgradeResourceButton =
        button(*m->resourceUpgradePanel, "Exchange", [m] { m->resourceUpgradeButton(); });
    m->resourceUpgradePanel->setActive(false);
    m->highestResourceWindow = UiBuild::object(*resourcePage, "HighestResourceWindow");
    m->resourceNameHighestTier = label(*m->highestResourceWindow, "Name");
    m->resourceAmountHighestTier = label(*m->highestResourceWindow, "Amount");
    m->resourceIconHighestTier = image(*m->highestResourceWindow, "Icon");
    m->highestResourceWindow->setActive(false);

    // Items.
    m->inventoryItemListParent = UiBuild::object(*itemPage, "ItemList");
    m->inventoryItem = SelectableElementFrame::build(*m->inventoryItemListParent, true);
    m->inventoryNoItemsHint = &label(*itemPage, "NoItemsHint")->gameObject();
    engine::GameObject* equipPanel = UiBuild::object(*itemPage, "EquipPanel");
    m->itemEquipPanel = SelectableElementFrame::build(*equipPanel, true);
    // List and worn slots name each other as exclusive, so an item is selected in one of them at a
    // time and the details belong to one source.
    m->inventoryItem->exclusiveFrames.push_back(m->itemEquipPanel);
    m->itemEquipPanel->exclusiveFrames.push_back(m->inventoryItem);
    // The order is that of the item categories, whose value picks the slot in rebuildItems.
    for (const char* slot : {"Helmet", "Weapon", "Shoes", "Pants", "Gloves", "Chestplate", "Ring", "Belt"})
        m->equippedItemParents.push_back(UiBuild::object(*equipPanel, slot));
    m->equipButton = button(*itemPage, "Equip", [m] { m->onEquipItemClicked(); });
    m->unequipButton = button(*itemPage, "Unequip", [m] { m->onUnequipItemClicked(); });
    m->destroyButton = button(*itemPage, "Disassemble", [m] { m->showDestroyDetails(); });
    for (SmartButton* b : {m->equipButton, m->unequipButton, m->destroyButton})
        b->gameObject().setActive(false);

    m->itemDetailPanel = UiBuild::object(*itemPage, "ItemDetailPanel");
    m->itemName = label(*m->itemDetailPanel, "Name");
    m->itemCategory = label(*m->itemDetailPanel, "Category");
    m->itemRarity = label(*m->itemDetailPanel, "Rarity");
    m->itemRarityImg = image(*m->itemDetailPanel, "RarityBadge");
    // Used for both star rows and for the ladder, so each has one entry per level, 0 to 3.
    constexpr int32_t levels = 4;  // item levels of the rules
    for (int32_t k = 0; k < levels; ++k)
        m->itemRarityStars.push_back(image(*m->itemDetailPanel, "Star" + std::to_string(k)));
    m->itemBonusGrid = UiBuild::object(*m->itemDetailPanel, "BonusGrid");
    m->itemSpecialBonusGrid = UiBuild::object(*m->itemDetailPanel, "SpecialBonusGrid");
    engine::GameObject* ladder = UiBuild::object(*m->itemDetailPanel, "Ladder");
    m->previewItemFrame = SelectableElementFrame::build(*ladder, true);
    for (int32_t k = 0; k < levels; ++k)
        m->previewItems.push_back(InvPreviewItem::build(*ladder, "Level" + std::to_string(k)));
    m->itemDetailPanel->setActive(false);

    m->upgradeOrDestroyPanel = UiBuild::object(*itemPage, "UpgradeOrDestroyPanel");
    m->upgradeOrDestroyIcon = image(*m->upgradeOrDestroyPanel, "Icon");
    m->destroyCraftText = label(*m->upgradeOrDestroyPanel, "Title");
    m->destroyCraftMaterialListParent = UiBuild::object(*m->upgradeOrDestroyPanel, "Materials");
    m->confirmCraftButton =
        button(*m->upgradeOrDestroyPanel, "ConfirmUpgrade", [m] { m->onConfirmCraftButtonClicked(); });
    m->confirmDestroyButton =
        button(*m->upgradeOrDestroyPanel, "ConfirmDisassemble", [m] { m->onConfirmDestoryButtonClicked(); });
    button(*m->upgradeOrDestroyPanel, "Cancel", [m] { m->onCraftOrDestroyCancelButtonClicked(); });
    m->upgradeOrDestroyPanel->setActive(false);

    // The new item, over everything.
    m->newItemHypePanel = UiBuild::object(*root, "NewItemHypePanel");
    m->newItemHypeEffect = image(*m->newItemHypePanel, "Glow");
    m->newItemHypeImage = image(*m->newItemHypePanel, "Item");
    m->NewItemHypeRarityImage = image(*m->newItemHypePanel, "RarityBadge");
    m->newItemHypeName = label(*m->newItemHypePanel, "Name");
    m->newItemHypeRarity = label(*m->newItemHypePanel, "Rarity");
    for (int32_t k = 0; k < levels; ++k)
        m->newItemHypeRarityStars.push_back(image(*m->newItemHypePanel, "Star" + std::to_string(k)));
    m->hypeAnimator1 = m->newItemHypePanel->addComponent<engine::Animator>();
    m->hypeAnimator1->addParameter(SPAWN_NAME, engine::Animator::ParameterType::TRIGGER);
    button(*m->newItemHypePanel, "Close", [m] { m->hideHypePanel(); });
    m->newItemHypePanel->setActive(false);

    // The chest view.
    m->chestOpeningPanel = UiBuild::object(*root, "ChestOpeningPanel");
    m->chestOpeningLootListParent = UiBuild::object(*m->chestOpeningPanel, "LootList");
    m->chestOpeningLootListParent->addComponent<engine::Image>();
    // A tap on the loot list does the same as the skip button. The image added above is what
    // receives it, and its raycastTarget switches the tapping on and off.
    m->lootListTapped = m->chestOpeningLootListParent->addComponent<engine::Button>()->onClick.subscribe(
        [m] { m->skipChestLootAnimation(); });
    m->chestOpeningFlyTarget = UiBuild::object(*m->chestOpeningPanel, "FlyTarget");
    m->chestOpeningChestCount = label(*m->chestOpeningPanel, "ChestCount");
    m->skipChestLootAnimationButton =
        button(*m->chestOpeningPanel, "Skip", [m] { m->skipChestLootAnimation(); });
    m->skipChestLootAnimationButton->gameObject().setActive(false);
    m->chestOpeningPanel->setActive(false);

    // Wired last, when the frames and the panels the handlers touch have been created.
    m->wireSelection();
    // The menu starts closed; its lists are filled by onEnable when it is opened.
    root->setActive(false);
    UiBuild::menuFrame(*root, "§menu-title-forge§");
    return m;
}
