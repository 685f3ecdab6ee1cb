#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ui/OverlayMenu.h"
#include "engine/Animator.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "world/rules/ConfigManager.h"

class InvChest;
class InvItem;
class InvPreviewItem;
class InvResource;
class SelectableElementFrame;
class SmartButton;
class SmartText;
class TabSelector;
class WebanswerSmall;
struct ApiAnswerChestOpen;
namespace engine {
class Animator;
class GameObject;
class Image;
class Slider;
}  // namespace engine

// The forge: my chests, crafting resources and equipment items in three tabs, the equipped items by
// slot and a panel that explains an item's effects. From here I equip, unequip, upgrade and
// disassemble items, exchange crafting resources for the next tier and open chests with a short
// animated reveal. Item and resource actions go through the crafting controller, whose change event
// rebuilds every tile; the chests are the one request the menu sends itself. Keeps no inventory of its
// own. One per in-game scene (IG::craftingMenu). Main thread.
class CraftingMenu final : public OverlayMenu {
public:
    enum class ItemEffectType : int32_t {
        MELEEDMG = 0,
        RANGEDDMG = 1,
        HELAING = 2,
        ARMOR = 3,
        MOVEMENT = 4,
        ATTACKRANGE = 5
    };

    static constexpr float chestShakeDirectionChangeTime = 0.1f;
    static constexpr float chestFlightTime = 0.5f;
    static constexpr float chestFlightSpeed = 10.f;
    static constexpr float chestShakeSpeed = 30.f;
    static constexpr float lootFlightSpeed = 15.f;
    static constexpr float CHEST_SHAKE_SECONDS = 0.5f;
    static constexpr float LOOT_STEP_SECONDS = 0.1f;
    static constexpr float LOOT_END_SECONDS = 0.2f;
    static constexpr const char* SPAWN_NAME = "Spawn";
    static inline const int32_t Spawn = engine::Animator::stringToHash(SPAWN_NAME);
    static constexpr const char* CHEST_FAILED_KEY = "chest-opening-failed";

    // Hides the HUD's new-items indicators while the forge is open; installed by the scene builder.
    static inline std::function<void()> hideNewItemsIndicators;

    // ---- frame (set when the scene is built)
    SmartButton* closeButton = nullptr;
    SelectableElementFrame* tabSelectFrame = nullptr;
    TabSelector* inventoryChestTabSelector = nullptr;
    TabSelector* inventoryResourceTabSelector = nullptr;
    TabSelector* inventoryItemTabSelector = nullptr;
    engine::GameObject* inventoryPanel = nullptr;
    SmartButton* inventoryItemSwitchButton = nullptr;

    // ---- item tab
    SelectableElementFrame* inventoryItem = nullptr;
    engine::GameObject* inventoryItemListParent = nullptr;
    engine::GameObject* inventoryNoItemsHint = nullptr;
    SelectableElementFrame* itemEquipPanel = nullptr;
    std::vector<engine::GameObject*> equippedItemParents;  // by item category
    SmartButton* equipButton = nullptr;
    SmartButton* unequipButton = nullptr;
    SmartButton* destroyButton = nullptr;

    // ---- item details
    engine::GameObject* itemDetailPanel = nullptr;
    SmartText* itemName = nullptr;
    SmartText* itemCategory = nullptr;
    SmartText* itemRarity = nullptr;
    engine::Image* itemRarityImg = nullptr;
    std::vector<engine::Image*> itemRarityStars;
    engine::GameObject* itemBonusGrid = nullptr;
    engine::GameObject* itemSpecialBonusGrid = nullptr;
    std::string itemBonusPrefab;         // a label, child 0 its icon
    std::string itemBonusSpecialPrefab;  // a label
    SelectableElementFrame* previewItemFrame = nullptr;
    std::vector<InvPreviewItem*> previewItems;  // by item level

    // ---- upgrade and disassembly
    engine::GameObject* upgradeOrDestroyPanel = nullptr;
    engine::Image* upgradeOrDestroyIcon = nullptr;
    SmartButton* confirmCraftButton = nullptr;
    SmartButton* confirmDestroyButton = nullptr;
    engine::GameObject* destroyCraftMaterialListParent = nullptr;
    SmartText* destroyCraftText = nullptr;
    engine::GameObject* newItemHypePanel = nullptr;
    engine::Image* newItemHypeImage = nullptr;
    engine::Image* NewItemHypeRarityImage = nullptr;
    SmartText* newItemHypeName = nullptr;
    SmartText* newItemHypeRarity = nullptr;
    engine::Image* newItemHypeEffect = nullptr;  // the glow behind the new item, in its tier colour
    engine::Animator* hypeAnimator1 = nullptr;
    std::vector<engine::Image*> newItemHypeRarityStars;

    // ---- chest tab
    SelectableElementFrame* inventoryChest = nullptr;
    engine::GameObject* inventoryChestListParent = nullptr;
    SmartButton* openOneChestButton = nullptr;
    SmartButton* openAllChestsButton = nullptr;
    engine::GameObject* chestOpeningPanel = nullptr;
    engine::GameObject* chestOpeningFlyTarget = nullptr;
    SmartText* chestOpeningChestCount = nullptr;
    engine::GameObject* chestOpeningLootListParent = nullptr;  // its image catches the taps of the view
    SmartButton* skipChestLootAnimationButton = nullptr;
    std::string lootFromChestPrefab;  // child 0 the card (0-4 frames, 5 icon), 1 count, 2 name

    // ---- resource tab
    SelectableElementFrame* inventoryResource = nullptr;
    engine::GameObject* inventoryResourceListParent = nullptr;
    engine::GameObject* resourceUpgradePanel = nullptr;
    std::vector<engine::GameObject*> fromResourceBackgrounds, toResourceBackgrounds;  // by tier
    engine::Image* fromResource = nullptr;
    engine::Image* toResource = nullptr;
    SmartText* fromResourceName = nullptr;
    SmartText* toResourceName = nullptr;
    SmartText* fromResourceAmount = nullptr;
    SmartText* toResourceAmount = nullptr;
    engine::Slider* amountSlider = nullptr;
    SmartButton* upgradeResourceButton = nullptr;
    engine::GameObject* highestResourceWindow = nullptr;
    SmartText* resourceNameHighestTier = nullptr;
    SmartText* resourceAmountHighestTier = nullptr;
    engine::Image* resourceIconHighestTier = nullptr;

    // ---- state
    bool lastSelectedItemIsEquippedOne = false;
    int32_t selectedChestTier = 0;
    engine::GameObject* chestToOpen = nullptr;
    bool chestLootDownloaded = false;
    bool chestStillFlying = false;
    bool chestShaking = false;
    bool chestShakingLeft = false;
    bool chestOpeningReadyToSkip = false;
    float chestShakeDirectionChangeTimeLeft = 0.f;
    float chestFlightTimeLeft = 0.f;
    engine::Routine chestOpeningAnimator;  // the running opening sequence
    int32_t lootFlyingOutIndex = 0;

    // Tier of a crafting resource (family x 4 + tier); 0 outside 1..15.
    static int32_t getMaterialTier(int32_t resource);

    // ---- inventory
    void redisplayInventoryContent();
    void onInventoryTabChange();
    void hideCraftingOrDestroyDetails();
    void onItemSelectChange();
    void onEquippedItemSelectChange();
    void onPreviewItemSelectChange();
    void updateItemSeries(int32_t seriesId, int32_t level);
    void showItemDetails(int32_t seriesId, int32_t level);
    void hideItemDetails();
    void onEquipItemClicked();
    void onUnequipItemClicked();

    // ---- upgrade and disassembly
    void showCraftingDetails();
    void onConfirmCraftButtonClicked();
    void showHypePanel(int32_t seriesId, int32_t level);
    void hideHypePanel();
    void onCraftOrDestroyCancelButtonClicked();
    void showDestroyDetails();
    void onConfirmDestoryButtonClicked();

    // ---- resource exchange
    void onResourceSelectChange();
    void showResourceUpgradePanel(const InvResource& tile);
    void hideResourceUpgradePanel();
    void resourceUpgradeSliderChange();
    void resourceUpgradeButton();
    // Units of the source one exchange costs for w units of the target, as the controller debits and
    // the server charges them: truncated, in single precision. 0 for a factor not above 0.
    static int64_t exchangePrice(float w, float factor);

    // ---- chests
    void onChestSelectChange();
    void onOpenChestClicked(bool openAll);
    void skipChestLootAnimation();
    // The answer of "openChests".
    void onChestsOpened(const WebanswerSmall& answer, int32_t tier, int32_t amount);

    // The lines of an effect in the detail panel, as shown: basic lines with their icon type, then the
    // special lines. Also logs the error of a multiplier that has no line.
    struct EffectLine {
        std::string text;
        int32_t iconType = -1;  // ItemEffectType, -1 for a special line
    };
    static std::vector<EffectLine> effectLines(const ConfigManager::ItemSeries::Item::Effect& effect);
    static std::string restrictionSuffix(const ConfigManager::ItemSeries::Item::Effect& effect);

    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

    static CraftingMenu* build(engine::GameObject& parent);

private:
    void rebuildChests();
    void rebuildResources();
    void rebuildItems();
    void applyChestAnswer(const ApiAnswerChestOpen& answer, int32_t tier, int32_t amount);
    void failChestOpening(const std::string& why);
    void closeChestView();
    void startOpeningSequence();
    void revealChest();
    void flyOutLoot(size_t index);
    engine::GameObject* addLootTile();
    void wireSelection();

    engine::Event<>::Subscription craftStuffChanged;  // held while enabled
    std::vector<engine::Event<>::Subscription> selectionChanges;
    engine::Event<float>::Subscription amountSliderChanged;
    engine::Event<>::Subscription lootListTapped;
    std::vector<engine::GameObject*> lootTiles;  // under chestOpeningLootListParent, in reveal order
};
