/*
 * Runs the panel of a ruin on the map, which has a loot page and an explorer page. open stores the
 * ruin, picks the first chest kind, works out whether an explorer may be sent and rebuilds the
 * explorer cards. Selection changes then drive the rest: a chest refills the loot rows from the
 * ruin's preset, and an explorer card sets the send button and the route's time and chest factor.
 * sendTuppes combines the stored ruin with the selected card. The selection handlers are connected
 * in awake, and both read what open has stored or built.
 */
#include "interaction/RuinenMenu.h"

#include <stdexcept>
#include <vector>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/IndexedSelectableElement.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "interaction/LootMenu.h"
#include "interaction/MapText.h"
#include "interaction/TuppesElement.h"
#include "interaction/InGameInteraction.h"
#include "world/actions/ResearchController.h"
#include "world/actions/TuppesController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

// The chest kinds the panel offers, wooden first.
constexpr int32_t CHEST_KINDS = 3;

void report(const std::string& what) {
    MyTaskManager::reportException(std::runtime_error("ruin panel: " + what));
}

// Two overloads that accept null, so scene members that are not set need no check at the call. The
// component version below switches the whole game object the component sits on.
void setActive(engine::GameObject* o, bool active) {
    if (o) o->setActive(active);
}

void setActive(engine::Component* c, bool active) {
    if (c) c->gameObject().setActive(active);
}

// Formats a language pattern with positional values and drops the misfit flag, so a mismatch
// between pattern and values goes unreported here.
std::string fill(std::string_view pattern, const std::vector<LanguageStorage::Arg>& values) {
    bool misfit = false;
    return LanguageStorage::format(pattern, values, misfit);
}

std::string chanceText(float chance) {
    return fill("{0}%", {static_cast<int64_t>(Utils::roundHalfEven(static_cast<double>(chance) * 100.0))});
}

// Gives null for a missing list or an index outside it; the loot row then leaves its icon's sprite
// as it is.
const std::string* listEntry(const std::vector<std::string>* list, int32_t index) {
    if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
    return &(*list)[static_cast<size_t>(index)];
}

// The ruin's pS is an index into the preset table, whereas the preset's own id is what names it in
// the language texts.
const ConfigManager::RuinenPresetConfig* presetOf(const Ruine& ruine) {
    const auto& presets = ConfigManager::tables().ruinenPresetConfigs;
    if (ruine.pS < 0 || static_cast<size_t>(ruine.pS) >= presets.size()) return nullptr;
    return &presets[static_cast<size_t>(ruine.pS)];
}

}  // namespace

// ---- showing

void RuinenMenu::open(const Ruine& ruine) {
    gameObject().transform().setPosition(Utils::coordToVec(ruine.p, PANEL_HEIGHT));
    gameObject().setActive(true);
    // Must be set before the chest is selected below, because onChestSelectionChange finds the
    // preset through selectedRuine.
    selectedRuine = ruine;

    const ConfigManager::RuinenPresetConfig* preset = presetOf(ruine);
    if (!preset) report("ruin preset " + std::to_string(ruine.pS) + " is not in the rules");
    UiBuild::writeText(presetName,
                       preset ? MapText::get("ruinepresetname" + std::to_string(preset->id)) : "");

    // Selecting the wooden chest is meant to fill the loot rows through the selection event;
    // without a frame or that chest the handler is called directly.
    if (chestElementFrame && woodChestSelectableElement)
        chestElementFrame->selectThis(woodChestSelectableElement);
    else
        onChestSelectionChange();
    // Puts the panel back on the loot page, since an earlier visit may have ended on the explorer
    // page.
    setActive(lootViewParent, true);
    setActive(tuppesSelectParent, false);

    inRange = LootMenu::cityWithinRuinDistance(ruine.p);
    setActive(ruinTooFarAwayLA, !inRange);

    const LocalMe* me = PlayerManager::findMyself();
    const int64_t now = Utils::Now();
    std::optional<int32_t> busy;
    if (me)
        for (const auto& explorer : me->tuppi)
            if (explorer.chestLoot && explorer.finishAt > now && explorer.destination == ruine.p) {
                busy = explorer.id;
                break;
            }
    if (busy && alreadyInUseTuppes) alreadyInUseTuppes->setInfo(*busy);
    // At most one of the two blocks is shown. Out of range both are hidden and the "too far away"
    // text stands alone.
    setActive(canStart, !busy && inRange);
    setActive(cannotStart, busy && inRange);

    // Comes before the cards are built, because selecting one further down can enable the button
    // again through onTuppesSelectionChange.
    if (sendTuppesButton) sendTuppesButton->setInteractable(false);
    engine::GameObject* list = tuppesListParent ? &tuppesListParent->gameObject() : nullptr;
    int32_t cards = 0;
    if (list) {
        // The selection is dropped before the old cards are destroyed, so the frame does not keep
        // one of them selected.
        tuppesListParent->unselectAll();
        for (engine::GameObject* child : list->children()) engine().destroy(child);
        const ResearchController* research =
            InGameInteraction::S ? InGameInteraction::S->researchController : nullptr;
        const int32_t unlocked = research ? research->getUnlockedTuppiCount() : 0;
        TuppesElement* lastAtHome = nullptr;
        // Bounded by both the unlocked count and the explorers the player really has, since i
        // indexes tuppi here and in the card. Without a player the loop builds nothing and the
        // hint below appears.
        for (int32_t i = 0; me && i < unlocked && static_cast<size_t>(i) < me->tuppi.size(); ++i) {
            TuppesElement* card = TuppesElement::build(*list, tuppesPrefab + std::to_string(i));
            card->setInfo(i);
            ++cards;
            // Those at home go first, the highest id on top.
            if (!me->tuppi[static_cast<size_t>(i)].chestLoot) {
                // With explorers 0, 1 and 2 where 1 is away, the list ends as 2, 0, 1: card 0 goes
                // to the front, 1 is left behind it, and 2 moves ahead of both. lastAtHome is then
                // card 2, the one on top.
                card->gameObject().setSiblingIndex(0);
                lastAtHome = card;
            }
        }
        if (lastAtHome) tuppesListParent->selectThis(lastAtHome);
    }
    setActive(noTuppesResearchedHint, cards == 0);
}

bool RuinenMenu::isOpen() const {
    return gameObject().activeSelf();
}

void RuinenMenu::close() {
    gameObject().setActive(false);
}

// ---- lists and buttons

void RuinenMenu::onChestSelectionChange() {
    auto* chest = chestElementFrame ? chestElementFrame->getSelected<IndexedSelectableElement>() : nullptr;
    if (!chest || !lootParent) return;
    // Clearing comes before the preset check, so an unknown preset or chest index leaves an empty
    // list rather than the rows of the previous chest.
    for (engine::GameObject* child : lootParent->children()) engine().destroy(child);
    const ConfigManager::RuinenPresetConfig* preset = selectedRuine ? presetOf(*selectedRuine) : nullptr;
    const int32_t k = chest->getIndex();
    // The chest's index, set in build, selects the entry of the preset's chests, so the order of
    // the chest buttons must match the rules.
    if (!preset || k < 0 || static_cast<size_t>(k) >= preset->chests.size()) return;
    const auto& content = preset->chests[static_cast<size_t>(k)];
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;

    const auto row = [&](const std::string* sprite, int32_t min, float chance) {
        engine::GameObject* r = engine().instantiate(lootPrefab, lootParent);
        // The row is addressed by child position: 0 icon, 1 minimum, 2 chance. A template with
        // fewer children is reported and not filled.
        if (!r || r->childCount() < 3) {
            report("no loot row \"" + lootPrefab + "\"");
            return;
        }
        if (auto* icon = r->child(0)->getComponent<engine::Image>(); icon && sprite)
            icon->spriteName = *sprite;
        if (auto* label = r->child(1)->getComponent<engine::RichText>())
            label->text = fill("{0}+", {Utils::roundValue(static_cast<float>(min), false)});
        if (auto* label = r->child(2)->getComponent<engine::RichText>()) label->text = chanceText(chance);
    };
    for (const auto& entry : content.resourceContent) {
        if (entry.hidden) continue;
        const std::string* sprite = nullptr;
        // An entry with both ids uses the global one. With neither, or without UiStorage, the row
        // still appears with its amount and chance.
        if (ui && entry.globalResourceID)
            sprite = ui->getGlobalResourceSprite(*entry.globalResourceID);
        else if (ui && entry.localResourceID)
            sprite = ui->getLocalResourceSprite(*entry.localResourceID);
        row(sprite, entry.min, entry.chance);
    }
    for (const auto& entry : content.craftingContent) {
        if (entry.hidden) continue;
        // The crafting resource's numeric value is its position in the sprite list; listEntry
        // turns a value beyond the list into null.
        row(listEntry(ui ? &ui->craftingResourceSprites : nullptr,
                      static_cast<int32_t>(entry.craftingresourceID)),
            entry.min, entry.chance);
    }
    // Added after both loops so that it closes the list. It is independent of the preset's entries
    // and carries neither amount nor chance.
    if (!engine().instantiate(lootItemPrefab, lootParent)) report("no item row \"" + lootItemPrefab + "\"");
}

void RuinenMenu::onStartClicked() {
    setActive(lootViewParent, false);
    setActive(tuppesSelectParent, true);
}

// Handles three cases: no card disables sending, a card with loot to collect opens the loot menu,
// and another card prepares a mission.
void RuinenMenu::onTuppesSelectionChange() {
    auto* card = tuppesListParent ? tuppesListParent->getSelected<TuppesElement>() : nullptr;
    if (!card) {
        if (sendTuppesButton) sendTuppesButton->setInteractable(false);
        return;
    }
    // Returns before the button and the route texts are touched, as collecting is not a new
    // mission.
    if (card->isCollectable()) {
        if (InGameInteraction::S && InGameInteraction::S->lootMenu)
            InGameInteraction::S->lootMenu->showTuppesLoot(card->getTuppesId());
        return;
    }
    // Set before the level lookup, so an explorer whose level is outside the rules still gets the
    // right button state.
    if (sendTuppesButton) sendTuppesButton->setInteractable(!card->isOrWasOnMission());
    const LocalMe* me = PlayerManager::findMyself();
    const int32_t id = card->getTuppesId();
    if (!me || id < 0 || static_cast<size_t>(id) >= me->tuppi.size()) return;
    const auto& levels = ConfigManager::tables().tuppesLevelConfigs;
    const int32_t level = me->tuppi[static_cast<size_t>(id)].level;
    if (level < 0 || static_cast<size_t>(level) >= levels.size()) {
        report("explorer " + std::to_string(id) + " has level " + std::to_string(level) +
               " outside the rules");
        return;
    }
    // The level indexes the table directly and supplies both route values: dauer as a duration and
    // kisten as the chest factor, shown for a value of 3 as "x3 " followed by the word for chests.
    const auto& config = levels[static_cast<size_t>(level)];
    UiBuild::writeText(selectedRouteTimeText, Utils::formatTime(config.dauer));
    UiBuild::writeText(selectedRouteFactorText, fill("x{0} ", {config.kisten}) + MapText::get("chests"));
}

// The panel is hidden whether or not a request went out; without a card, a ruin or the controller
// nothing is sent.
void RuinenMenu::sendTuppes() {
    auto* card = tuppesListParent ? tuppesListParent->getSelected<TuppesElement>() : nullptr;
    if (card && selectedRuine && InGameInteraction::S && InGameInteraction::S->tuppesController)
        InGameInteraction::S->tuppesController->requestTuppesSend(selectedRuine->p, card->getTuppesId());
    close();
}

// ---- engine calls and scene

void RuinenMenu::awake() {
    // The subscriptions are kept in members because the handlers capture this and belong to the
    // panel's own lifetime.
    if (chestElementFrame)
        chestSelection = chestElementFrame->onSelectionChange.subscribe([this] { onChestSelectionChange(); });
    if (tuppesListParent)
        tuppesSelection =
            tuppesListParent->onSelectionChange.subscribe([this] { onTuppesSelectionChange(); });
}

RuinenMenu* RuinenMenu::build(engine::GameObject& parent) {
    engine::Engine& e = parent.engine();
    engine::GameObject* root = UiBuild::object(parent, "RuinenMenu");
    root->setActive(false);
    auto* m = root->addComponent<RuinenMenu>();

    m->lootViewParent = UiBuild::object(*root, "LootView");
    m->presetName = SmartText::build(*m->lootViewParent, "PresetName", "");
    engine::GameObject* chests = UiBuild::object(*m->lootViewParent, "Chests");
    m->chestElementFrame = SelectableElementFrame::build(*chests);
    for (int32_t k = 0; k < CHEST_KINDS; ++k) {
        auto* chest =
            SelectableElement::build<IndexedSelectableElement>(*chests, "Chest" + std::to_string(k));
        chest->setIndex(k);
        // open preselects this chest, so it has to be the one with index 0.
        if (k == 0) m->woodChestSelectableElement = chest;
    }
    m->lootParent = UiBuild::object(*m->lootViewParent, "Loot");
    m->canStart = UiBuild::object(*m->lootViewParent, "CanStart");
    m->goToTuppesSelectButton = SmartButton::build(*m->canStart, "GoToTuppesSelect");
    m->goToTuppesSelectButton->bindEditorListener([m] { m->onStartClicked(); });
    m->cannotStart = UiBuild::object(*m->lootViewParent, "CannotStart");
    engine::GameObject* inUse = UiBuild::object(*m->cannotStart, "AlreadyInUse");
    // The single card gets a selection frame on its parent, as the cards in the explorer list
    // have.
    SelectableElementFrame::build(*inUse);
    m->alreadyInUseTuppes = TuppesElement::build(*inUse, "AlreadyInUseTuppes");
    m->ruinTooFarAwayLA = SmartText::build(*m->lootViewParent, "RuinTooFarAway", "§ruin_too_far_away§");

    m->tuppesSelectParent = UiBuild::object(*root, "TuppesSelect");
    m->tuppesSelectParent->setActive(false);
    m->tuppesListParent =
        SelectableElementFrame::build(*UiBuild::object(*m->tuppesSelectParent, "TuppesList"));
    m->sendTuppesButton = SmartButton::build(*m->tuppesSelectParent, "SendTuppes");
    m->sendTuppesButton->bindEditorListener([m] { m->sendTuppes(); });
    m->selectedRouteTimeText = SmartText::build(*m->tuppesSelectParent, "SelectedRouteTime", "");
    m->selectedRouteFactorText = SmartText::build(*m->tuppesSelectParent, "SelectedRouteFactor", "");
    m->noTuppesResearchedHint =
        SmartText::build(*m->tuppesSelectParent, "NoTuppesResearched", "§no_tuppes_researched§");
    SmartButton::build(*root, "CloseButton")->bindEditorListener([m] { m->close(); });

    // Registered once per engine under the name onChestSelectionChange instantiates. The order
    // Icon, Min, Chance below is what its row code relies on when it asks for child 0, 1 and 2.
    if (!e.templates().has(m->lootPrefab))
        e.templates().registerTemplate(m->lootPrefab, [](engine::GameObject& row) {
            row.addComponent<engine::RectTransform>();
            engine::GameObject* icon = row.engine().createObject("Icon", &row);
            icon->addComponent<engine::RectTransform>();
            icon->addComponent<engine::Image>();
            SmartText::build(row, "Min", "");
            SmartText::build(row, "Chance", "");
        });
    if (!e.templates().has(m->lootItemPrefab))
        e.templates().registerTemplate(m->lootItemPrefab, [](engine::GameObject& row) {
            row.addComponent<engine::RectTransform>();
            SmartText::build(row, "Items", "§items§");
        });
    return m;
}
