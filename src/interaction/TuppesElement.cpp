/*
 * Fills one explorer card from the player's own record and keeps its time current. setInfo stores
 * the id, writes head, level, name and bonus, then hands over to updateTimeDisplay; update repeats
 * only that last part while the explorer has chest loot. No pointer to the record is kept between
 * calls. build makes the widgets, and setInfo has to follow before the card shows an explorer,
 * since the id starts at -1.
 */
#include "interaction/TuppesElement.h"

#include <algorithm>
#include <stdexcept>

#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "interaction/MapText.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"

namespace {

// Null without an own player or for an id outside the list, which includes the -1 of a card not
// filled yet. The pointer leads into the vector, so use it within one call and look it up again in
// the next.
const InventoryManager::Tuppes* explorerOf(int32_t id) {
    const LocalMe* me = PlayerManager::findMyself();
    if (!me || id < 0 || static_cast<size_t>(id) >= me->tuppi.size()) return nullptr;
    return &me->tuppi[static_cast<size_t>(id)];
}

// Levels count from 0 and index the table directly. Callers must handle null: the bonus then uses
// a multiplier of 1 and the bar is full.
const ConfigManager::TuppesLevelConfig* levelOf(const InventoryManager::Tuppes& explorer) {
    const auto& levels = ConfigManager::tables().tuppesLevelConfigs;
    if (explorer.level < 0 || static_cast<size_t>(explorer.level) >= levels.size()) return nullptr;
    return &levels[static_cast<size_t>(explorer.level)];
}

void setActive(engine::GameObject* o, bool active) {
    if (o) o->setActive(active);
}

// A format of the card, filled (not a language key).
std::string fill(std::string_view pattern, const std::vector<LanguageStorage::Arg>& values) {
    bool misfit = false;
    return LanguageStorage::format(pattern, values, misfit);
}

}  // namespace

void TuppesElement::setInfo(int32_t id) {
    const InventoryManager::Tuppes* explorer = explorerOf(id);
    if (!explorer) {
        MyTaskManager::reportException(
            std::runtime_error("explorer card: " + std::to_string(id) + " is not mine"));
        return;
    }
    // Stored only after the lookup has succeeded, so a bad id leaves the card with its former
    // explorer.
    tuppesId = id;
    // Chest loot in the record decides this, not the clock: an explorer back with uncollected
    // chests still counts as away.
    const bool atHome = !explorer->chestLoot;
    setActive(onlyReady, atHome);
    setActive(onlyOnExpedition, !atHome);
    const auto* level = levelOf(*explorer);
    // A multiplier of 1.25 gives 25. Rounding has to come before the integer cast: 1.15f is stored
    // slightly below 1.15, so the cast alone would turn 14.99999 into 14.
    const double percent =
        Utils::roundHalfEven((static_cast<double>(level ? level->multiplier : 1.0f) - 1.0) * 100.0);
    UiBuild::writeText(bonus, fill("+{0}% ", {static_cast<int64_t>(percent)}) + MapText::get("loot"));
    // Stored level 0 shows as "Lvl. 1".
    UiBuild::writeText(lvl, "Lvl. " + std::to_string(explorer->level + 1));
    UiBuild::writeText(tuppesName, MapText::get("tuppesname" + std::to_string(id)));
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (head && ui && static_cast<size_t>(id) < ui->tuppesHeads.size())
        head->spriteName = ui->tuppesHeads[static_cast<size_t>(id)];
    // Comes after tuppesId is set, because it finds the explorer through that field.
    updateTimeDisplay();
}

void TuppesElement::updateTimeDisplay() {
    const InventoryManager::Tuppes* explorer = explorerOf(tuppesId);
    if (!explorer) return;
    const int64_t left = explorer->finishAt - Utils::Now();
    UiBuild::writeText(timeleft, left <= 0 ? MapText::get("finished") + "!" : Utils::formatTime(left));
    // The loot is tested too, since a finish time in the past alone does not mean there are chests
    // to collect.
    setActive(ifCollectable, left <= 0 && explorer->chestLoot.has_value());
    const auto* level = levelOf(*explorer);
    // With 30 left of a duration of 120 the bar stands at 1 - 0.25 = 0.75. Past the end, left is
    // negative and the value exceeds 1, which the clamp below cuts back.
    const float progress =
        level && level->dauer > 0 ? 1.0f - static_cast<float>(left) / static_cast<float>(level->dauer) : 1.0f;
    if (timeleftSlider) timeleftSlider->setValue(std::clamp(progress, 0.0f, 1.0f));
}

// Reads the mark and not the record, so the answer is as old as the last updateTimeDisplay.
bool TuppesElement::isCollectable() const {
    return ifCollectable && ifCollectable->activeSelf();
}

bool TuppesElement::isOrWasOnMission() const {
    const InventoryManager::Tuppes* explorer = explorerOf(tuppesId);
    return explorer && explorer->chestLoot.has_value();
}

void TuppesElement::update(float) {
    if (isOrWasOnMission()) updateTimeDisplay();
}

TuppesElement* TuppesElement::build(engine::GameObject& parent, const std::string& name) {
    auto* card = SelectableElement::build<TuppesElement>(parent, name);
    engine::GameObject& root = card->gameObject();
    engine::Engine& e = root.engine();
    const auto widget = [&](const char* widgetName) {
        engine::GameObject* o = e.createObject(widgetName, &root);
        o->addComponent<engine::RectTransform>();
        return o;
    };
    card->head = widget("Head")->addComponent<engine::Image>();
    card->lvl = SmartText::build(root, "Lvl", "");
    card->tuppesName = SmartText::build(root, "TuppesName", "");
    card->bonus = SmartText::build(root, "Bonus", "");
    card->timeleft = SmartText::build(root, "TimeLeft", "");
    card->timeleftSlider = widget("TimeLeftSlider")->addComponent<engine::Slider>();
    card->onlyReady = widget("OnlyReady");
    card->onlyOnExpedition = widget("OnlyOnExpedition");
    card->ifCollectable = widget("IfCollectable");
    // Hidden from the start, so isCollectable answers false until the card is filled.
    card->ifCollectable->setActive(false);
    return card;
}
