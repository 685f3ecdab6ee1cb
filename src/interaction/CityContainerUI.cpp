/*
 * Fills a city's map banner from two sources: the city record of the shown tick and, where the
 * local player has one, the live record. registerTemplate sets up the object tree and the pointers
 * the other methods write through. onTickChange has to come first for a city, since it stores the
 * ids by which liveCity finds the live record; it writes the tick values and then lets
 * loadRealTimeInfos overwrite some of them. After that, update repeats the live part while the
 * lookup succeeds. A tap runs enterCity, which chooses its action from the same stored ids.
 */
#include "interaction/CityContainerUI.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SliderFill.h"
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
#include "interaction/MapViewCanvasController.h"
#include "interaction/MapViewInputController.h"
#include "interaction/PirateWindow.h"
#include "interaction/InGameInteraction.h"
#include "world/actions/BuildingController.h"
#include "world/model/City.h"
#include "world/model/Clan.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RulesContext.h"

namespace {

// A city the player may not attack shows its banner this transparent.
constexpr float PROTECTED_ALPHA = 0.6f;

// These small setters accept null, so a banner that lacks a part skips that part and still shows
// the rest.
void setActive(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}

void setSprite(engine::Image* image, const std::string& sprite) {
    if (image) image->spriteName = sprite;
}

// The entry at index, or no sprite; the banner runs every frame, so a gap is not reported here.
std::string entry(const std::vector<std::string>& list, int64_t index) {
    // The sign is tested before the cast to size_t. With a list of 4 entries, both -1 and 4 give
    // the empty name, while 3 gives the last entry.
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : "";
}

// Null while no G exists, so callers test the result and leave their sprites unchanged in that
// case.
const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

// health / max, empty for a maximum of 0 or less.
void setBar(engine::Slider* bar, int32_t health, int32_t max) {
    // 30 of 120 health gives 0.25. The cast to float comes before the division, as an integer
    // division would give 0 for any city below full health.
    if (bar) bar->setValue(max > 0 ? static_cast<float>(health) / static_cast<float>(max) : 0.0f);
}

std::string healthText(int32_t health, int32_t max) {
    return std::to_string(health) + " / " + std::to_string(max);
}

// Without an interaction or its canvas controller the answer is false, so the banner then takes
// the same branches as in replay.
bool inPlayMode() {
    return InGameInteraction::S && InGameInteraction::S->mapViewCanvasController &&
           InGameInteraction::S->mapViewCanvasController->isInPlayMode();
}

// A null clan selects entry 0 of both lists. Whether the alliance banner is visible at all is
// decided by the callers through vellmarkBanner.
void showAlliance(engine::Image* background, engine::Image* icon, const Clan* clan) {
    const UiStorage* storage = ui();
    if (!storage) return;
    setSprite(background, entry(storage->vellmarkBanners, clan ? clan->flagBackground : 0));
    setSprite(icon, entry(storage->vellmarkIcons, clan ? clan->flag : 0));
}

}  // namespace

// The record is looked up by id on each call and no pointer is kept, so a city that has left the
// live cities gives null from then on. The world state is tested before getMyself is asked for.
RealtimeCity* CityContainerUI::liveCity() const {
    if (realtimeCityId == -1 || !LoadedWorld::state()) return nullptr;
    return PlayerManager::getMyself().realtimeCities.tryGet(realtimeCityId);
}

void CityContainerUI::onTickChange(const City& city) {
    // A record the rules cannot place (a level they lack) leaves the rest of the banner as it was,
    // reported.
    try {
        showTickCity(city);
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
}

// The ids are stored ahead of the rule lookups that may throw. After a fault caught in
// onTickChange, update and enterCity therefore already work on the new city, even if parts of the
// banner still show older values.
void CityContainerUI::showTickCity(const City& city) {
    // The comparison needs the previous id, so it must stay above the assignment. Another tick of
    // the same city keeps the flag, and a fault already reported is not reported again.
    if (city.i != cityId) reportedLiveFault = false;
    cityId = city.i;
    ownerId = city.o;
    const bool inGame = InGameInteraction::S && LoadedWorld::state();
    // Decided anew on each tick, so a city gained or lost by the player switches between the live
    // and the tick display at its next tick change.
    realtimeCityId = inGame && PlayerManager::getMyself().realtimeCities.tryGet(city.i) ? city.i : -1;

    const std::optional<std::string> tag = inGame ? PlayerManager::tryGetPlayer(city.o)->clan : std::nullopt;
    setActive(vellmarkBanner, tag.has_value());
    setSprite(cityIcon, city.iCa ? mainCityIcon : notMainCityIcon);
    if (tag)
        if (const auto clan = PlayerManager::tryGetClan(tag))
            showAlliance(vellmarkBannerBackground, vellmarkBannerIcon, clan.get());
    UiBuild::writeText(population, std::to_string(city.pp));

    // Starts opaque on each call because the banner is reused: a transparency left by a protected
    // city must not carry over to a pirate city, which skips the fight check below.
    float alpha = 1.0f;
    if (city.isPirate()) {
        setSprite(cityFillImage, cityFillPirate);
        setSprite(banner, cityBannerPirate);
    } else {
        setSprite(cityFillImage, cityFillPlayer);
        switch (city.getDiploStatus_CURR()) {
            case DiplomacyStatus::ENEMY:
                setSprite(banner, enemyBannersprite);
                break;
            case DiplomacyStatus::ALLY:
                setSprite(banner, allyBannersprite);
                break;
            case DiplomacyStatus::MINE:
                setSprite(banner, myBannersprite);
                break;
            case DiplomacyStatus::NEUTRAL:
                break;
        }
        // The fight rule is asked for cities of players only, and it changes just the
        // transparency; the diplomacy sprite chosen above stays.
        if (!ConfigManager::canIFightThisPlayerEntity(city.toRuleEntity())) alpha = PROTECTED_ALPHA;
    }
    // White leaves the sprite's own colours unchanged, so alpha is the only visible effect of this
    // tint.
    if (banner) banner->color = {1.0f, 1.0f, 1.0f, alpha};

    setBar(cityHealthBar, city.getHp(), city.getMaxHp());
    UiBuild::writeText(points, Utils::roundValue(static_cast<float>(city.pt), false));

    // No live record: name, tag and health text come from the tick, and the group holding the
    // population replaces the one for building and training. The early return keeps the live code
    // below from running.
    if (realtimeCityId == -1) {
        setActive(showEnemyOrReplayMode, true);
        setActive(showMineAndPlayMode, false);
        UiBuild::writeText(cityHealthText, healthText(city.getHp(), city.getMaxHp()));
        // The name is escaped because the label reads rich text; markup characters in a name would
        // otherwise be taken as formatting.
        UiBuild::writeText(cityName, RichTextEscape::escape(city.name));
        UiBuild::writeText(vellmarkTag, tag ? "[" + *tag + "]" : "");
        return;
    }
    // Has to run after the tick values are written, because it replaces name, tag and alliance,
    // and in play mode also health and points. Called earlier, its health bar and points would be
    // overwritten by those of the tick.
    loadRealTimeInfos();
    if (inPlayMode()) {
        setActive(showMineAndPlayMode, true);
        setActive(showEnemyOrReplayMode, false);
    } else {
        // In replay loadRealTimeInfos leaves the health text alone, so the tick's value is written
        // here. In play mode that call has already written the live one.
        UiBuild::writeText(cityHealthText, healthText(city.getHp(), city.getMaxHp()));
        setActive(showEnemyOrReplayMode, true);
        setActive(showMineAndPlayMode, false);
    }
}

// Runs from the tick change, from onEnable and start, and on each update, so it must be repeatable
// and return quietly when there is no live record.
void CityContainerUI::loadRealTimeInfos() {
    const RealtimeCity* city = liveCity();
    if (!city) return;
    // The live record belongs to the local player, so the player's own clan is used and no owner
    // lookup is needed. A null clan hides the banner and empties the tag.
    const auto clan = PlayerManager::getMyClan();
    setActive(vellmarkBanner, clan != nullptr);
    showAlliance(vellmarkBannerBackground, vellmarkBannerIcon, clan.get());
    UiBuild::writeText(cityName, RichTextEscape::escape(city->name));
    UiBuild::writeText(vellmarkTag, clan ? "[" + clan->tag + "]" : "");
    if (inPlayMode()) {
        setBar(cityHealthBar, city->h, city->getMaxHp());
        UiBuild::writeText(cityHealthText, healthText(city->h, city->getMaxHp()));
        UiBuild::writeText(points, Utils::roundValue(static_cast<float>(city->pt), false));
    }
    showUnitInTraining(barrackUnit, *city, false);
    showUnitInTraining(harborUnit, *city, true);
}

// Shows one slot for land units (barracks) or water units (harbor). The slot appears only if the
// city is training that kind, has the building, and the building's production place is filled;
// otherwise it is hidden and its images stay untouched.
void CityContainerUI::showUnitInTraining(engine::GameObject* slot, const RealtimeCity& city, bool water) {
    if (!slot) return;
    const bool training = water ? city.isTrainingWaterUnit() : city.isTrainingLandUnit();
    const RealtimeCity::Building* building =
        training ? city.getBuilding(water ? BuildingType::HARBOR : BuildingType::BARRACKS) : nullptr;
    slot->setActive(building && building->productionplace);
    // The two children are addressed by position below, so a slot with fewer than two is left
    // without images.
    if (!building || !building->productionplace || slot->childCount() < 2) return;
    // (unit type, start round, tier)
    const PlayerEntityType type = std::get<0>(*building->productionplace);
    const int32_t tier = std::get<2>(*building->productionplace);
    const UiStorage* storage = ui();
    if (storage)
        setSprite(
            slot->child(0)->getComponent<engine::Image>(),
            entry(storage->tierBackgrounds, static_cast<int32_t>(ConfigManager::getZeitalter(tier, type))));
    const PrefabStorage* prefabs = G::S ? G::S->prefabStorage : nullptr;
    const auto* prefab = prefabs ? prefabs->getPlayerEntityPrefab(type, tier) : nullptr;
    // A unit without a prefab clears the icon, so the slot does not keep the picture of the unit
    // trained before.
    setSprite(slot->child(1)->getComponent<engine::Image>(), prefab ? prefab->icon : "");
}

// Shows the first entry of the upgrade queue and hides the widget when the queue is empty. Throws
// if the rules have no such level; update catches that, and the loadRealTimeInfos call after it is
// then skipped for that frame.
void CityContainerUI::showBuildingInUpgrade(const RealtimeCity& city) {
    if (city.buildingInUpgrade.empty()) return setActive(buildingUI, false);
    // (building type, target level, finish ms); the bar measures the level after the current one.
    const BuildingType type = std::get<0>(city.buildingInUpgrade.front());
    const int64_t finishMs = std::get<2>(city.buildingInUpgrade.front());
    const RealtimeCity::Building* building = city.getBuilding(type);
    // A building that does not exist yet counts as level 0, so its construction is measured with
    // the duration of level 1; an upgrade from level 3 uses level 4.
    const int32_t level = (building ? building->level : 0) + 1;
    const auto& levels = ConfigManager::getBuildingConfig(type).levels;
    if (level < 0 || static_cast<size_t>(level) >= levels.size()) {
        // Hidden before the throw, so that the icon and progress of an earlier upgrade do not stay
        // on screen.
        setActive(buildingUI, false);
        throw std::runtime_error("city banner: " + enumName(type) + " has no level " + std::to_string(level));
    }
    setActive(buildingUI, true);
    // The city's speed factor scales the configured duration. With factor 0.5 and a duration of
    // 60,000 the total is 30,000; with 7,500 ms left the bar stands at 1 - 0.25 = 0.75. A total of
    // 0 or less gives an empty bar instead of a division by zero.
    const float total = BuildingController::getBuildingUpgradeSpeedFactor(city) *
                        static_cast<float>(levels[static_cast<size_t>(level)].duration);
    // The subtraction is done on whole numbers and only the small difference becomes a float. A
    // float has 24 significant bits, so large timestamps converted first would be rounded to
    // coarse steps and the bar would jump.
    const float left = static_cast<float>(finishMs - Utils::Now());
    if (buildingProgress) buildingProgress->setValue(total > 0.0f ? 1.0f - left / total : 0.0f);
    if (const UiStorage* storage = ui())
        setSprite(buildingBeingBuiltImage, entry(storage->buildingIcons, static_cast<int32_t>(type)));
}

// A city without a live record leads to the pirates' window for owner -1 and to the owner's
// profile otherwise. A live city is entered in play mode alone; in replay the tap just shows a
// warning.
void CityContainerUI::enterCity() {
    if (!InGameInteraction::S) return;
    const RealtimeCity* mine = liveCity();
    if (!mine) {
        if (ownerId == -1) {
            if (InGameInteraction::S->pirateMenu) InGameInteraction::S->pirateMenu->open(false);
        } else if (MapViewCanvasController::hooks.openPlayerProfile) {
            MapViewCanvasController::hooks.openPlayerProfile(ownerId, false);
        }
        return;
    }
    if (!inPlayMode()) return MapText::warn(MapText::get("onlyinplaymode"));
    // The map input only needs the city's id to find my city.
    City city;
    city.i = mine->i;
    city.o = ownerId;
    if (InGameInteraction::S->mapViewInputController)
        InGameInteraction::S->mapViewInputController->citySelected(city);
}

// May run before the first onTickChange. realtimeCityId is still -1 then, so the call does
// nothing.
void CityContainerUI::onEnable() {
    loadRealTimeInfos();
}

void CityContainerUI::start() {
    loadRealTimeInfos();
}

void CityContainerUI::update(float /*dt*/) {
    const RealtimeCity* city = liveCity();
    if (!city) return;
    // The step runs every frame: a fault of the live record is reported once per city shown.
    try {
        showBuildingInUpgrade(*city);
        loadRealTimeInfos();
    } catch (const std::exception& e) {
        if (!reportedLiveFault) MyTaskManager::reportException(e);
        // Stays set until showTickCity shows a different city, so a different fault of the same
        // city is not reported either. The update itself goes on being tried.
        reportedLiveFault = true;
    }
}

namespace {

// Canvas units of a banner to one world unit (a hex is 24 units across).
constexpr float BANNER_UNITS_PER_WORLD_UNIT = 3.5f;

// The banner stands over the city in the world, facing the map camera: a bar with the city's icon,
// name and health, its alliance on the right and what the city builds and trains below it.
void layOutBanner(engine::GameObject& root) {
    namespace at = UiBuild::anchor;
    const engine::Vector2 F = UiBuild::FILL;
    // At 3.5 canvas units to a world unit, the 200 by 60 canvas covers about 57 by 17 world units,
    // a little over two hexes in width.
    UiBuild::worldCanvas(root, {200.f, 60.f}, BANNER_UNITS_PER_WORLD_UNIT);
    // The paths repeat the object names given in registerTemplate, so a rename has to be made in
    // both places. The two mode groups can share the space under the bar because showTickCity
    // activates one and deactivates the other.
    UiBuild::placeAll(
        root, {
                  {"BannerButton", F, {0.f, 0.f}, {}},
                  {"BannerButton/CityFill", at::LEFT, {4.f, 0.f}, {52.f, 52.f}},
                  {"BannerButton/CityIcon", at::LEFT, {8.f, 0.f}, {44.f, 44.f}},
                  {"BannerButton/CityName", at::TOP_LEFT, {60.f, -4.f}, {108.f, 26.f}},
                  {"BannerButton/CityHealthText", at::BOTTOM_LEFT, {60.f, 16.f}, {88.f, 16.f}},
                  {"BannerButton/CityHealthBar", at::BOTTOM_LEFT, {60.f, 5.f}, {88.f, 9.f}},
                  {"BannerButton/VellmarkBanner", at::TOP_RIGHT, {-4.f, -4.f}, {24.f, 24.f}},
                  {"BannerButton/VellmarkBanner/Icon", F, {3.f, 3.f}, {}},
                  {"BannerButton/VellmarkTag", at::BOTTOM_RIGHT, {-3.f, 18.f}, {44.f, 14.f}},
                  {"BannerButton/Points", at::BOTTOM_RIGHT, {-3.f, 4.f}, {44.f, 14.f}},
                  {"BannerButton/ShowEnemyOrReplayMode", at::BOTTOM, {0.f, -20.f}, {60.f, 18.f}},
                  {"BannerButton/ShowEnemyOrReplayMode/Population", F, {0.f, 0.f}, {}},
                  {"BannerButton/ShowMineAndPlayMode", at::BOTTOM, {0.f, -34.f}, {120.f, 32.f}},
                  {"BannerButton/ShowMineAndPlayMode/BuildingUI", at::LEFT, {0.f, 0.f}, {32.f, 32.f}},
                  {"BannerButton/ShowMineAndPlayMode/BuildingUI/BuildingProgress",
                   at::BOTTOM,
                   {0.f, -6.f},
                   {32.f, 5.f}},
                  {"BannerButton/ShowMineAndPlayMode/BarrackUnit", at::CENTER, {0.f, 0.f}, {32.f, 32.f}},
                  {"BannerButton/ShowMineAndPlayMode/HarborUnit", at::RIGHT, {0.f, 0.f}, {32.f, 32.f}},
                  {"BannerButton/ShowMineAndPlayMode/BarrackUnit/TierBackground", F, {0.f, 0.f}, {}},
                  {"BannerButton/ShowMineAndPlayMode/BarrackUnit/UnitIcon", F, {3.f, 3.f}, {}},
                  {"BannerButton/ShowMineAndPlayMode/HarborUnit/TierBackground", F, {0.f, 0.f}, {}},
                  {"BannerButton/ShowMineAndPlayMode/HarborUnit/UnitIcon", F, {3.f, 3.f}, {}},
              });
    for (const char* label :
         {"BannerButton/CityName", "BannerButton/CityHealthText", "BannerButton/VellmarkTag",
          "BannerButton/Points", "BannerButton/ShowEnemyOrReplayMode/Population"})
        if (engine::GameObject* o = root.find(label))
            if (auto* t = o->getComponent<engine::RichText>()) {
                // The string_view makes this a comparison of the text; comparing the two char
                // pointers would depend on whether equal literals share an address.
                t->fontSize = std::string_view(label) == "BannerButton/CityName" ? 20.f : 11.f;
                t->color = UiBuild::look::TEXT;
                // Labels do not take part in hit testing, so a tap on the text reaches the button
                // behind it.
                t->raycastTarget = false;
            }
}

}  // namespace

// Calling it again on the same engine does nothing. The builder gets its engine from the root
// object and captures nothing, so it does not depend on the eng reference staying valid after this
// call.
void CityContainerUI::registerTemplate(engine::Engine& eng) {
    if (eng.templates().has(TEMPLATE)) return;
    eng.templates().registerTemplate(TEMPLATE, [](engine::GameObject& root) {
        engine::Engine& e = root.engine();
        auto object = [&e](engine::GameObject& parent, const char* name) {
            engine::GameObject* o = e.createObject(name, &parent);
            o->addComponent<engine::RectTransform>();
            return o;
        };
        auto image = [&](engine::GameObject& parent, const char* name) {
            return object(parent, name)->addComponent<engine::Image>();
        };
        // The order of the two images is fixed: showUnitInTraining takes child 0 as the tier
        // background and child 1 as the icon. The slot starts hidden until a unit is in training.
        auto unitSlot = [&](engine::GameObject& parent, const char* name) {
            engine::GameObject* slot = object(parent, name);
            image(*slot, "TierBackground");
            image(*slot, "UnitIcon");
            slot->setActive(false);
            return slot;
        };
        root.addComponent<engine::RectTransform>();
        auto* ui = root.addComponent<CityContainerUI>();
        SmartButton* button = SmartButton::build(root, "BannerButton");
        // The raw pointer is held by a button under the same root that carries the component, so
        // both belong to one object tree.
        button->bindEditorListener([ui] { ui->enterCity(); });
        engine::GameObject& b = button->gameObject();
        ui->banner = button->image();
        ui->myBannersprite = "ui/city_banner_mine";
        ui->enemyBannersprite = "ui/city_banner_enemy";
        ui->allyBannersprite = "ui/city_banner_ally";
        ui->cityFillPlayer = "ui/city_fill_player";
        ui->cityFillPirate = "ui/city_fill_pirate";
        ui->cityBannerPirate = "ui/city_banner_pirate";
        ui->mainCityIcon = "ui/capital_icon";
        ui->notMainCityIcon = "ui/city_icon";
        ui->cityFillImage = image(b, "CityFill");
        ui->cityIcon = image(b, "CityIcon");
        // Background and icon hang on this one object, so activating or hiding it switches the
        // whole alliance banner.
        ui->vellmarkBanner = object(b, "VellmarkBanner");
        ui->vellmarkBannerBackground = ui->vellmarkBanner->addComponent<engine::Image>();
        ui->vellmarkBannerIcon = image(*ui->vellmarkBanner, "Icon");
        ui->vellmarkTag = SmartText::build(b, "VellmarkTag", "");
        ui->cityName = SmartText::build(b, "CityName", "");
        ui->cityHealthBar = object(b, "CityHealthBar")->addComponent<engine::Slider>();
        ui->cityHealthText = SmartText::build(b, "CityHealthText", "");
        ui->points = SmartText::build(b, "Points", "");
        ui->showEnemyOrReplayMode = object(b, "ShowEnemyOrReplayMode");
        ui->population = SmartText::build(*ui->showEnemyOrReplayMode, "Population", "");
        ui->showMineAndPlayMode = object(b, "ShowMineAndPlayMode");
        // A new banner starts in the state of a city without a live record: this group is hidden
        // and the one with the population stays active.
        ui->showMineAndPlayMode->setActive(false);
        ui->buildingUI = object(*ui->showMineAndPlayMode, "BuildingUI");
        ui->buildingBeingBuiltImage = ui->buildingUI->addComponent<engine::Image>();
        ui->buildingProgress = object(*ui->buildingUI, "BuildingProgress")->addComponent<engine::Slider>();
        ui->buildingUI->setActive(false);
        ui->barrackUnit = unitSlot(*ui->showMineAndPlayMode, "BarrackUnit");
        ui->harborUnit = unitSlot(*ui->showMineAndPlayMode, "HarborUnit");
        // Comes after all the objects are created, because the layout finds them by path.
        layOutBanner(root);
        SliderFill::build(*ui->cityHealthBar, {0.25f, 0.85f, 0.3f, 1.f});
    });
}
