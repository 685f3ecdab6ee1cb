#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/Event.h"
#include "map/views/UnitInputController.h"

namespace engine {
class GameObject;
}
class City;
class RealtimeCity;

// The world map's touch controller (InGameInteraction::S->mapViewInputController): the shared selection and
// planning over the loaded world's chunks, plus what only the world map has: the choice of the spawn
// hex, taps forwarded to a pending chat ping, ruins, entering my cities and planning the field a city
// claims next round. Main thread.
class MapViewInputController : public UnitInputController {
public:
    // The map's border of 3 hexes on each side is outside: 3 <= x, y < tiles_p_a - 3.
    static constexpr int32_t BORDER = 3;

    // What this controller asks of the layers above it (chat, quests, tutorials); installLayerHooks()
    // fills them; an empty hook answers false or does nothing.
    struct Hooks {
        std::function<bool()> isPingingTile;      // the chat waits for a ping target
        std::function<void(Int2D)> sendTilePing;  // the chat's ping of that hex
        std::function<void(PlayerEntity*)> questEntitySelected;
        std::function<bool()> inAnyTutorial;
        // The tutorial flag that a move was planned onto a hex shared with a unit of the same kind.
        std::function<bool()> conflictingMovePlanned;
        std::function<void()> setConflictingMovePlanned;
    };
    static inline Hooks hooks;

    // ---- the shared operations, on the world map
    void awake() override;
    void onEntitySelect() override;
    std::vector<PlayerEntity*> getAllEntitiesAt(Int2D hex) const override;
    // The ruins on the hex at the shown position, from its chunk's activity.
    std::vector<MapEntity*> getAllMapEntitiesAt(Int2D hex) const override;
    PlayerEntity* getById(Int2D pos, int64_t id) const override;
    // While the map shows the newest tick (play mode).
    bool allowedToCommandUnits() const override;
    // The order of my unit record with the unit's id; null for a unit that is not mine.
    const UnitCommand* getCommandForUnit(const IUnit& unit) const override;
    // Closes the ruins pop-up; then, in spawn choice, consumes every tap (choosing the hex or warning);
    // a pending chat ping takes the hex; during field-claim planning the claim tap runs.
    bool tapIntercept(Int2D hex, const std::vector<PlayerEntity*>& players,
                      const std::vector<MapEntity*>& mapEntities) override;
    // Only ruins react: the camera goes to the ruin and its pop-up opens.
    void selectMapEntity(MapEntity& entity) override;
    // Ends the field-claim planning.
    void onResetAllSelections() override;
    HexTile getTileOrDefault(Int2D hex) const override;
    bool isInMap(Int2D hex) const override;
    // Sends the order for the selected unit of mine (its id and hex filled in); a MOVE without a path
    // is dropped. A MOVE first plays the path sound (the fight sound when it would fight), warns when
    // the casual-world rule protects an enemy on the path, and for a warlord entering an enemy city
    // opens the keep-or-destroy choice for the last such city (or warns that its owner cannot be
    // conquered). No warning stops the order.
    void confirmNewUnitCommand(const UnitCommand& command) override;
    void deleteUnitCommand() override;
    std::vector<const Player::Units*> getAllyUnitDicts() const override;
    IUnit::EquippedItems getItemsOfPlayer(int64_t playerId) const override;
    std::optional<MapArea> getMapArea() const override;
    using UnitInputController::getAllEntitiesAt;
    using UnitInputController::getById;

    // ---- the world map's own
    // The one-tap orders of the selected unit of mine; founding a city also logs "cityFoundCommand".
    void planCitySpawn();
    void planUnitDelete();
    void planUnitSleep();
    void planUnitUpgrade();
    // The destroy choice for a warlord entering an enemy city: the stored MOVE sent again with destroy.
    void changeToDestroyCommand();
    // No city on pos nor within a settler's vision of it; hexes not loaded count as free.
    bool farEnoughFromOtherCitiesToSpawn(Int2D pos) const;
    // The HUD's smart button: the camera goes to my next unit without an order and selects it, or,
    // when every unit has one, to my next city; without cities to my capital's hex.
    void onSmartButtonPressed();
    // Enters the city view of one of my cities; nothing (reported) for a city that is not mine.
    void citySelected(const City& city);
    // Hides the ruins pop-up; the camera, the menu stack and every tap call it.
    void closeRuineIfOpen();
    // The settler marker shown on the hex.
    void repositionSpawnSelectSettler(Int2D hex);

    // ---- field claims
    // The claim button of my city's panel: starts the planning, or ends it when it runs for that
    // city already. Nothing (reported) for an id that is not one of my cities.
    void startFieldClaimPlanning(int64_t cityId);
    // Shows hex as the chosen candidate.
    void markClaimedField(Int2D hex);
    // Ends the planning and removes its markers; only in PLANNING_CITY_EXPANSION.
    void cancelFieldClaimPlanning();

    // The objects of the world map's input under parent: the controller with its selection circles,
    // the spawn settler marker and the ground the touches hit; parent may be null (a root object).
    static MapViewInputController* build(engine::GameObject* parent);
    // The same objects under input's own object.
    static void buildParts(MapViewInputController& input);

    // ---- data
    engine::GameObject* spawnSelectSettler = nullptr;  // set when the scene is built
    RotatingIndex cityTabIndex{0};
    int64_t planningExpansionForCityId = -1;
    std::vector<std::pair<Int2D, engine::Handle<engine::GameObject>>> nonSelectedDecals;
    std::vector<engine::Handle<engine::GameObject>> displayedFieldYields;
    std::pair<Int2D, engine::Handle<engine::GameObject>> selectedDecal;

public:
    // The owner status of the hex at the shown tick from my view: NEUTRAL when unowned or not loaded.
    virtual DiplomacyStatus getTileStatus(Int2D hex) const;

private:
    void planSimpleOrder(UnitCommand::CommandType type);
    // The checks of a MOVE before it is sent: sounds, warnings, the tutorial flag and the
    // keep-or-destroy choice.
    void confirmMove(const PlayerEntity& unit, const UnitCommand& order);
    void focusCamera(Int2D hex);
    void spawnSearch();
    void fieldClaimTap(Int2D hex);
    void showFieldYields(Int2D hex);

    engine::Event<>::Subscription fadeAwayStart;  // held until the spawn search ran
};
