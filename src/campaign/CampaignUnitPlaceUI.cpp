/*
 * Lets the player put an army on a campaign level's spawn hexes and sends it to the server.
 * Enabling the panel builds hidden markers and one row for each entry of the level's unit table; a
 * selected row and a tapped hex then add to placedUnits, from which the count text, the rows and
 * the markers are worked out anew. Rows find their table entry by index, so the level must stay
 * the same from onEnable until reset. Confirming sends the army, and the answer, a fight round,
 * clears the panel and goes on to the CampaignView.
 */
#include "campaign/CampaignUnitPlaceUI.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "account/GlobalMeManager.h"
#include "campaign/CS.h"
#include "campaign/CampaignTutorialManager.h"
#include "campaign/CampaignView.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ToastManager.h"
#include "core/app/UiStorage.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/net/WebanswerSmall.h"
#include "core/ui/IndexedSelectableElement.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "map/objects/AssetPool.h"
#include "map/objects/EntityContainer.h"
#include "map/objects/PlayerEntityContainer.h"
#include "world/model/MilitaryPlayerEntity.h"
#include "world/model/PlayerEntity.h"
#include "world/rules/ConfigManager.h"

using engine::GameObject;

namespace {

// Null while CS::S is not set, so a caller that gets a view also knows that CS::S is there.
CampaignView* campaignView() {
    return CS::S ? CS::S->campaignView : nullptr;
}

// Null without a view, and also while the view's level number lies outside the configured levels,
// as after CampaignView::leaveView has set it to -1.
const ConfigManager::CampaignLevel* level() {
    const CampaignView* view = campaignView();
    return view ? view->getCampaignLevel() : nullptr;
}

// The row's (type, count, level); none for a number the level does not have.
const std::tuple<PlayerEntityType, int32_t, int32_t>* rowOf(int32_t index) {
    const ConfigManager::CampaignLevel* l = level();
    if (!l || index < 0 || static_cast<size_t>(index) >= l->maxUnitCounts.size()) return nullptr;
    // Leads into the level's own table; nothing is copied.
    return &l->maxUnitCounts[static_cast<size_t>(index)];
}

}  // namespace

void CampaignUnitPlaceUI::warn(const char* key) {
    if (G::S && G::S->toastManager && G::S->languageStorage)
        G::S->toastManager->postWarningMessage(G::S->languageStorage->getText(key));
}

// Counted afresh from placedUnits, so no separate counter has to be kept in step when units are
// added or dropped.
int32_t CampaignUnitPlaceUI::placedOfType(int32_t type) const {
    return static_cast<int32_t>(
        std::count_if(placedUnits.begin(), placedUnits.end(),
                      [type](const PlacedUnit& u) { return static_cast<int32_t>(u.entity->t) == type; }));
}

void CampaignUnitPlaceUI::onEnable() {
    CampaignView* view = campaignView();
    const ConfigManager::CampaignLevel* l = level();
    if (!view || !l) return;
    // Markers are appended, so reset must have emptied the list since the last enabling, or a hex
    // would carry two. CampaignView::resetAll and an accepted confirmation both call it.
    if (view->levelDetails && view->levelDetails->allowedSpawnPlaces)
        for (const auto& [hex, facing] : *view->levelDetails->allowedSpawnPlaces) {
            GameObject* marker = engine().createObject("PlacableTileMarker", &view->gameObject());
            marker->transform().localPosition = Utils::coordToVec(hex, 0.f);
            // Hidden until updatePlacementMarkerVisibility finds a selected row and room in the
            // army.
            marker->setActive(false);
            placableTileMarkers.push_back({hex, facing, marker});
        }
    // Lifts the lock that confirmUnitPlacement sets when it sends the army.
    if (confirmUnitPlacementButton) confirmUnitPlacementButton->setInteractable(true);
    if (placedUnitsFrame) {
        for (size_t j = 0; j < l->maxUnitCounts.size(); ++j) {
            const auto& [type, count, unitLevel] = l->maxUnitCounts[j];
            auto* row = SelectableElement::build<IndexedSelectableElement>(placedUnitsFrame->gameObject(),
                                                                           "Row" + std::to_string(j));
            // The index ties the row to its table entry: placing, the marks and the markers look
            // it up through rowOf.
            row->setIndex(static_cast<int32_t>(j));
            std::string name;
            // A failing name lookup is reported and leaves the name empty, so that the row is
            // still built.
            try {
                name = ConfigManager::getUnitSeriesConfig(type).getTranslatedName(unitLevel);
            } catch (const std::exception& e) {
                MyTaskManager::reportException(e);
            }
            SmartText::build(row->gameObject(), "Name", name);
            GameObject* marks = UiBuild::object(row->gameObject(), "Marks");
            std::string tier;
            if (G::S && G::S->uiStorage) {
                const auto age = static_cast<size_t>(ConfigManager::getZeitalter(unitLevel, type));
                // An age past the end of tierBackgrounds leaves the sprite name empty instead of
                // reading out of bounds.
                if (age < G::S->uiStorage->tierBackgrounds.size())
                    tier = G::S->uiStorage->tierBackgrounds[age];
            }
            // The marks are made in full whatever the row's count; redisplayPlacedUnits, called at
            // the end, switches on those needed.
            for (int32_t k = 0; k < MAX_UNITS_PER_TYPE; ++k)
                UiBuild::image(*marks, "Mark" + std::to_string(k))->spriteName = tier;
            engine::Image* icon = UiBuild::image(row->gameObject(), "Icon");
            if (G::S && G::S->prefabStorage)
                if (const auto* prefab = G::S->prefabStorage->getPlayerEntityPrefab(type, unitLevel))
                    icon->spriteName = prefab->icon;
        }
    }
    redisplayPlacedUnits();
}

// Destroys the objects through the handles first and clears the vectors after, since the handles
// are the way to the objects. A handle that yields null, as for a unit without a model, is passed
// over.
void CampaignUnitPlaceUI::reset() {
    if (placedUnitsFrame) {
        // Unselecting comes before the rows are destroyed, so that the frame is not left with a
        // selected element that is gone.
        placedUnitsFrame->unselectAll();
        for (GameObject* row : placedUnitsFrame->gameObject().children()) engine().destroy(row);
    }
    for (PlacedUnit& u : placedUnits)
        if (GameObject* o = u.object.get()) engine().destroy(o);
    for (Marker& m : placableTileMarkers)
        if (GameObject* o = m.marker.get()) engine().destroy(o);
    placedUnits.clear();
    placableTileMarkers.clear();
}

bool CampaignUnitPlaceUI::canPlaceUnitHere(Int2D hex) const {
    // Tests membership among the spawn hexes and nothing else: a taken hex or one of the wrong
    // terrain still gives true, and placeUnit turns it down.
    return std::any_of(placableTileMarkers.begin(), placableTileMarkers.end(),
                       [hex](const Marker& m) { return m.hex == hex; });
}

// The refusals come before the unit is stored, so a refused tap changes nothing. The row's own
// count is not tested here: redisplayPlacedUnits keeps it by unselecting a row whose units are
// placed. With a count of 2, the second unit leaves 0 and ends the selection, and the next tap
// finds no selected row.
void CampaignUnitPlaceUI::placeUnit(Int2D hex) {
    CampaignView* view = campaignView();
    const ConfigManager::CampaignLevel* l = level();
    auto* selected = placedUnitsFrame ? placedUnitsFrame->getSelected<IndexedSelectableElement>() : nullptr;
    if (!view || !l || !selected) return;
    const auto* row = rowOf(selected->getIndex());
    if (!row) return;
    const auto [type, count, unitLevel] = *row;
    const auto place = std::find_if(placableTileMarkers.begin(), placableTileMarkers.end(),
                                    [hex](const Marker& m) { return m.hex == hex; });
    if (place == placableTileMarkers.end()) return;
    // With a maxUnitCount of 5, the fifth unit passes at size 4 and a sixth is refused at size 5.
    if (static_cast<int32_t>(placedUnits.size()) >= l->maxUnitCount) return;
    if (std::any_of(placedUnits.begin(), placedUnits.end(),
                    [hex](const PlacedUnit& u) { return u.entity->p == hex; }))
        return;
    std::shared_ptr<PlayerEntity> entity;
    try {
        // A hex absent from the level's tiles is judged by the terrain of HexTile::getDefault.
        if (ConfigManager::getUnitSeriesConfig(type).fieldtype != view->getTileOrDefault(hex).t) return;
        entity = PlayerEntity::createAnonymousEntity(type, unitLevel, hex, place->facing);
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
        return;
    }
    // Without the account data the owner falls back to 0; the owner is not part of what is sent.
    entity->o = G::S && G::S->globalMeManager ? G::S->globalMeManager->getMyPlayerId() : 0;
    // Military units start at full health; other entities fail the cast and keep what the factory
    // gave them.
    if (auto* military = dynamic_cast<MilitaryPlayerEntity*>(entity.get()))
        military->h = military->getMaxHp();
    PlacedUnit placed{entity, {}};
    // The model is optional: without a pool or container the unit still counts and is sent. The
    // container gets a raw pointer to the entity, which the shared_ptr in placedUnits keeps alive,
    // so the two must be dropped together.
    if (CS::S && CS::S->assetPool)
        if (PlayerEntityContainer* container = CS::S->assetPool->createNewPlayerEntityContainer(
                type, unitLevel, placedEntityParent ? placedEntityParent : view->playerEntityParent, view)) {
            // Both links are set before onSpawn and updateVisuals, so that these calls can already
            // reach the entity.
            container->entity = entity.get();
            entity->container = container;
            container->onSpawn();
            container->resetAll(false);
            container->updateVisuals();
            placed.object = &container->gameObject();
        }
    placedUnits.push_back(std::move(placed));
    redisplayPlacedUnits();
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->unitStart);
    // A row with units left stays selected, which brings no selection change, so the marker of the
    // hex just taken is hidden by this call.
    updatePlacementMarkerVisibility();
}

void CampaignUnitPlaceUI::redisplayPlacedUnits() {
    const ConfigManager::CampaignLevel* l = level();
    if (!l) return;
    if (placedUnitsText && placedUnitsText->label()) {
        const std::string placed = std::to_string(placedUnits.size()),
                          total = std::to_string(l->maxUnitCount);
        const std::string text = G::S && G::S->languageStorage ? G::S->languageStorage->getText(
                                                                     "campaign-units-placed", {placed, total})
                                                               : placed + " / " + total;
        placedUnitsText->taggedText.reset();
        placedUnitsText->label()->text = text;
    }
    if (!placedUnitsFrame) return;
    for (GameObject* rowObject : placedUnitsFrame->gameObject().children()) {
        auto* row = rowObject->getComponent<IndexedSelectableElement>();
        const auto* config = row ? rowOf(row->getIndex()) : nullptr;
        if (!config) continue;
        const auto [type, count, unitLevel] = *config;
        const int32_t left = count - placedOfType(static_cast<int32_t>(type));
        // At or past its count (two rows of one type share the placed units) the row is done.
        if (left <= 0) {
            // Unselected as well as hidden, since a hidden row that stayed selected would let
            // placeUnit go on adding its type.
            if (placedUnitsFrame->getSelectedElement() == row) placedUnitsFrame->unselectThis(row);
            rowObject->setActive(false);
            continue;
        }
        // Brings rows back after unplaceAllUnits has emptied the list.
        rowObject->setActive(true);
        // Mark k shows when 2 - k is below the units left. With 2 left, Mark0 stays off (2 < 2
        // fails) while Mark1 and Mark2 go on; with 5 left the three are on.
        if (GameObject* marks = rowObject->find("Marks"))
            for (int32_t k = 0; k < MAX_UNITS_PER_TYPE; ++k)
                if (GameObject* mark = marks->find("Mark" + std::to_string(k)))
                    mark->setActive((MAX_UNITS_PER_TYPE - 1 - k) < left);
    }
}

void CampaignUnitPlaceUI::updatePlacementMarkerVisibility() {
    const CampaignView* view = campaignView();
    const ConfigManager::CampaignLevel* l = level();
    if (!view || view->getLevelId() == -1 || !l) return;
    const auto* selected =
        placedUnitsFrame ? placedUnitsFrame->getSelected<IndexedSelectableElement>() : nullptr;
    const auto* row = selected ? rowOf(selected->getIndex()) : nullptr;
    // The same total as in placeUnit, so markers vanish once a further tap would be refused.
    const bool placing =
        static_cast<int32_t>(placedUnits.size()) < l->maxUnitCount && row && std::get<2>(*row) >= 0;
    for (Marker& m : placableTileMarkers) {
        GameObject* marker = m.marker.get();
        if (!marker) continue;
        const bool taken = std::any_of(placedUnits.begin(), placedUnits.end(),
                                       [&m](const PlacedUnit& u) { return u.entity->p == m.hex; });
        marker->setActive(placing && !taken);
    }
}

void CampaignUnitPlaceUI::unplaceAllUnits() {
    CampaignTutorialManager* tutorial = CS::S ? CS::S->tutorialManager : nullptr;
    if (tutorial && tutorial->inAnyTutorial()) return tutorial->showTutorialBlockedFeatureWarning();
    // Rows and markers are kept, unlike in reset, so that placing can start again at once.
    for (PlacedUnit& u : placedUnits)
        if (GameObject* o = u.object.get()) engine().destroy(o);
    placedUnits.clear();
    redisplayPlacedUnits();
    updatePlacementMarkerVisibility();
}

void CampaignUnitPlaceUI::confirmUnitPlacement() {
    CampaignView* view = campaignView();
    const ConfigManager::CampaignLevel* l = level();
    if (!view || !l) return;
    if (placedUnits.empty()) return warn("campaign-place-more-units-warning");
    // CS::S needs no test here: campaignView() gives a view only when CS::S is set.
    CampaignTutorialManager* tutorial = CS::S->tutorialManager;
    // Outside a tutorial a smaller army may be sent; a running tutorial demands the full
    // maxUnitCount.
    if (tutorial && tutorial->inAnyTutorial() && static_cast<int32_t>(placedUnits.size()) < l->maxUnitCount)
        return warn("campaign-place-more-units-warning");
    // The first warlord row's count is the number needed; a level without such a row passes.
    const auto warlords = std::find_if(l->maxUnitCounts.begin(), l->maxUnitCounts.end(), [](const auto& row) {
        return std::get<0>(row) == PlayerEntityType::WARLORD;
    });
    if (warlords != l->maxUnitCounts.end() &&
        placedOfType(static_cast<int32_t>(PlayerEntityType::WARLORD)) < std::get<1>(*warlords))
        return warn("campaign-place-all-your-warlords");

    // Locked before sending, so that a second press cannot send the army twice. The next onEnable
    // unlocks it.
    if (confirmUnitPlacementButton) confirmUnitPlacementButton->setInteractable(false);
    nlohmann::json body = nlohmann::json::array();
    // One pair of hex text and type number for each unit, in placing order; unit level and facing
    // are not sent.
    for (const PlacedUnit& u : placedUnits)
        body.push_back({{"Item1", u.entity->p.toText()}, {"Item2", static_cast<int32_t>(u.entity->t)}});
    // Kept from before the request, so that the callback can tell whether this same start of the
    // level is still running.
    const uint64_t generation = view->levelGeneration();
    requestWithCallbackOnMe(
        false, "v1/spawnCampaignUnits",
        [this, view, generation](const WebanswerSmall& answer) {
            // The level was left or started again since: the placement belongs to no level on screen.
            if (!CS::S || CS::S->campaignView != view || view->levelGeneration() != generation) return;
            if (!answer.asExpected()) return CampaignView::unexpectedAnswer();
            auto round = CampaignView::readRoundAnswer(answer);
            if (!round) return CampaignView::unexpectedAnswer();
            // The placed models and markers go before the round is handed on, so that they do not
            // stand beside the units of the fight.
            reset();
            view->addCampaignRound(std::move(*round));
        },
        body.dump());
}

CampaignUnitPlaceUI* CampaignUnitPlaceUI::build(GameObject& parent) {
    auto* ui = parent.addComponent<CampaignUnitPlaceUI>();
    GameObject* rows = UiBuild::object(parent, "PlacedUnits");
    ui->placedUnitsFrame = SelectableElementFrame::build(*rows);
    // Selecting a row is what brings the markers up; the subscription is stored in the panel that
    // its callback points to.
    ui->selectionChange =
        ui->placedUnitsFrame->onSelectionChange.subscribe([ui] { ui->updatePlacementMarkerVisibility(); });
    ui->placedUnitsText = SmartText::build(parent, "PlacedUnitsText", "");
    ui->confirmUnitPlacementButton = SmartButton::build(parent, "ConfirmUnitPlacement");
    ui->confirmUnitPlacementButton->bindEditorListener([ui] { ui->confirmUnitPlacement(); });
    SmartButton::build(parent, "UnplaceAllUnits")->bindEditorListener([ui] { ui->unplaceAllUnits(); });
    return ui;
}
