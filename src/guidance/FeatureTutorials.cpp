/*
 * Describes short tutorials as ordered lists of stages, built from two kinds: text stages that
 * wait for a touch, and stages that wait for a state of the game while the button pointer shows
 * the way. addStages only appends the descriptions; the lambdas capture nothing and look up the
 * scene when they run. Start actions insist on their objects through required and throw when one
 * is missing, whereas the finish conditions that read the scene test for null themselves. Pointing
 * goes through point into the scene's ButtonNavigator.
 */
#include "guidance/FeatureTutorials.h"

#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "engine/GameObject.h"
#include "guidance/ButtonNavigator.h"
#include "guidance/IG.h"
#include "interaction/LootMenu.h"
#include "interaction/MapViewCanvasController.h"
#include "interaction/SharedCanvasController.h"
#include "map/views/MapView.h"
#include "menus/city/CraftingMenu.h"
#include "menus/city/PremiumMenu.h"
#include "menus/city/PremiumMenuFlagPage.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"

namespace FeatureTutorials {
namespace {

using Stage = TutorialManager::TutorialConfig::TutorialStage;
using TM = TutorialManager;

// Turns a null pointer into an exception that names the missing piece. It is meant for start
// actions; a finish condition is asked again and again and has to answer instead of throwing.
template <class T>
T& required(T* p, const char* what) {
    if (!p) throw std::runtime_error(std::string("missing ") + what);
    return *p;
}

IG& scene() { return required(IG::S, "in-game scene"); }

// Checks the buttons before startNavigation does, so a missing one throws while the previous
// navigation is still untouched. The run is not optional: other clicks do not cancel it, and a
// vanished button leads back to an earlier step.
void point(std::vector<SmartButton*> steps) {
    for (SmartButton* b : steps) required(b, "button to point at");
    required(scene().buttonNavigator, "button pointer").startNavigation(std::move(steps));
}

// The button on the first child of a list: its first entry.
SmartButton* firstEntryButton(const engine::GameObject* list, const char* what) {
    // An empty list is an error here, so a stage that uses this must start only once the list has
    // been filled. A first entry without a button yields null, which point then rejects.
    if (!list || list->childCount() == 0) throw std::runtime_error(std::string("no entry in ") + what);
    return list->child(0)->getComponent<SmartButton>();
}

// Null counts as hidden, so a negated call is true for a missing object; callers that wait for
// hiding test the owner first.
bool shown(const engine::GameObject* o) { return o && o->activeInHierarchy(); }
bool forgeOpen() { return IG::S && IG::S->craftingMenu && IG::S->craftingMenu->isOpen(); }
// A missing scene or window counts as closed, unlike in forgeOpen, so a stage waiting for the loot
// window to go away cannot hang on its absence.
bool lootClosed() { return !IG::S || !IG::S->lootMenu || !IG::S->lootMenu->isOpen(); }

// The touch flag is read from the live manager, and without a manager the stage stays unfinished.
Stage text(TM::Positioning who, const char* tag) {
    return {who, std::string(tag), [] { return TM::live() && TM::live()->justTouched; }, std::nullopt, nullptr,
            nullptr, true};
}

// Has neither speaker nor text, so progress depends on the given condition alone; a touch does not
// finish it.
Stage silent(std::function<bool()> done, std::function<void()> onStart = nullptr) {
    return {TM::NONE, std::nullopt, std::move(done), std::nullopt, std::move(onStart), nullptr, true};
}

// The last stage of both loot tutorials: into the forge through the HUD's button row.
Stage toTheForge() {
    return silent(forgeOpen, [] {
        // The forge has to be the permitted overlay menu before the player is led to its button.
        TM::live()->currentlyAllowedOverlayMenu = std::type_index(typeid(CraftingMenu));
        SharedCanvasController& hud = required(scene().sharedCanvasController, "HUD");
        std::vector<SmartButton*> steps{hud.craftingMenuButton};
        // With the button row closed the steps are the opener, then the forge button; with the row
        // open the opener is left out, as it would cost a needless click.
        if (!hud.buttonsBarOpen) steps.insert(steps.begin(), hud.buttonRowOpenButton);
        point(std::move(steps));
    });
}

}  // namespace

// Stages are appended in the order in which they are to play, and several conditions rely on what
// the stage before them achieved, so they cannot be reordered freely.
void addStages(int32_t id, TutorialManager::TutorialConfig& c) {
    switch (id) {
        case 1:
            // The chest part takes two silent stages: one waits until the opening panel appears,
            // the next until it is gone again. A single test for a hidden panel would be true
            // before any chest was opened.
            c.addStage(text(TM::LEFT_WOMAN, "welcome"))
                .addStage(text(TM::LEFT_WOMAN, "welcome2"))
                .addStage(silent([] { return IG::S && IG::S->craftingMenu && shown(IG::S->craftingMenu->chestOpeningPanel); },
                                 [] {
                                     CraftingMenu& forge = required(scene().craftingMenu, "forge");
                                     point({firstEntryButton(forge.inventoryChestListParent, "the chest list"),
                                            forge.openAllChestsButton});
                                 }))
                .addStage(silent([] { return IG::S && IG::S->craftingMenu && !shown(IG::S->craftingMenu->chestOpeningPanel); }))
                .addStage({TM::RIGHT_WOMAN, std::string("gotloot-switchpanel"),
                           [] {
                               // Finishes on the visible item view, not on the click itself, so
                               // reaching that view in another way counts too.
                               return IG::S && IG::S->craftingMenu && IG::S->craftingMenu->inventoryItem &&
                                      shown(&IG::S->craftingMenu->inventoryItem->gameObject());
                           },
                           std::nullopt, [] { point({required(scene().craftingMenu, "forge").inventoryItemSwitchButton}); },
                           nullptr, true})
                .addStage(text(TM::RIGHT_WOMAN, "equip-item"))
                .addStage(silent(
                    [] {
                        // Any equipped item is enough, including one worn before the tutorial
                        // began.
                        const LocalMe* me = PlayerManager::findMyself();
                        return me && !me->equippedItems.empty();
                    },
                    [] {
                        CraftingMenu& forge = required(scene().craftingMenu, "forge");
                        point({firstEntryButton(forge.inventoryItemListParent, "the item list"), forge.equipButton});
                    }))
                .addStage(text(TM::RIGHT_WOMAN, "item-equipped"))
                .addStage(text(TM::RIGHT_WOMAN, "materials"))
                .addStage(text(TM::RIGHT_WOMAN, "finish"));
            break;
        case 2:
            c.addStage(text(TM::RIGHT_WOMAN, "explorer-loot-gained"))
                .addStage(silent(lootClosed,
                                 [] {
                                     LootMenu& loot = required(scene().lootMenu, "loot window");
                                     SmartButton* restart = loot.restartButton;
                                     // Prefers the restart button when it exists and is enabled,
                                     // otherwise takes the collect button; either way the pointer
                                     // needs a single click.
                                     point({restart && restart->enabled() ? restart : loot.collectButton});
                                 }))
                .addStage(text(TM::RIGHT_WOMAN, "explorer-loot-open"))
                .addStage(toTheForge());
            break;
        case 3:
            // Same course as the explorer's loot, but the pointer goes straight to the collect
            // button.
            c.addStage(text(TM::RIGHT_WOMAN, "pirate-loot-gained"))
                .addStage(silent(lootClosed, [] { point({required(scene().lootMenu, "loot window").collectButton}); }))
                .addStage(text(TM::RIGHT_WOMAN, "pirate-loot-open"))
                .addStage(toTheForge());
            break;
        case 4:
            c.addStage(text(TM::RIGHT_WOMAN, "welcome"))
                .addStage(text(TM::RIGHT_WOMAN, "welcome2"))
                .addStage({TM::RIGHT_WOMAN, std::string("select-flag"),
                           [] {
                               const LocalMe* me = PlayerManager::findMyself();
                               if (!me) return false;
                               // A flag on any one city completes the stage, not just on the city
                               // whose row is pointed at.
                               for (const auto& [cityId, city] : me->realtimeCities)
                                   if (city.flag) return true;
                               return false;
                           },
                           std::nullopt,
                           [] {
                               PremiumMenu& premium = required(scene().premiumMenu, "premium overview");
                               PremiumMenuFlagPage& page = required(premium.premiumMenuFlagPage, "flag page");
                               const SelectableElementFrame& flags = required(page.cityFlagInventoryParent, "flag list");
                               // Two clicks, first the flag and then the city that receives it;
                               // both lists need at least one entry or the stage start throws.
                               point({firstEntryButton(&flags.gameObject(), "the flag list"),
                                      firstEntryButton(page.cityRowListParent, "the city rows")});
                           },
                           nullptr, true})
                .addStage(text(TM::LEFT_WOMAN, "flag-equipped"))
                .addStage(text(TM::LEFT_WOMAN, "flag-loot"))
                .addStage(text(TM::LEFT_WOMAN, "finish"));
            break;
        case 5:
            // The stage is tied to the map view and ends on the replay position, so stepping there
            // without following the pointer also finishes it.
            c.addStage({TM::LEFT_MAN, std::string("welcome-to-replay"), [] { return MapView::isInLastRoundAndTick(); },
                        CEO::ViewType::MAP,
                        [] {
                            SmartButton* next =
                                required(scene().mapViewCanvasController, "map canvas").nextTickButton;
                            // One click per tick of the last known round leads there from its first tick.
                            const int32_t ticks = MapView::getTickCountOfRoundIndex(MapView::getKnownRoundCount() - 1);
                            // The same button is listed once per tick: 5 ticks give five entries
                            // and thus five clicks. The lower bound of 0 keeps a negative count
                            // from becoming a huge size in the cast.
                            point(std::vector<SmartButton*>(static_cast<size_t>(std::max(ticks, 0)), next));
                        },
                        nullptr, true});
            break;
        case 6:
            c.addStage(text(TM::LEFT_MAN, "unit-stack-behaviour"));
            break;
        // An unknown id leaves the config without new stages and raises no error.
        default:
            break;
    }
}

}  // namespace FeatureTutorials
