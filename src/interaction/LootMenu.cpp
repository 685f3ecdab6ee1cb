/*
 * Presents newly arrived chests on one of two pages, for a returned explorer or a looted pirate
 * base. Each show method checks the local player's data, opens the menu, fills its page and the
 * shared chest row, and then consumes the event so that it cannot be shown twice. The explorer
 * page also stores the explorer and its ruin, which the buttons later use for their requests to
 * the explorer controller. Both buttons end by sending the chests to the HUD and closing the
 * window.
 */
#include "interaction/LootMenu.h"

#include <algorithm>
#include <stdexcept>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "interaction/MapText.h"
#include "interaction/SharedCanvasController.h"
#include "interaction/InGameInteraction.h"
#include "world/actions/InGameControllers.h"
#include "world/actions/TuppesController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

// Hands the problem to the task manager without throwing, so each caller decides itself whether to
// return or carry on.
void report(const std::string& what) {
    MyTaskManager::reportException(std::runtime_error("loot window: " + what));
}

// Does nothing when the template has too few children or the child carries no RichText.
void setChildText(engine::GameObject* element, int child, const std::string& value) {
    if (!element || element->childCount() <= child) return;
    if (auto* label = element->child(child)->getComponent<engine::RichText>()) label->text = value;
}

// Takes a pointer to member, so callers can name a sound without first checking that the sound
// storage exists.
void play(const SoundStorage::Sound SoundStorage::*sound) {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->*sound);
}

void setActive(engine::GameObject* o, bool active) {
    if (o) o->setActive(active);
}

// Both the row and build take their names from here or from the same chestPrefabs list, so they
// agree. A tier outside that list gets a name from its number: tier 2 gives "Chest/2".
std::string chestTemplate(int32_t tier) {
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (ui && tier >= 0 && static_cast<size_t>(tier) < ui->chestPrefabs.size())
        return ui->chestPrefabs[static_cast<size_t>(tier)];
    return "Chest/" + std::to_string(tier);
}

// Chest element templates made without the app's interface storage.
constexpr int32_t DEFAULT_CHEST_TIERS = 6;

// Called on both ways out of the explorer page, collecting and sending back, so either choice
// reports the finished expedition.
void pointExplorerFinished() {
    if (InGameControllers::hooks.pointQuestDone)
        InGameControllers::hooks.pointQuestDone(
            ConfigManager::GoldenPassLootConfig::GoldenPassActionType::EXPLORER_FINISHED);
}

}  // namespace

// ---- pages

void LootMenu::showPirateLoot() {
    LocalMe* me = PlayerManager::findMyself();
    if (!me || me->lootedPirateBases.empty()) {
        report("no looted pirate base to show");
        return;
    }
    // A copy of the entry, independent of the erase further down.
    const auto [index, type] = me->lootedPirateBases.front();
    const auto& configs = ConfigManager::tables().pirateBaseConfigs;
    if (index < 0 || static_cast<size_t>(index) >= configs.size()) {
        report("looted pirate base " + std::to_string(index) + " is not in the rules");
        return;
    }
    open(false);
    // If the menu did not open, the entry stays in the list and can be shown by a later call.
    if (!isOpen()) return;

    play(&SoundStorage::pirateBaseLootMenuSound);
    setActive(tuppesLootParent, false);
    setActive(pirateLootParent, true);
    UiBuild::writeText(pirateBaseDifficulty,
                       MapText::get("piratebaseland" + std::to_string(index)) + " " +
                           MapText::get("piratebase-difficulty" + std::to_string(index)));
    // An unknown type must not stop the page: the heading keeps its earlier text, while the chests
    // are still shown and the entry is still consumed.
    try {
        UiBuild::writeText(lootKind, ConfigManager::getUnitSeriesConfig(type).getTranslatedName(0));
    } catch (const std::exception& e) {
        report(std::string("pirate base name: ") + e.what());
    }
    fillChestRow(configs[static_cast<size_t>(index)].chestLootAmountsPerChestTier);
    // Removes the entry only after the page is filled; the next call then shows the following
    // base.
    me->lootedPirateBases.erase(me->lootedPirateBases.begin());
    if (hooks.pirateLootWindowOpened) hooks.pirateLootWindowOpened();
}

void LootMenu::showTuppesLoot(int32_t tuppesId) {
    LocalMe* me = PlayerManager::findMyself();
    // The explorer's id is its index in tuppi, so this check also guards the element access below.
    if (!me || tuppesId < 0 || static_cast<size_t>(tuppesId) >= me->tuppi.size()) {
        report("explorer " + std::to_string(tuppesId) + " is not mine");
        return;
    }
    open(false);
    // Returning here leaves the loot unconsumed, because the chests are credited and the loot is
    // cleared only further down.
    if (!isOpen()) return;

    play(&SoundStorage::eplorerBackLootMenuSound);
    setActive(tuppesLootParent, true);
    setActive(pirateLootParent, false);
    auto& explorer = me->tuppi[static_cast<size_t>(tuppesId)];
    // Remembered for btn_close and btn_resendTuppes, which get no arguments of their own.
    tuppedId = tuppesId;
    ruinePosition = explorer.destination;

    const int64_t now = Utils::Now();
    // A ruin counts as busy while an explorer heading there has not finished. The comparison is
    // strict, so one that finishes exactly now no longer blocks it.
    const bool busy = std::any_of(me->tuppi.begin(), me->tuppi.end(), [&](const auto& other) {
        return other.finishAt > now && other.destination == ruinePosition;
    });
    // Sending back needs both a free ruin and a city of mine near enough to it.
    if (restartButton) restartButton->setInteractable(!busy && cityWithinRuinDistance(ruinePosition));

    // Emptied first: a window closed by the stack (another menu opening) still holds its old chests.
    const std::vector<int32_t> loot = explorer.chestLoot.value_or(std::vector<int32_t>{});
    fillChestRow(loot);
    // The chest list is created when absent and widened to the loot's tiers, but never shortened:
    // chests {1, 2} with loot {0, 1, 3} become {1, 3, 3}.
    if (!me->chests) me->chests.emplace();
    if (me->chests->size() < loot.size()) me->chests->resize(loot.size(), 0);
    for (size_t t = 0; t < loot.size(); ++t) (*me->chests)[t] += loot[t];

    UiBuild::writeText(lootKind, MapText::get("tuppesname" + std::to_string(tuppesId)) + " " +
                                     MapText::get("is_back") + "!");
    UiBuild::writeText(timeandlootfactor, MapText::get("expedition_finished"));
    const auto& levels = ConfigManager::tables().tuppesLevelConfigs;
    const auto levelCount = static_cast<int32_t>(levels.size());
    // Levels are stored from zero and shown from one. With ten levels, stored level 3 shows "Lvl.
    // 4" and "Lvl. 5", while stored level 9 shows "Lvl. 10" twice because the next level is
    // capped.
    UiBuild::writeText(currentlevel, "Lvl. " + std::to_string(explorer.level + 1));
    UiBuild::writeText(nextlevel, "Lvl. " + std::to_string(std::min(explorer.level + 2, levelCount)));
    // A level outside the rules, the last level, or a next level that needs no xp: a full bar.
    const bool hasNext = explorer.level >= 0 && explorer.level + 1 < levelCount;
    // The requirement is read from the next level's entry; hasNext keeps that index inside the
    // table.
    const int32_t needed = hasNext ? levels[static_cast<size_t>(explorer.level + 1)].xpneeded : 0;
    if (xp) xp->gameObject().setActive(hasNext);
    if (hasNext) UiBuild::writeText(xp, std::to_string(explorer.xp) + "/" + std::to_string(needed));
    // 30 xp of 120 fill a quarter of the bar. The test for a positive requirement also avoids
    // dividing by zero.
    if (xpSlider)
        xpSlider->setValue(needed > 0 ? static_cast<float>(explorer.xp) / static_cast<float>(needed) : 1.0f);

    // Cleared once credited, so showing the same explorer again adds nothing a second time. The
    // row and the sum worked on a copy.
    explorer.chestLoot.reset();
    if (hooks.ruineLootWindowOpened) hooks.ruineLootWindowOpened();
}

void LootMenu::fillChestRow(const std::vector<int32_t>& countsPerTier) {
    // The conditional yields a vector of its own, so destroying children does not disturb the
    // loop.
    for (engine::GameObject* child :
         chestListParent ? chestListParent->children() : std::vector<engine::GameObject*>{})
        engine().destroy(child);
    int32_t elements = 0;
    for (size_t t = 0; t < countsPerTier.size(); ++t) {
        // An empty tier takes no place in the row, so the remaining elements close up.
        if (countsPerTier[t] == 0) continue;
        const auto tier = static_cast<int32_t>(t);
        const std::string name = chestTemplate(tier);
        // Without a list parent this is null as well, and each non-empty tier is then reported as
        // lacking an element.
        engine::GameObject* element = chestListParent ? engine().instantiate(name, chestListParent) : nullptr;
        if (!element) {
            report("no chest element \"" + name + "\"");
            continue;
        }
        // Counts only elements really made, so a missing template leaves no gap in the row or in
        // the background's width.
        ++elements;
        setChildText(element, 1, std::to_string(countsPerTier[t]));
        setChildText(element, 0, MapText::get("chest" + std::to_string(tier)));
    }
    // Side by side, centred on the row (and on its background).
    float x = -0.5f * static_cast<float>(elements - 1) * CHEST_ELEMENT_WIDTH;
    // Three elements start at x = -185 and stand at -185, 0 and 185; a single one stands at 0.
    for (engine::GameObject* element :
         chestListParent ? chestListParent->children() : std::vector<engine::GameObject*>{}) {
        // The old elements destroyed above may still be among the children; they must not use up a
        // position.
        if (element->isDestroyed()) continue;
        if (auto* rect = element->getComponent<engine::RectTransform>()) rect->anchoredPosition = {x, 0.0f};
        x += CHEST_ELEMENT_WIDTH;
    }
    if (!chestsBackground) return;
    // The width as given, whatever the anchors stretch it by.
    const float width = static_cast<float>(elements) * CHEST_ELEMENT_WIDTH + CHEST_ROW_PADDING;
    // sizeDelta is added to the width the anchors span, so that span is subtracted. Three chests
    // need 3 x 185 + 15 = 570: with both anchors at the same x, sizeDelta.x is 570, while anchors
    // spanning a parent 1000 wide give -430.
    const engine::RectTransform* parent = chestsBackground->parentRect();
    const float stretch = chestsBackground->anchorMax.x - chestsBackground->anchorMin.x;
    chestsBackground->sizeDelta.x = width - (parent ? parent->rect().width * stretch : 0.0f);
}

// ---- buttons

void LootMenu::btn_close() {
    // The active page tells which event is shown; on the pirate page no request is sent and the
    // chests just fly in.
    if (tuppesLootParent && tuppesLootParent->activeSelf()) {
        pointExplorerFinished();
        if (InGameInteraction::S && InGameInteraction::S->tuppesController)
            InGameInteraction::S->tuppesController->requestTuppesCollect(tuppedId);
    }
    flyInChestsAndClose();
}

void LootMenu::btn_resendTuppes() {
    pointExplorerFinished();
    // Relies on showTuppesLoot having set the ruin and the explorer; before that, tuppedId is -1.
    if (InGameInteraction::S && InGameInteraction::S->tuppesController)
        InGameInteraction::S->tuppesController->requestTuppesSend(ruinePosition, tuppedId);
    flyInChestsAndClose();
}

void LootMenu::flyInChestsAndClose() {
    SharedCanvasController* hud =
        InGameInteraction::S ? InGameInteraction::S->sharedCanvasController : nullptr;
    // The marks are set even when the chest row is empty.
    if (hud) {
        setActive(hud->newItemsIndicator, true);
        setActive(hud->newInvitationsOrItemsIndicator, true);
    }
    play(&SoundStorage::questClaim);
    if (chestListParent)
        for (engine::GameObject* chest : chestListParent->children()) {
            if (chest->isDestroyed()) continue;
            // Without a HUD to fly to, the elements are simply destroyed, so none remain for the
            // next opening.
            if (hud)
                hud->flyInChest(*chest);
            else
                engine().destroy(chest);
        }
    close();
}

bool LootMenu::cityWithinRuinDistance(Int2D ruin) {
    const LocalMe* me = PlayerManager::findMyself();
    // Without a local player no city qualifies, which leaves the restart button disabled.
    if (!me) return false;
    const int32_t maxDistance = ConfigManager::tables().maxRuinDistance;
    // One city is enough, and the limit itself counts: with a maximum of 5, distance 5 passes and
    // 6 does not.
    return std::any_of(me->realtimeCities.begin(), me->realtimeCities.end(), [&](const auto& entry) {
        return Utils::oddr_distance(entry.second.p, ruin) <= maxDistance;
    });
}

// ---- scene

LootMenu* LootMenu::build(engine::GameObject& menus) {
    engine::Engine& e = menus.engine();
    engine::GameObject* root = UiBuild::object(menus, "LootMenu");
    // Deactivated before the component is added, so the window begins closed.
    root->setActive(false);
    auto* m = root->addComponent<LootMenu>();
    m->lootKind = SmartText::build(*root, "LootKind", "");
    engine::GameObject* background = UiBuild::object(*root, "ChestsBackground");
    background->addComponent<engine::Image>();
    m->chestsBackground = background->getComponent<engine::RectTransform>();
    m->chestListParent = UiBuild::object(*root, "ChestList");

    m->tuppesLootParent = UiBuild::object(*root, "TuppesLoot");
    m->timeandlootfactor = SmartText::build(*m->tuppesLootParent, "TimeAndLootFactor", "");
    m->currentlevel = SmartText::build(*m->tuppesLootParent, "CurrentLevel", "");
    m->xp = SmartText::build(*m->tuppesLootParent, "Xp", "");
    m->nextlevel = SmartText::build(*m->tuppesLootParent, "NextLevel", "");
    m->xpSlider = UiBuild::object(*m->tuppesLootParent, "XpSlider")->addComponent<engine::Slider>();
    m->restartButton = SmartButton::build(*m->tuppesLootParent, "RestartButton");
    m->restartButton->bindEditorListener([m] { m->btn_resendTuppes(); });
    m->collectButton = SmartButton::build(*m->tuppesLootParent, "CollectButton");
    m->collectButton->bindEditorListener([m] { m->btn_close(); });

    m->pirateLootParent = UiBuild::object(*root, "PirateLoot");
    m->pirateBaseDifficulty = SmartText::build(*m->pirateLootParent, "PirateBaseDifficulty", "");
    // The general close control does the same as the collect button, so closing the explorer page
    // also collects the explorer.
    SmartButton::build(*root, "CloseButton")->bindEditorListener([m] { m->btn_close(); });
    SmartText::build(m->restartButton->gameObject(), "Label", "§popup-button-restart§");
    SmartText::build(m->collectButton->gameObject(), "Label", "§popup-button-collect§");
    UiBuild::popUpFrame(*root, "§popup-title-loot§");

    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    std::vector<std::string> chests = ui ? ui->chestPrefabs : std::vector<std::string>{};
    // With no names from the interface storage, "Chest/0" to "Chest/5" are registered, matching
    // what chestTemplate answers in that case.
    if (chests.empty())
        for (int32_t t = 0; t < DEFAULT_CHEST_TIERS; ++t) chests.push_back(chestTemplate(t));
    // A template the engine already knows is kept, so building the scene again does not replace
    // it.
    for (const std::string& name : chests)
        if (!e.templates().has(name))
            e.templates().registerTemplate(name, [](engine::GameObject& chest) {
                chest.addComponent<engine::RectTransform>();
                chest.addComponent<engine::Image>();
                // The order matters: fillChestRow writes the name to child 0 and the count to
                // child 1.
                SmartText::build(chest, "Name", "");
                SmartText::build(chest, "Count", "");
            });
    return m;
}
