#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/ui/OverlayMenu.h"

namespace engine {
class GameObject;
class RectTransform;
class Slider;
}  // namespace engine
class SmartButton;
class SmartText;

// The window of the chests that came in (InGameInteraction::S->lootMenu): those of an explorer back from a
// ruin, or those of the first looted pirate base. Its buttons let the chests fly into the HUD and close it,
// collecting the explorer or sending it back to the same ruin. One event at a time; the event is
// consumed locally when its page is shown. Main thread.
class LootMenu final : public OverlayMenu {
public:
    // The chest row's background: this wide per chest element, plus the padding once.
    static constexpr float CHEST_ELEMENT_WIDTH = 185.0f;
    static constexpr float CHEST_ROW_PADDING = 15.0f;

    // ---- set when the scene is built
    engine::GameObject* chestListParent = nullptr;  // the row of chest elements
    SmartText* lootKind = nullptr;                  // heading
    engine::RectTransform* chestsBackground = nullptr;
    engine::GameObject* tuppesLootParent = nullptr;  // the explorer page
    SmartText* timeandlootfactor = nullptr;
    SmartText* currentlevel = nullptr;
    SmartText* xp = nullptr;
    SmartText* nextlevel = nullptr;
    engine::Slider* xpSlider = nullptr;
    SmartButton* restartButton = nullptr;
    SmartButton* collectButton = nullptr;
    int32_t tuppedId = -1;                           // the explorer shown
    Int2D ruinePosition;                             // the ruin it came from
    engine::GameObject* pirateLootParent = nullptr;  // the pirate page
    SmartText* pirateBaseDifficulty = nullptr;

    // What the window tells the tutorials (installLayerHooks() fills them; empty: nothing).
    struct Hooks {
        std::function<void()> ruineLootWindowOpened;
        std::function<void()> pirateLootWindowOpened;
    };
    static inline Hooks hooks;

    // The page of my first looted pirate base; the entry is consumed. Without an entry, or with a base
    // index the rules do not know, nothing opens (reported).
    void showPirateLoot();
    // The page of a returned explorer; its chests are added to mine and its loot consumed. An id that
    // is not one of my explorers opens nothing (reported).
    void showTuppesLoot(int32_t tuppesId);
    // The collect button and the close control: on the explorer page the explorer is collected; then
    // the chests fly in.
    void btn_close();
    // The explorer goes back to the same ruin; then the chests fly in.
    void btn_resendTuppes();
    // The HUD's new-item marks on, every chest element flies into the HUD, the window closes.
    void flyInChestsAndClose();

    // Whether some city of mine lies within the rules' ruin distance of the hex.
    static bool cityWithinRuinDistance(Int2D ruin);

    // A closed window under menus with its pages and buttons bound, and the chest element templates
    // (child 0 name, child 1 count) when the engine does not know them yet.
    static LootMenu* build(engine::GameObject& menus);

private:
    // The row emptied, then one element per tier with a non-zero count, and the background fitted.
    void fillChestRow(const std::vector<int32_t>& countsPerTier);
};
