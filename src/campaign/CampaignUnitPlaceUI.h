#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"
#include "engine/Handle.h"

class PlayerEntity;
class PlayerEntityContainer;
class SelectableElementFrame;
class SmartButton;
class SmartText;

namespace engine {
class Animator;
class GameObject;
}  // namespace engine

// The placement panel of a level with spawn places: marks the free spawn hexes, lists the unit rows
// still to place (up to three marks of the units left each), puts a unit model on a tapped spawn hex
// and sends the army with "v1/spawnCampaignUnits". The fight manager opens it at the end of the
// level's first replay; the input controller hands it the map's taps while it is open. Main thread.
class CampaignUnitPlaceUI final : public ResponsibleBehaviour {
public:
    static constexpr int32_t MAX_UNITS_PER_TYPE = 3;

    struct Marker {
        Int2D hex;
        float facing = 0;  // degrees
        engine::Handle<engine::GameObject> marker;
    };
    struct PlacedUnit {
        std::shared_ptr<PlayerEntity> entity;
        engine::Handle<engine::GameObject> object;  // the unit's model; gone when no model exists
    };

    // Panel shown: the markers, the rows of the level and the counts.
    void onEnable() override;
    // Drops every row, placed unit and marker.
    void reset();
    // A tap on the hex: a unit of the selected row there, when the hex is a free spawn place of its
    // terrain and the total is not reached; anything else does nothing.
    void placeUnit(Int2D hex);
    bool canPlaceUnitHere(Int2D hex) const;
    // The count text and the rows: a row hides and unselects once its units are all placed, else shows
    // the units left as up to three marks, filled from the last.
    void redisplayPlacedUnits();
    // The markers of the free spawn hexes, while a row is selected and the total is not reached.
    void updatePlacementMarkerVisibility();
    // The buttons. During the campaign tutorial the remove button only warns.
    void unplaceAllUnits();
    void confirmUnitPlacement();

    // The panel's widgets under parent (the panel's object).
    static CampaignUnitPlaceUI* build(engine::GameObject& parent);

    // ---- set when the scene is built
    engine::Animator* animator = nullptr;
    SelectableElementFrame* placedUnitsFrame = nullptr;  // the rows, each an IndexedSelectableElement
    SmartText* placedUnitsText = nullptr;
    SmartButton* confirmUnitPlacementButton = nullptr;
    engine::GameObject* placedEntityParent = nullptr;

    // ---- state
    std::vector<Marker> placableTileMarkers;
    std::vector<PlacedUnit> placedUnits;  // in placing order

private:
    engine::Event<>::Subscription selectionChange;
    int32_t placedOfType(int32_t type) const;
    static void warn(const char* key);
};
