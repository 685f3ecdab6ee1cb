#pragma once

#include <optional>
#include <vector>

#include "map/views/UnitInputController.h"

class CampaignView;

namespace engine {
class GameObject;
}

// The touch controller of a campaign level (the campaign view's inputController): the shared selection
// and planning over the fight manager's units, with orders kept on the client in the fight manager's
// realtimeUnits until the round is sent, and taps handed to the placement panel while it is open.
// Main thread.
class CampaignViewInputController final : public UnitInputController {
public:
    // ---- the shared operations, in the campaign
    // The fight manager's entities on the hex; none while a replay runs.
    std::vector<PlayerEntity*> getAllEntitiesAt(Int2D hex) const override;
    // The fight manager's entity, else the unit with that id in the cargo of the hex's first transport.
    PlayerEntity* getById(Int2D pos, int64_t id) const override;
    bool allowedToCommandUnits() const override { return true; }
    // The order kept for the unit; null without one, also for a unit without an entry.
    const UnitCommand* getCommandForUnit(const IUnit& unit) const override;
    // While the placement panel is open every tap places a unit there and selects nothing.
    bool tapIntercept(Int2D hex, const std::vector<PlayerEntity*>& players,
                      const std::vector<MapEntity*>& mapEntities) override;
    // A level has no map entities: reaching this is our own mistake (std::logic_error).
    void selectMapEntity(MapEntity& entity) override;
    void onResetAllSelections() override {}
    HexTile getTileOrDefault(Int2D hex) const override;
    bool isInMap(Int2D hex) const override;
    // Keeps the order for the selected unit, when the campaign tutorial allows it; a MOVE first plays
    // the path sound (the fight sound when my military unit would walk into an enemy).
    void confirmNewUnitCommand(const UnitCommand& command) override;
    void deleteUnitCommand() override;
    // My units only: the campaign has no allies.
    std::vector<const Player::Units*> getAllyUnitDicts() const override;
    IUnit::EquippedItems getItemsOfPlayer(int64_t /*playerId*/) const override { return {}; }
    // The box of the level's playable hexes; none before a level is shown.
    std::optional<MapArea> getMapArea() const override;
    using UnitInputController::getAllEntitiesAt;
    using UnitInputController::getById;

    // The controller under parent with its selection circles and drawn orders' parent, linked to the
    // view both ways.
    static CampaignViewInputController* build(engine::GameObject& parent, CampaignView& view);

    CampaignView* view = nullptr;  // set when the scene is built
};
