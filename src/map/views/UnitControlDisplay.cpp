/*
 * Drives the panel of the selected entity and the preview of the fight its order would lead to.
 * buildPanel creates the scene objects and stores them in the display; onEntitySelected then
 * resets the panel and fills the unit page or the city page, and displayUnitCommand decides
 * whether the order has a fight to show. The numbers of that fight come from FightPreview, fed
 * through a small map adapter, and displayUnitCommandInternal only draws them. The panel is reused
 * for each selection, so whatever one entity switches on must be reset for the next. selectedUnit
 * links these steps and is null after deselection.
 */
#include "map/views/UnitControlDisplay.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>

#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/RenderTexture.h"
#include "engine/VideoPlayer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/AlphaChangingForSliderColor.h"
#include "map/views/HealthBar.h"
#include "map/views/EntityContext.h"
#include "map/InGameMap.h"
#include "map/views/UnitInputController.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/LocalMe.h"
#include "world/model/MilitaryUnit.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/model/TransportUnit.h"
#include "world/rules/FightPreview.h"
#include "world/rules/ItemEffectCalculator.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RulesContext.h"

using engine::Color;
using engine::GameObject;
using CommandType = UnitCommand::CommandType;

namespace {

const Color GREEN{0, 1, 0, 1};
const Color RED{1, 0, 0, 1};
// The tint of a civilisation's special unit.
const Color SPECIAL_TINT{1, 228.f / 255.f, 0, 1};
// A pirate voice line plays at most this often.
constexpr int64_t PIRATE_VOICE_INTERVAL_MS = 5000;

// Falls back to the key itself when no language storage is there, so a label shows the key and not
// an empty text.
std::string tr(std::string_view key) {
    return G::S && G::S->languageStorage ? G::S->languageStorage->getText(key) : std::string(key);
}

const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

void setText(SmartText* label, const std::string& text, Color color) {
    UiBuild::writeText(label, text);
    if (label && label->label()) label->label()->color = color;
}

void setActive(GameObject* o, bool on) {
    if (o) o->setActive(on);
}

// A null sprite means that nothing was found, and the image then keeps the sprite it had.
void setSprite(engine::Image* image, const std::string* sprite) {
    if (image && sprite) image->spriteName = *sprite;
}

// The entry of a sprite list at index; null (nothing changes) outside the list.
const std::string* spriteAt(const std::vector<std::string>& list, int64_t index) {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)]
                                                                  : nullptr;
}

void setSlider(engine::Slider* slider, float value) {
    if (slider) slider->setValue(value);
}

// part / whole for a bar; a bar without a maximum shows empty.
float fraction(double part, double whole) {
    return whole > 0 ? static_cast<float>(part / whole) : 0.f;
}

// A float as its default text: seven significant digits ("2500", "2123.4").
std::string floatText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    return buf;
}

// "movementpriority" + (the fraction of the unit's range + the level's range) x 1000: the order in
// which units of the same range move.
std::string movementPriority(const IUnit& unit, const IUnit::EquippedItems& items) {
    // Only the fractional part of the unit's range is used, so a whole-number item bonus leaves
    // the priority alone. A range of 5.25 with a configured range of 3 gives (0.25 + 3) x 1000 =
    // 3250.
    const float r = unit.getRange(&items);
    const auto range = static_cast<float>(unit.e().getConfig().range);
    return tr("movementpriority") + floatText((std::fmod(r, 1.f) + range) * 1000.f);
}

std::string tierText(int32_t level) {
    // Levels count from 0 and the shown tiers from 1, so level 0 reads as tier 1.
    return tr("tier") + " " + std::to_string(level + 1);
}

// The list index is derived from level and type together. Null without the UI storage or for an
// index outside the badge list, in which case setSprite keeps the old badge.
const std::string* tierBadge(const PlayerEntity& e) {
    const UiStorage* storage = ui();
    if (!storage) return nullptr;
    return spriteAt(storage->tierBadges, static_cast<int64_t>(ConfigManager::getZeitalter(e.l, e.t)));
}

// Points into the prefab record and is not a copy; the callers here hand it straight to setSprite,
// which copies the text.
const std::string* unitIcon(const PlayerEntity& e) {
    if (!G::S || !G::S->prefabStorage) return nullptr;
    const auto* prefab = G::S->prefabStorage->getPlayerEntityPrefab(e);
    return prefab ? &prefab->icon : nullptr;
}

// The icon, tinted with its tag shown for a civilisation's special unit.
void showIcon(engine::Image* icon, GameObject* specialTagObject, const PlayerEntity& e) {
    setSprite(icon, unitIcon(e));
    const bool special = e.isSpecialUnit();
    // White is set explicitly because the same image served the entity shown before, whose special
    // tint would otherwise stay.
    if (icon) icon->color = special ? SPECIAL_TINT : Color::white;
    setActive(specialTagObject, special);
}

bool isPirateBase(const PlayerEntity& e) {
    return e.t == PlayerEntityType::PIRATEBASEWATER || e.t == PlayerEntityType::PIRATEBASELAND;
}

// A row from a template under grid: child 1 the value, child 2 the description.
GameObject* addRow(GameObject* grid, const std::string& templateName, const std::string& value, Color color,
                   const std::string& description) {
    if (!grid || templateName.empty()) return nullptr;
    engine::Engine& eng = grid->engine();
    // An unregistered template name still gives an object, but a bare one: it has no children, so
    // labelAt finds neither label. Returns null without a grid or a template name.
    GameObject* row = eng.templates().has(templateName) ? eng.instantiate(templateName, grid)
                                                        : eng.createObject(templateName, grid);
    auto labelAt = [row](int k) -> SmartText* {
        return row->childCount() > k ? row->child(k)->getComponent<SmartText>() : nullptr;
    };
    setText(labelAt(1), value, color);
    UiBuild::writeText(labelAt(2), description);
    return row;
}

void destroyRows(GameObject* grid) {
    if (!grid) return;
    // Rows already destroyed can still be in the child list, for example when two previews follow
    // each other quickly, and are not destroyed a second time.
    for (GameObject* row : grid->children())
        if (!row->isDestroyed()) grid->engine().destroy(row);
}

// The map around a fight as the panel's input controller sees it: its entities and tiles, the rings
// of its entity context.
class InputFightMap final : public FightMap {
public:
    // Keeps a reference, so the adapter must not outlive the controller.
    // displayUnitCommandInternal makes one on its stack for a single computation.
    explicit InputFightMap(const UnitInputController& input) : input(input) {}

    std::vector<Int2D> getNeighbourRingInMap(Int2D center) const override {
        if (input.entityContext) return input.entityContext->getNeighbourRingsInMap(center, 1);
        std::vector<Int2D> out;
        for (Int2D hex : Utils::ring_oddr(center, 1))
            if (input.isInMap(hex)) out.push_back(hex);
        return out;
    }
    std::optional<RuleEntity> getFirstMilitaryUnitAt(Int2D hex) const override {
        // Asks for MilitaryUnit, so a city on the hex is not reported here. Where several units
        // share the hex, the first one in the controller's order stands for it.
        const auto units = input.getAllEntitiesAt<MilitaryUnit>(hex);
        if (units.empty()) return std::nullopt;
        return units.front()->toRuleEntity();
    }
    RuleTile getTileOrDefault(Int2D hex) const override {
        const HexTile tile = input.getTileOrDefault(hex);
        return RuleTile{tile.t, tile.h, tile.f};
    }

private:
    const UnitInputController& input;
};

engine::Slider* sliderObject(GameObject& parent, const std::string& name) {
    return UiBuild::object(parent, name)->addComponent<engine::Slider>();
}

// A labelled stat: the object, its label returned through text.
GameObject* stat(GameObject& parent, const std::string& name, SmartText*& text) {
    GameObject* o = UiBuild::object(parent, name);
    text = SmartText::build(*o, "Text", "");
    return o;
}

}  // namespace

// The hash is taken once and used for the trigger in onEntitySelected. The text must equal the
// parameter name that buildPanel adds to the animator, or the trigger would find no parameter.
UnitControlDisplay::UnitControlDisplay()
    : OpenButtonPressed(engine::Animator::stringToHash("OpenButtonPressed")) {}

// ---- virtual operations

void UnitControlDisplay::start() {
    setActive(selectedUnitUI, false);
}

// Puts the panel into its plain state, as for an entity that is no pirate, with no order planned.
// onEntitySelected calls it before its pirate branches, which then switch single parts over;
// called after them, it would undo their work.
void UnitControlDisplay::setActiveOnSelectEntity() {
    setActive(selectedUnitUI, true);
    setActive(ifPirateCity, false);
    setActive(ifPirateUnit, false);
    setActive(unitExplanationQuestionMark, true);
    setActive(ifNotPirateUnit, true);
    setActive(ifNotPirateCity, true);
    setActive(ifActionPlannedIndicator, false);
    setActive(ifMeleeAttackIndicator, false);
    setActive(ifRangedAttackIndicator, false);
}

// Works from general to special: owner, tier and colours first, then the pirate parts, then the
// unit or the city page. Later steps overwrite labels written earlier, so their order matters. The
// entity is kept as a plain pointer, not owned, and must stay alive until onEntityDeselect clears
// it or another selection replaces it.
void UnitControlDisplay::onEntitySelected(PlayerEntity& entity) {
    selectedUnit = &entity;
    setActive(unitButtonsGrid, entity.isMine());
    setActiveOnSelectEntity();
    unShowEntityButtons();
    setActive(cancelActionButton, false);

    UiBuild::writeText(unitTierText, tierText(entity.l));
    isFight = false;
    setSprite(selectedUnitBadge, tierBadge(entity));

    // The owner's record exists only in the world; the campaign has none.
    std::shared_ptr<Player> owner = InGameMap::S ? PlayerManager::tryGetPlayer(entity.o) : nullptr;
    // Without an input controller the items are empty, and the ranges and bonuses below are then
    // worked out without them.
    const IUnit::EquippedItems items =
        unitInputController ? unitInputController->getItemsOfPlayer(entity.o) : IUnit::EquippedItems{};

    if (const UiStorage* storage = ui()) {
        const bool mine = entity.isMine();
        // Own entities are sorted out before the enemy test, and whatever is neither mine nor an
        // enemy counts as an ally. The banner list follows the same split: 0 mine, 1 ally, 2
        // enemy.
        const bool enemy = !mine && entity.isEnemy();
        if (playerNameSelectedUnitUI && playerNameSelectedUnitUI->label())
            playerNameSelectedUnitUI->label()->color =
                mine ? storage->myColor : (enemy ? storage->enemyColor : storage->allyColor);
        setSprite(selectedUnitBanner, spriteAt(storage->selectedUnitBanners, mine ? 0 : (enemy ? 2 : 1)));
    }
    if (owner) {
        // A missing and an empty clan both give "[]", which is then left out; a clan "ABC" gives
        // the name followed by "[ABC]".
        const std::string tag = "[" + owner->clan.value_or("") + "]";
        UiBuild::writeText(playerNameSelectedUnitUI, owner->username + " " + (tag == "[]" ? "" : tag));
        // For my own entity the account's name replaces the text just written, the clan tag
        // included.
        if (entity.isMine() && G::S && G::S->globalMeManager && G::S->globalMeManager->getGlobalMe())
            UiBuild::writeText(playerNameSelectedUnitUI, G::S->globalMeManager->getGlobalMe()->username);
    }

    if (selectedUnitUIAnimator) selectedUnitUIAnimator->setTrigger(OpenButtonPressed);
    setAnimatorBool(CLOSE_INSTANTLY);

    // A pirate base is finished inside this block and returns from it. A pirate unit only gets its
    // stars and name here and goes on to the unit part below for its stats.
    if (entity.isPirate()) {
        setActive(unitExplanationQuestionMark, false);
        if (pirateHead) {
            pirateHead->gameObject().setActive(true);
            // Cleared before the video is prepared and played, since the texture otherwise still
            // holds the last picture drawn into it and the head would fly in with that.
            clearRenderTexture1();
            if (piratePlayer1) piratePlayer1->prepare();
            pirateHead->setTrigger("PirateFlyIn");
            if (piratePlayer1) piratePlayer1->play();
        }
        const int64_t now = Utils::Now();
        // The comparison is strict: after a line at 10000 ms, a selection at 15000 stays silent
        // and one at 15001 may speak.
        if (lastTimePirateVoiceLinePlayed + PIRATE_VOICE_INTERVAL_MS < now) {
            if (G::S && G::S->soundStorage && G::S->mainSoundSystem) {
                const auto& lines = G::S->soundStorage->pirateVoiceLines;
                if (!lines.empty()) {
                    // Both ends of this distribution are included, hence size - 1. The emptiness
                    // test above is needed because that subtraction would wrap around for an empty
                    // list.
                    std::uniform_int_distribution<size_t> pick(0, lines.size() - 1);
                    G::S->mainSoundSystem->playGlobalSound(lines[pick(Utils::prng())]);
                }
            }
            // The time is noted even when no sound could be played, so the interval starts over in
            // that case too.
            lastTimePirateVoiceLinePlayed = now;
        }
        // Indexes 0 to 2 are the stars on the unit page and 3 to 5 those on the city page, in the
        // order buildPanel adds them. All go dark first, because a weaker pirate would otherwise
        // keep the stars of a stronger one.
        for (GameObject* star : pirateTierStars) setActive(star, false);
        auto showStars = [this](std::initializer_list<size_t> which) {
            for (size_t k : which)
                if (k < pirateTierStars.size()) setActive(pirateTierStars[k], true);
        };

        if (auto* base = dynamic_cast<MilitaryPlayerEntity*>(&entity); base && isPirateBase(entity)) {
            setActive(ifNotPirateCity, false);
            setActive(unitSelectedUI, false);
            setActive(citySelectedUI, true);
            setActive(ifPirateCity, true);
            const int32_t d = (entity.l + 2) / 3;  // ceil(level / 3) for level >= 0
            // Level 4 gives d = (4 + 2) / 3 = 2 and lights stars 3 and 5; levels 7 to 9 give 3 and
            // light all three. Level 0 and levels above 9 light none.
            if (entity.l > 0 && d == 1) showStars({3});
            if (entity.l > 0 && d == 2) showStars({3, 5});
            if (entity.l > 0 && d == 3) showStars({3, 4, 5});
            UiBuild::writeText(cityName, entity.getSeriesConfig().getTranslatedName(entity.l) + " " +
                                             tr("piratebase-difficulty" + std::to_string(entity.l)));
            UiBuild::writeText(pirateBaseDamage, std::to_string(base->getMeleeDamage()));
            UiBuild::writeText(pirateBaseHpText,
                               std::to_string(base->h) + "/" + std::to_string(base->getMaxHp()));
            UiBuild::writeText(pirateBaseAttackRange, std::to_string(base->getAttackRange(&items)));
            setSlider(pirateBaseHealthBar, fraction(base->h, base->getMaxHp()));
            // The base's page is complete, so the unit and city parts below are not run for it.
            return;
        }
        setActive(ifNotPirateUnit, false);
        setActive(citySelectedUI, false);
        setActive(unitSelectedUI, true);
        setActive(ifPirateUnit, true);
        // Two stars use the places 0 and 2, and place 1 is added at level 3. Other levels show
        // none.
        if (entity.l == 1) showStars({0});
        if (entity.l == 2) showStars({0, 2});
        if (entity.l == 3) showStars({0, 1, 2});
        // Replaces an owner name written further up, so it has to come after that step.
        UiBuild::writeText(playerNameSelectedUnitUI, tr("pirate"));
    } else if (pirateHead) {
        pirateHead->gameObject().setActive(false);
    }

    if (auto* unit = dynamic_cast<IUnit*>(&entity)) {
        const auto& series = entity.getSeriesConfig();
        UiBuild::writeText(movementPriorityText, movementPriority(*unit, items));
        setActive(unitMovementStat, true);
        setActive(unitSelectedUI, true);
        setActive(citySelectedUI, false);
        // The colour tag is left open on purpose of the text that follows: whatever is appended
        // after the unit group appears in white.
        std::string type = series.getTranslatedUnitGroup() + "<color=white> ";
        if (!series.ismilitary) {
            bool misfit = false;
            type += LanguageStorage::format("({0})", {tr("typecivilexpl")}, misfit);
        }
        UiBuild::writeText(unitTypeText, type);
        const PlayerEntityType t = entity.t;
        const bool explained = series.israngeattack || t == PlayerEntityType::SETTLER ||
                               t == PlayerEntityType::WARLORD || t == PlayerEntityType::HUNTER ||
                               t == PlayerEntityType::FISHERBOAT || t == PlayerEntityType::TRANSPORTSHIP;
        // Set again here because the reset switched the mark on for everyone. It stays for ranged
        // attackers and the listed types, and never for a pirate.
        setActive(unitExplanationQuestionMark, !entity.isPirate() && explained);
        showIcon(selectedUnitIcon, specialTag, entity);
        // Switches the strip off for a unit that is not aboard, which also clears it after a ship
        // was shown. For a ship itself, fillTheCargoStrip further down switches it on again.
        setActive(transportShipInventory, unit->isLoadedOnShip());
        UiBuild::writeText(unitNameSelectedUnitUI, series.getTranslatedName(entity.l));
        setHunterOrFisherStuff();

        // The range already contains the item bonus, so the bonus is taken off again to show the
        // two apart: a range of 5.25 with a bonus of 2 reads "3(+2)". An entity that is no
        // MilitaryPlayerEntity keeps a bonus of 0 and shows the floored range alone.
        const float r = unit->getRange(&items);
        int32_t b = 0;
        if (auto* fighter = dynamic_cast<MilitaryPlayerEntity*>(&entity))
            b = ItemEffectCalculator::getModificator(items, fighter->toRuleEntity(), nullptr).movementspeed;
        std::string movement = std::to_string(rulemath::floorToInt32(r - static_cast<float>(b)));
        if (b != 0) movement += "(+" + std::to_string(b) + ")";
        UiBuild::writeText(unitMovementTextWholeNumber, movement);

        if (auto* military = dynamic_cast<MilitaryUnit*>(&entity)) {
            setActive(unitMeleeDamageObject, true);
            UiBuild::writeText(unitMeleeDamageText, std::to_string(military->getMeleeDamage()));
            setActive(unitHealthObject, true);
            UiBuild::writeText(unitHealthText,
                               std::to_string(military->h) + "/" + std::to_string(military->getMaxHp()));
            setSlider(unitSingleHealthBar, fraction(military->h, military->getMaxHp()));
            const bool ranged = military->isRangedAttack();
            setActive(unitRangedDamageObject, ranged);
            setActive(unitAttackRangeObject, ranged);
            // The two ranged texts are written only when their objects are shown; for a melee unit
            // they keep old values out of sight.
            if (ranged) {
                UiBuild::writeText(unitRangedDamageText, std::to_string(military->getRangeDamage()));
                UiBuild::writeText(unitAttackRangeText, std::to_string(military->getAttackRange(&items)));
            }
        } else {
            // The page is shared with fighting units, so their stats must be hidden for a unit
            // that is not a MilitaryUnit.
            for (GameObject* o :
                 {unitMeleeDamageObject, unitRangedDamageObject, unitAttackRangeObject, unitHealthObject})
                setActive(o, false);
        }

        if (dynamic_cast<TransportUnit*>(&entity) || unit->isLoadedOnShip()) fillTheCargoStrip(entity);
    } else if (auto* city = dynamic_cast<City*>(&entity)) {
        setCityUI(*city, owner.get());
    }
    setButtonsInactiveIfReplaymode();
}

// Shows the cargo of a ship, or of the ship that carries the given unit. It first resets every
// slot and then fills them in the order of the ship's list, so nothing of an earlier ship remains.
// Slots rely on their child order: 0 tier background, 1 icon, 2 chosen border, 3 lock.
void UnitControlDisplay::fillTheCargoStrip(PlayerEntity& entity) {
    setAnimatorBool(CLOSE_INSTANTLY);
    auto* ship = dynamic_cast<TransportUnit*>(&entity);
    // A carried unit is matched to its ship by position: the first transport on the same hex is
    // taken.
    if (!ship && unitInputController) {
        const auto ships = unitInputController->getAllEntitiesAt<TransportUnit>(entity.p);
        if (!ships.empty()) ship = ships.front();
    }
    // A unit whose ship is not on its hex at the shown tick has no cargo to show.
    if (!ship) return setActive(transportShipInventory, false);
    setActive(transportShipInventory, true);

    const int32_t capacity = ship->getConfig().transportsize;
    for (size_t j = 0; j < transportShipUnits.size(); ++j) {
        GameObject* slot = transportShipUnits[j];
        if (!slot) continue;
        if (auto* script = slot->getComponent<TransportShipButtonScript>()) {
            // Clearing the unit makes a click on an empty slot do nothing; otherwise it would
            // select cargo of the ship shown before.
            script->unit = nullptr;
            script->inputController = unitInputController;
        }
        for (int k = 0; k < 3 && k < slot->childCount(); ++k) slot->child(k)->setActive(false);
        // A capacity of 2 with four slots leaves slots 0 and 1 open and puts the lock on 2 and 3,
        // whose buttons stop responding.
        const bool open = static_cast<int64_t>(j) < capacity;
        if (slot->childCount() > 3) slot->child(3)->setActive(!open);
        if (auto* button = slot->getComponent<SmartButton>()) button->setInteractable(open);
    }
    size_t k = 0;
    for (const auto& cargo : ship->a) {
        if (k >= transportShipUnits.size()) break;
        // The index advances before the checks, so an empty cargo entry leaves its own slot blank
        // and later units keep their places. Cargo beyond the last slot is not shown.
        GameObject* slot = transportShipUnits[k++];
        if (!cargo || !slot || slot->childCount() < 2) continue;
        PlayerEntity& carried = cargo->e();
        slot->child(0)->setActive(true);
        slot->child(1)->setActive(true);
        if (const UiStorage* storage = ui())
            setSprite(slot->child(0)->getComponent<engine::Image>(),
                      spriteAt(storage->tierBackgrounds, carried.l / 3));
        if (auto* script = slot->getComponent<TransportShipButtonScript>()) script->unit = &carried;
        setSprite(slot->child(1)->getComponent<engine::Image>(), unitIcon(carried));
    }
    if (auto* unit = dynamic_cast<IUnit*>(&entity); unit && unit->isLoadedOnShip()) {
        for (GameObject* slot : transportShipUnits) {
            auto* script = slot ? slot->getComponent<TransportShipButtonScript>() : nullptr;
            if (!script) continue;
            // Compares the ids as well as the pointers, so the border also appears when the
            // selected unit and the ship's cargo entry are separate objects for the same unit.
            // When the ship itself is selected this part is skipped, and the reset above has left
            // no border on.
            script->setChosenBorder(script->unit && (script->unit == &entity || script->unit->i == entity.i));
        }
    }
}

// Called by the cancel button. The controller deletes the order itself; this method only closes
// the preview and hides what marked the order as planned.
void UnitControlDisplay::cancelAction() {
    showFightSlowly = true;
    if (unitInputController) unitInputController->deleteUnitCommand();
    setAnimatorBool(CLOSE_SLOWLY);
    setActive(ifActionPlannedIndicator, false);
    setActive(cancelActionButton, false);
}

void UnitControlDisplay::onEntityDeselect() {
    // The fight preview is not a child of the panel, so hiding the panel does not hide it and it
    // has to be closed separately.
    setAnimatorBool(CLOSE_INSTANTLY);
    showFightSlowly = false;
    isFight = false;
    setActive(selectedUnitUI, false);
    setActive(transportShipInventory, false);
    if (pirateHead) pirateHead->gameObject().setActive(false);
    // From here on displayUnitCommand shows no preview and showUnitExplanation does nothing, as
    // both test this pointer first.
    selectedUnit = nullptr;
}

// The owner may be null, as in the campaign or when no player record was found; the clan tag is
// then emptied and the name is taken from elsewhere. The pointer is only used during the call.
void UnitControlDisplay::setCityUI(City& city, const Player* owner) {
    if (cityShieldIcon) cityShieldIcon->spriteName = city.iCa ? ifCapital : ifNotCapital;
    setActive(unitSelectedUI, false);
    setActive(citySelectedUI, true);

    if (owner && owner->clan) {
        if (auto clan = PlayerManager::tryGetClan(owner->clan); clan && ui()) {
            setSprite(cityVellmarkBackground, spriteAt(ui()->vellmarkBanners, clan->flagBackground));
            setSprite(cityVellmarkIcon, spriteAt(ui()->vellmarkIcons, clan->flag));
        }
        UiBuild::writeText(cityClanTag, *owner->clan);
    } else {
        UiBuild::writeText(cityClanTag, "");  // the tag of the city shown before does not stay
    }

    const bool mine = city.isMine();
    // My own cities show their live state; a city of mine means my record is loaded.
    const RealtimeCity* live =
        InGameMap::S && mine ? PlayerManager::getMyself().realtimeCities.tryGet(city.i) : nullptr;
    // The live record and the city entity carry the same kinds of values. The entity's own are
    // used for cities of others and wherever no live record is found, such as in the campaign.
    if (live) {
        UiBuild::writeText(cityDamage, std::to_string(live->getDamage()));
        UiBuild::writeText(cityName, live->name);
        UiBuild::writeText(cityHP, std::to_string(live->h) + " / " + std::to_string(live->getMaxHp()));
        UiBuild::writeText(cityPower, std::to_string(live->pt));
        setSlider(cityHPSlider, fraction(live->h, live->getMaxHp()));
    } else {
        UiBuild::writeText(cityPower, std::to_string(city.pt));
        UiBuild::writeText(cityDamage, std::to_string(city.getMeleeDamage()));
        UiBuild::writeText(cityName, city.name);
        UiBuild::writeText(cityHP, std::to_string(city.h) + " / " + std::to_string(city.getMaxHp()));
        setSlider(cityHPSlider, fraction(city.h, city.getMaxHp()));
    }

    // Without an owner record, my own city takes the account's name and any other city reads as a
    // pirate's. If my account record is absent too, the label is left unchanged.
    if (owner)
        UiBuild::writeText(cityPlayerName, owner->username);
    else if (mine && G::S && G::S->globalMeManager && G::S->globalMeManager->getGlobalMe())
        UiBuild::writeText(cityPlayerName, G::S->globalMeManager->getGlobalMe()->username);
    else if (!mine)
        UiBuild::writeText(cityPlayerName, tr("pirate"));
    if (const UiStorage* storage = ui(); storage && cityPlayerName && cityPlayerName->label())
        cityPlayerName->label()->color =
            mine ? storage->myColor : (city.isEnemy() ? storage->enemyColor : storage->allyColor);
}

// ---- helpers

void UnitControlDisplay::setAnimatorBool(const std::string& name) {
    if (!fightUIAnimator) return;
    // Writes all four flags on each call, so at most one is true and the previous state is always
    // withdrawn. A name outside the four would turn all of them off.
    for (const char* b : {OPEN_INSTANTLY, OPEN_SLOWLY, CLOSE_INSTANTLY, CLOSE_SLOWLY})
        fightUIAnimator->setBool(b, name == b);
}

void UnitControlDisplay::clearRenderTexture1() {
    if (!piratePlayer1 || !piratePlayer1->targetTexture) return;
    // Clearing works on whichever texture is active, and that setting is shared by the whole
    // engine. It is therefore pointed at the portrait and put back afterwards, or later drawing
    // would land in the portrait.
    engine::RenderTexture* previous = engine::RenderTexture::active;
    engine::RenderTexture::active = piratePlayer1->targetTexture;
    engine::RenderTexture::clearActive(Color::clear);
    engine::RenderTexture::active = previous;
}

void UnitControlDisplay::showUnitExplanation() {
    if (selectedUnit && openUnitExplanation) openUnitExplanation(enumName(selectedUnit->t));
}

// ---- the planned order

void UnitControlDisplay::displayUnitCommand(const UnitCommand* command) {
    setActive(ifActionPlannedIndicator, false);
    setActive(ifRangedAttackIndicator, false);
    isFight = false;
    setButtonShinesInactive();
    if (!selectedUnit || !selectedUnit->isMine() || !command) return setAnimatorBool(CLOSE_SLOWLY);
    setButtonShines(*command);
    // Shown for every kind of order, before the checks for a fight, so an order without a preview
    // can be cancelled as well.
    setActive(cancelActionButton, true);
    if (command->commandType != CommandType::RANGEATTACK && command->commandType != CommandType::MOVE)
        return setAnimatorBool(CLOSE_SLOWLY);
    if (dynamic_cast<CivilUnit*>(selectedUnit)) return setAnimatorBool(CLOSE_SLOWLY);

    showFightSlowly = true;
    // Rows are added anew for each preview, so those of the last one must go first or the bonuses
    // would pile up.
    destroyRows(playerBoniGridFP);
    destroyRows(enemyBoniGridFP);
    // displayUnitCommandInternal casts the selection to a MilitaryUnit reference, which would
    // throw for any other type, and uses the controller without testing it. This line secures
    // both.
    if (!dynamic_cast<MilitaryUnit*>(selectedUnit) || !unitInputController) return;
    UiBuild::writeText(playerUnitNameFP, selectedUnit->getSeriesConfig().getTranslatedName(selectedUnit->l));

    // Shared exit for an order without an opponent: the preview closes at once and not with the
    // slow animation.
    auto noFight = [this] {
        isFight = false;
        setAnimatorBool(CLOSE_INSTANTLY);
        showFightSlowly = true;
        unShowEntityButtons();
    };
    if (command->commandType == CommandType::MOVE) {
        // The fight happens on the last enemy-held hex of the path.
        if (command->moveTo) {
            // Walks from the goal back to the start and stops at the first match. On a path A, B,
            // C, D with beatable enemies on B and D, the fight on D is shown. Hexes whose first
            // military entity is no enemy, or one that cannot be fought, are passed over.
            for (auto it = command->moveTo->rbegin(); it != command->moveTo->rend(); ++it) {
                const auto there = unitInputController->getAllEntitiesAt<MilitaryPlayerEntity>(*it);
                if (there.empty() || !there.front()->isEnemy() ||
                    !ConfigManager::canIFightThisPlayerEntity(there.front()->toRuleEntity()))
                    continue;
                displayUnitCommandInternal(*command, false, *it);
                return unShowEntityButtons();
            }
        }
        return noFight();
    }
    // A stored order whose target has left its hex by the shown tick has nothing to preview.
    if (unitInputController->getAllEntitiesAt<MilitaryPlayerEntity>(command->destination).empty())
        return noFight();
    // The hex given here is not read, because a ranged attack takes the order's destination.
    displayUnitCommandInternal(*command, true, Int2D{0, 0});
    unShowEntityButtons();
}

// Computes and draws one fight. The selection must be a MilitaryUnit and the controller must be
// set, as displayUnitCommand has checked. First the input is gathered, then FightPreview computes,
// and the rest copies its result into marks, rows, headers and bars. An opponent may be missing;
// the parts that need one are then skipped.
void UnitControlDisplay::displayUnitCommandInternal(const UnitCommand& command, bool rangedAttack,
                                                    Int2D attackedHex) {
    setActive(ifMeleeAttackIndicator, false);
    isFight = true;
    setAnimatorBool(showFightSlowly ? OPEN_SLOWLY : OPEN_INSTANTLY);
    // Used up by this opening; a later opening is slow only if the flag has been set again.
    showFightSlowly = false;

    auto& me = dynamic_cast<MilitaryUnit&>(*selectedUnit);
    const bool ranged = command.commandType == CommandType::RANGEATTACK;
    // Turns an entity into the plain values the preview works on. Only a MilitaryUnit supplies a
    // ranged damage; for a city or another fighter the field keeps its default.
    auto fighter = [this](const MilitaryPlayerEntity& e) {
        FightPreview::Fighter f;
        f.entity = e.toRuleEntity();
        f.meleeDamage = e.getMeleeDamage();
        if (const auto* unit = dynamic_cast<const MilitaryUnit*>(&e)) f.rangeDamage = unit->getRangeDamage();
        f.isEnemy = e.isEnemy();
        f.ownerItems = unitInputController->getItemsOfPlayer(e.o);
        return f;
    };

    // A ranged attack takes its target from the order.
    FightPreview::Input in;
    in.ranged = rangedAttack;
    in.attackedHex = rangedAttack ? command.destination : attackedHex;
    in.me = fighter(me);
    const auto there = unitInputController->getAllEntitiesAt<MilitaryPlayerEntity>(in.attackedHex);
    MilitaryPlayerEntity* enemy = there.empty() ? nullptr : there.front();
    if (enemy) in.enemy = fighter(*enemy);
    // In a melee against a city, the units standing on its hex count as defenders, so their melee
    // damages are passed along with the city. A ranged attack passes none.
    if (auto* city = dynamic_cast<City*>(enemy); city && !rangedAttack)
        for (MilitaryUnit* u : unitInputController->getAllEntitiesAt<MilitaryUnit>(city->p))
            in.cityDefenderDamage.push_back(u->getMeleeDamage());
    // The computation gets a plain reference to the tables, so the shared pointer has to be held
    // in this variable until it is done.
    const std::shared_ptr<const ConfigManager::Tables> tables = ConfigManager::snapshot();
    const InputFightMap fightMap(*unitInputController);
    const FightPreview::Result preview =
        FightPreview::compute({*tables, RulesContext::current(), fightMap}, in);

    if (ranged) setActive(ifRangedAttackIndicator, true);
    if (rangedAttack || preview.meleeAgainstEnemy) setActive(ifActionPlannedIndicator, true);
    if (preview.meleeAgainstEnemy) setActive(ifMeleeAttackIndicator, true);
    auto draw = [this](GameObject* grid, const std::vector<FightPreview::Row>& rows) {
        for (const FightPreview::Row& row : rows) {
            // The row kind selects the template, with the ordinary bonus row for kinds not named
            // here. Value and tint are taken as the preview gives them; nothing is calculated
            // while drawing.
            const std::string* templateName = &bonusObjectFP;
            if (row.kind == FightPreview::RowKind::MISSING_HEALTH) templateName = &missingHealthBonus;
            if (row.kind == FightPreview::RowKind::ITEM_BONUS) templateName = &itemDamageBonus;
            if (row.kind == FightPreview::RowKind::BEING_BOMBED) templateName = &beingBombed;
            const Color tint = row.tint == FightPreview::Tint::GREEN ? GREEN
                               : row.tint == FightPreview::Tint::RED ? RED
                                                                     : Color::white;
            addRow(grid, *templateName, row.value, tint, row.description);
        }
    };
    draw(playerBoniGridFP, preview.mine);
    draw(enemyBoniGridFP, preview.enemy);

    // The two headers.
    if (enemy) {
        if (auto* city = dynamic_cast<City*>(enemy)) {
            // This object is created as "IfNotCity" and holds for enemies that are not cities,
            // which is why a city switches it off and the other branch on.
            setActive(fightUIEnemyIfCity, false);
            UiBuild::writeText(enemyUnitNameFP, city->name);
        } else {
            const auto* enemyUnit = dynamic_cast<const IUnit*>(enemy);
            // Pirate bases and fighters that are not units have no movement priority to show, so
            // the label is hidden for them.
            const bool showPriority = !isPirateBase(*enemy) && enemyUnit;
            if (fightUIEnemyMSPrio) fightUIEnemyMSPrio->gameObject().setActive(showPriority);
            if (showPriority)
                UiBuild::writeText(
                    fightUIEnemyMSPrio,
                    movementPriority(*enemyUnit, unitInputController->getItemsOfPlayer(enemy->o)));
            setActive(fightUIEnemyIfCity, true);
            UiBuild::writeText(enemyUnitNameFP, enemy->getSeriesConfig().getTranslatedName(enemy->l));
            UiBuild::writeText(fightUIEnemyTier, tierText(enemy->l));
            setSprite(fightUIEnemyBadge, tierBadge(*enemy));
            showIcon(fightUIEnemyIcon, fightUIEnemySpecialTag, *enemy);
        }
    }
    showIcon(fightUIPlayerIcon, fightUIPlayerSpecialTag, me);
    setSprite(fightUIPlayerBadge, tierBadge(me));
    UiBuild::writeText(fightUIPlayerTier, tierText(me.l));
    if (fightUIPlayerMSPrio) fightUIPlayerMSPrio->gameObject().setActive(true);
    UiBuild::writeText(fightUIPlayerMSPrio,
                       movementPriority(me, unitInputController->getItemsOfPlayer(me.o)));
    if (enemy) showIfMoralWin(*enemy);

    UiBuild::writeText(playerCurrentHealthText, std::to_string(preview.myHealth));
    UiBuild::writeText(enemyCurrentHealthText, std::to_string(preview.enemyHealth));
    UiBuild::writeText(playerTotalDamageFP, std::to_string(preview.myTotal));
    UiBuild::writeText(enemyTotalDamageFP, std::to_string(preview.enemyTotal));

    // The bright bar at the health after the fight, the pulsing one at the health before.
    const int32_t myMax = preview.myMaxHp;
    // With 80 health before the fight, 50 after it and a maximum of 100, the bright bar stands at
    // 0.5, while the other gets 0.8 as its level and 0.3 as the part lost.
    if (playerHealthSliderFP) playerHealthSliderFP->updateHealthbar(fraction(preview.myHealthAfter, myMax));
    if (playerLowAlphaHealthSliderFP)
        playerLowAlphaHealthSliderFP->updateHealthbar(
            fraction(preview.myHealth, myMax), fraction(preview.myHealth - preview.myHealthAfter, myMax));
    const int32_t enemyMax = preview.enemyMaxHp;
    if (enemyHealthSliderFP)
        enemyHealthSliderFP->updateHealthbar(fraction(preview.enemyHealthAfter, enemyMax));
    if (enemyLowAlphaHealthSliderFP)
        enemyLowAlphaHealthSliderFP->updateHealthbar(
            fraction(preview.enemyHealth, enemyMax),
            fraction(preview.enemyHealth - preview.enemyHealthAfter, enemyMax));
}

// ---- scene

void UnitControlDisplay::registerRowTemplates() {
    engine::Engine* eng = engine::Engine::current();
    if (!eng) return;
    for (const char* name :
         {"FightBonusRow", "FightMissingHealthRow", "FightItemBonusRow", "FightBeingBombedRow"}) {
        if (eng->templates().has(name)) continue;
        eng->templates().registerTemplate(name, [](GameObject& root) {
            root.addComponent<engine::RectTransform>();
            UiBuild::image(root, "Icon");
            SmartText::build(root, "Value", "");
            SmartText::build(root, "Description", "");
        });
    }
}

// Creates all objects of the panel and the fight preview under the canvas and wires them to the
// display. The button listeners and the video refer to the display directly, so it must live as
// long as these objects. Several lists and children are later read by index, which makes the order
// of creation part of the contract. Returns the panel; the preview is reached through the display.
GameObject* UnitControlDisplay::buildPanel(UnitControlDisplay& d, GameObject& canvas) {
    registerRowTemplates();
    d.bonusObjectFP = "FightBonusRow";
    d.missingHealthBonus = "FightMissingHealthRow";
    d.itemDamageBonus = "FightItemBonusRow";
    d.beingBombed = "FightBeingBombedRow";
    d.ifCapital = "ui/city_shield_capital";
    d.ifNotCapital = "ui/city_shield";

    GameObject* panel = UiBuild::object(canvas, "SelectedUnitUI");
    d.selectedUnitUI = panel;
    d.selectedUnitUIAnimator = panel->addComponent<engine::Animator>();
    // The same text as in the constructor's hash; the two must change together.
    d.selectedUnitUIAnimator->addParameter("OpenButtonPressed", engine::Animator::ParameterType::TRIGGER);
    d.selectedUnitBanner = UiBuild::image(*panel, "SelectedUnitBanner");
    d.playerNameSelectedUnitUI = SmartText::build(*panel, "PlayerNameText", "");
    d.unitButtonsGrid = UiBuild::object(*panel, "UnitButtonsGrid");
    SmartButton* cancel = SmartButton::build(*panel, "CancelActionButton");
    cancel->bindEditorListener([&d] { d.cancelAction(); });
    d.cancelActionButton = &cancel->gameObject();
    d.cancelActionButton->setActive(false);
    d.ifActionPlannedIndicator = UiBuild::object(*panel, "IfActionPlanned", false);
    d.ifMeleeAttackIndicator = UiBuild::object(*panel, "IfMeleeAttack", false);
    d.ifRangedAttackIndicator = UiBuild::object(*panel, "IfRangedAttack", false);

    // The pirate portrait with its video.
    GameObject* head = UiBuild::object(*panel, "PirateHead", false);
    d.pirateHead = head->addComponent<engine::Animator>();
    d.pirateHead->addParameter("PirateFlyIn", engine::Animator::ParameterType::TRIGGER);
    SmartButton::build(*head, "PirateHeadButton")->bindEditorListener([&d] { d.clickOnPirateHead(); });
    d.piratePlayer1 = UiBuild::object(*head, "PiratePlayer1")->addComponent<engine::VideoPlayer>();
    d.piratePlayer1->clip = "PirateFlyIn";
    // The video draws into a texture that is a member of the display, and clearRenderTexture1
    // empties that same texture.
    d.piratePlayer1->targetTexture = &d.piratePortraitTexture;

    // The unit page.
    GameObject* unitPage = UiBuild::object(*panel, "UnitSelectedUI");
    d.unitSelectedUI = unitPage;
    d.ifNotPirateUnit = UiBuild::object(*unitPage, "IfNotPirateUnit");
    d.ifPirateUnit = UiBuild::object(*unitPage, "IfPirateUnit", false);
    d.selectedUnitIcon = UiBuild::image(*unitPage, "SelectedUnitIcon");
    d.selectedUnitBadge = UiBuild::image(*unitPage, "SelectedUnitBadge");
    d.specialTag = UiBuild::object(*unitPage, "SpecialTag", false);
    d.unitNameSelectedUnitUI = SmartText::build(*unitPage, "UnitName", "");
    d.unitTypeText = SmartText::build(*unitPage, "UnitType", "");
    d.unitTierText = SmartText::build(*unitPage, "UnitTier", "");
    d.unitMovementStat = stat(*unitPage, "MovementStat", d.unitMovementTextWholeNumber);
    d.movementPriorityText = SmartText::build(*d.unitMovementStat, "MovementPriority", "");
    d.unitMeleeDamageObject = stat(*unitPage, "MeleeDamage", d.unitMeleeDamageText);
    d.unitRangedDamageObject = stat(*unitPage, "RangedDamage", d.unitRangedDamageText);
    d.unitAttackRangeObject = stat(*unitPage, "AttackRange", d.unitAttackRangeText);
    d.unitHealthObject = stat(*unitPage, "Health", d.unitHealthText);
    d.unitSingleHealthBar = sliderObject(*d.unitHealthObject, "HealthBar");
    d.unitExplanationQuestionMark =
        &SmartButton::build(*unitPage, "UnitExplanationQuestionMark")->gameObject();
    d.unitExplanationQuestionMark->getComponent<SmartButton>()->bindEditorListener(
        [&d] { d.showUnitExplanation(); });
    // Adds stars 0 to 2, and the city page adds 3 to 5 further down. onEntitySelected picks stars
    // by these indexes, so the two loops must stay in this order.
    for (size_t k = 0; k < 3; ++k)
        d.pirateTierStars.push_back(UiBuild::object(*d.ifPirateUnit, "Star" + std::to_string(k), false));

    // The cargo strip.
    d.transportShipInventory = UiBuild::object(*unitPage, "TransportShipInventory", false);
    for (int k = 0; k < 4; ++k) {
        SmartButton* slot = SmartButton::build(*d.transportShipInventory, "Slot" + std::to_string(k));
        GameObject& o = slot->gameObject();
        // These four children are addressed by position in fillTheCargoStrip and setChosenBorder:
        // background 0, icon 1, border 2, lock 3. A child inserted between them would shift the
        // rest.
        UiBuild::image(o, "TierBackground")->gameObject().setActive(false);
        UiBuild::image(o, "UnitIcon")->gameObject().setActive(false);
        UiBuild::object(o, "ChosenBorder", false);
        UiBuild::object(o, "Locked", false);
        auto* script = o.addComponent<TransportShipButtonScript>();
        // Catches the script and not a unit, because the unit in the slot changes with each ship
        // shown.
        slot->bindEditorListener([script] { script->selectUnit(); });
        d.transportShipUnits.push_back(&o);
    }

    // The city page, which also shows a pirate base.
    GameObject* cityPage = UiBuild::object(*panel, "CitySelectedUI", false);
    d.citySelectedUI = cityPage;
    d.ifNotPirateCity = UiBuild::object(*cityPage, "IfNotPirateCity");
    d.ifPirateCity = UiBuild::object(*cityPage, "IfPirateCity", false);
    d.cityShieldIcon = UiBuild::image(*d.ifNotPirateCity, "CityShield");
    d.cityName = SmartText::build(*cityPage, "CityName", "");
    d.cityPlayerName = SmartText::build(*d.ifNotPirateCity, "CityPlayerName", "");
    d.cityClanTag = SmartText::build(*d.ifNotPirateCity, "CityClanTag", "");
    d.cityVellmarkBackground = UiBuild::image(*d.ifNotPirateCity, "CityVellmarkBackground");
    d.cityVellmarkIcon = UiBuild::image(*d.ifNotPirateCity, "CityVellmarkIcon");
    d.cityPower = SmartText::build(*d.ifNotPirateCity, "CityPower", "");
    d.cityDamage = SmartText::build(*d.ifNotPirateCity, "CityDamage", "");
    d.cityHP = SmartText::build(*d.ifNotPirateCity, "CityHP", "");
    d.cityHPSlider = sliderObject(*d.ifNotPirateCity, "CityHPSlider");
    d.pirateBaseDamage = SmartText::build(*d.ifPirateCity, "PirateBaseDamage", "");
    d.pirateBaseHpText = SmartText::build(*d.ifPirateCity, "PirateBaseHp", "");
    d.pirateBaseAttackRange = SmartText::build(*d.ifPirateCity, "PirateBaseAttackRange", "");
    d.pirateBaseHealthBar = sliderObject(*d.ifPirateCity, "PirateBaseHealthBar");
    for (size_t k = 3; k < 6; ++k)
        d.pirateTierStars.push_back(UiBuild::object(*d.ifPirateCity, "Star" + std::to_string(k), false));

    // The fight preview, under the canvas beside the panel.
    GameObject* fight = UiBuild::object(canvas, "FightUI");
    d.fightUIAnimator = fight->addComponent<engine::Animator>();
    // Registers the same four names that setAnimatorBool writes, so a new state has to be added in
    // both places.
    for (const char* b : {OPEN_INSTANTLY, OPEN_SLOWLY, CLOSE_INSTANTLY, CLOSE_SLOWLY})
        d.fightUIAnimator->addParameter(b, engine::Animator::ParameterType::BOOL);
    // Builds one half of the preview and stores its parts through the reference parameters, so
    // both halves get the same layout while filling different members. The arguments are matched
    // by position, and several share a type, so a swapped pair would compile unnoticed.
    auto side = [&](const char* name, SmartText*& unitName, SmartText*& health, SmartText*& total,
                    HealthBar*& bar, AlphaChangingForSliderColor*& lost, engine::Image*& icon,
                    engine::Image*& badge, SmartText*& tier, SmartText*& priority, GameObject*& special) {
        GameObject* s = UiBuild::object(*fight, name);
        unitName = SmartText::build(*s, "UnitName", "");
        health = SmartText::build(*s, "CurrentHealth", "");
        total = SmartText::build(*s, "TotalDamage", "");
        // Red when nearly dead, yellow at half, green at full.
        engine::Gradient colours;
        colours.setKeys(
            {{{0.85f, 0.1f, 0.1f}, 0.f}, {{0.95f, 0.85f, 0.1f}, 0.5f}, {{0.2f, 0.85f, 0.25f}, 1.f}},
            {{1.f, 0.f}});
        GameObject* barObject = UiBuild::object(*s, "HealthSlider");
        bar = barObject->addComponent<HealthBar>();
        // This bar keeps isCanvas at its default of true, so its updates go to the slider and the
        // fill image and need no sprite.
        bar->slider = barObject->addComponent<engine::Slider>();
        bar->fillC = UiBuild::image(*barObject, "Fill");
        bar->gradient = colours;
        GameObject* lostObject = UiBuild::object(*s, "LowAlphaHealthSlider");
        lostObject->addComponent<engine::Slider>();
        lost = lostObject->addComponent<AlphaChangingForSliderColor>();
        lost->slider = lostObject;
        lost->image = lostObject->addComponent<engine::Image>();
        // Shares the gradient with the bright bar, so both take the same colour for the same
        // health.
        lost->gradient = colours;
        icon = UiBuild::image(*s, "Icon");
        badge = UiBuild::image(*s, "Badge");
        tier = SmartText::build(*s, "Tier", "");
        priority = SmartText::build(*s, "MovementPriority", "");
        special = UiBuild::object(*s, "SpecialTag", false);
        return s;
    };
    GameObject* player =
        side("Player", d.playerUnitNameFP, d.playerCurrentHealthText, d.playerTotalDamageFP,
             d.playerHealthSliderFP, d.playerLowAlphaHealthSliderFP, d.fightUIPlayerIcon,
             d.fightUIPlayerBadge, d.fightUIPlayerTier, d.fightUIPlayerMSPrio, d.fightUIPlayerSpecialTag);
    GameObject* enemy =
        side("Enemy", d.enemyUnitNameFP, d.enemyCurrentHealthText, d.enemyTotalDamageFP,
             d.enemyHealthSliderFP, d.enemyLowAlphaHealthSliderFP, d.fightUIEnemyIcon, d.fightUIEnemyBadge,
             d.fightUIEnemyTier, d.fightUIEnemyMSPrio, d.fightUIEnemySpecialTag);
    d.fightUIEnemyIfCity = UiBuild::object(*enemy, "IfNotCity");
    d.playerBoniGridFP = UiBuild::object(*player, "BoniGrid");
    d.enemyBoniGridFP = UiBuild::object(*enemy, "BoniGrid");
    // Puts the preview into its closed state from the start; it needs the animator and its
    // parameters from above.
    d.setAnimatorBool(CLOSE_INSTANTLY);
    return panel;
}

// ---- cargo slots

void TransportShipButtonScript::setChosenBorder(bool chosen) {
    // Child 2 is the border created by buildPanel; a slot with fewer children is left alone.
    if (gameObject().childCount() > 2) gameObject().child(2)->setActive(chosen);
}

void TransportShipButtonScript::selectUnit() {
    // Both pointers are set by fillTheCargoStrip. A slot without cargo has a null unit, so
    // clicking it has no effect.
    if (!unit || !inputController) return;
    inputController->selectEntities({unit}, -1);
}
