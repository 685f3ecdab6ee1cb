#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/audio/SoundStorage.h"
#include "core/geometry/Int2D.h"
#include "core/geometry/MyHashMap.h"
#include "core/geometry/RotatingIndex.h"
#include "core/ui/TouchReader.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Handle.h"
#include "world/model/HexTile.h"
#include "world/model/IUnit.h"
#include "world/model/MapEntity.h"
#include "world/model/Player.h"
#include "world/model/PlayerEntity.h"
#include "world/model/UnitCommand.h"

namespace engine {
class GameObject;
}
class City;
class EntityContext;
class MilitaryPlayerEntity;
class UnitControlDisplay;

// The touch controller of a hex map, shared by the world map and the campaign: turns the touch
// reader's gestures into camera pan and zoom, the selection of the entities on one hex (a stack),
// the start of move planning and taps on map entities, and draws the selection circle, the
// attack-range outline and a selected city's fields. Everything that depends on the map goes
// through the virtual operations a subclass supplies. Listens to touches while enabled. Main thread.
class UnitInputController : public engine::Component {
public:
    enum class ControlMode : int32_t {
        NO_ENTITY_SELECTED = 0,
        ENTITY_SELECTED = 1,
        PLANNING_MOVE = 2,
        PLANNING_CITY_EXPANSION = 3
    };

    // The odd-r box (both corners included) that holds every hex isInMap accepts.
    struct MapArea {
        Int2D min;
        Int2D max;
    };

    // Capacity the drawn orders are made with.
    static constexpr size_t VISIBLE_COMMANDS_CAPACITY = 1000;

    // ---- virtual operations, in slot order. Each map overrides all of them; where a base body is
    // given it is the inert answer (no orders, nothing intercepted), so that a map under
    // construction or a test's map only supplies what it uses.
    // 1. Sets layerMask ("ClickPlane" and "UI").
    void awake() override;
    // 2. The selection step: voice, stack look, circles, panel, orders, city fields.
    virtual void onEntitySelect();
    // 3. The player entities on the hex at the shown position, in entity hierarchy order (city,
    // military units, civil units); empty when there are none or the hex is not loaded.
    virtual std::vector<PlayerEntity*> getAllEntitiesAt(Int2D hex) const = 0;
    // 3. The same for the map entities (ruins); a map without them keeps none.
    virtual std::vector<MapEntity*> getAllMapEntitiesAt(Int2D /*hex*/) const { return {}; }
    // 4. The entity with that id on the hex's chunk, units on a ship there included; or null.
    virtual PlayerEntity* getById(Int2D pos, int64_t id) const = 0;
    // 5. Whether orders may be given now.
    virtual bool allowedToCommandUnits() const { return false; }
    // 6. The stored order of one of my units, or null.
    virtual const UnitCommand* getCommandForUnit(const IUnit& unit) const = 0;
    // 7. Runs first on every tap; true consumes it. The lists are empty when nothing stands there.
    virtual bool tapIntercept(Int2D /*hex*/, const std::vector<PlayerEntity*>& /*players*/,
                              const std::vector<MapEntity*>& /*mapEntities*/) {
        return false;
    }
    // 8. A tap on an unowned map entity.
    virtual void selectMapEntity(MapEntity& /*entity*/) {}
    // 9. Extra clean-up when the selection is cleared.
    virtual void onResetAllSelections() {}
    // 10. The known tile at the hex, else the default tile; never none.
    virtual HexTile getTileOrDefault(Int2D hex) const = 0;
    // 11.
    virtual bool isInMap(Int2D hex) const = 0;
    // 12. Stores and sends a planned order.
    virtual void confirmNewUnitCommand(const UnitCommand& /*command*/) {}
    // 13. Removes the selected unit's order.
    virtual void deleteUnitCommand() {}
    // 14. The unit dictionaries of my allies and me.
    virtual std::vector<const Player::Units*> getAllyUnitDicts() const { return {}; }
    // 15. The equipped items of a player, for ranges.
    virtual IUnit::EquippedItems getItemsOfPlayer(int64_t /*playerId*/) const { return {}; }

    // None when no hex is in the map.
    virtual std::optional<MapArea> getMapArea() const = 0;

    // The entities of kind T on the hex, in hierarchy order: player entities, map entities, or both
    // (player entities first) for T = Entity.
    template <class T>
    std::vector<T*> getAllEntitiesAt(Int2D hex) const {
        std::vector<T*> out;
        if constexpr (std::is_base_of_v<T, PlayerEntity> || std::is_base_of_v<PlayerEntity, T>)
            for (PlayerEntity* e : getAllEntitiesAt(hex))
                if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
        if constexpr (std::is_base_of_v<T, MapEntity> || std::is_base_of_v<MapEntity, T>)
            for (MapEntity* e : getAllMapEntitiesAt(hex))
                if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
        return out;
    }
    template <class T>
    T* getById(Int2D pos, int64_t id) const {
        return dynamic_cast<T*>(getById(pos, id));
    }

    // ---- selection
    // The selected member of the selected stack; null without one.
    virtual PlayerEntity* getSelectedEntity() const;
    // Selects a stack; rotatorOverride -1 picks the default member (the first unit on a city).
    void selectEntities(std::vector<PlayerEntity*> entities, int32_t rotatorOverride);
    // Clears the selection with its planning and markers; nothing when nothing is selected.
    virtual void resetAllSelections();
    // The circle under the selected entity and its attack-range outline.
    void updateUnitCircleDecals();
    void showCityClaimedTiles(const City& city);
    void hideCityClaimedTiles();

    // ---- touches
    void onFingerDown(const TouchReader::MyTouch& touch);
    void onFingerUp(const TouchReader::MyTouch& touch, bool wasTap);
    void onSingleFingerMove(const TouchReader::MyTouch& touch);
    void onDoubleFingerMove(const TouchReader::MyTouch& t1, const TouchReader::MyTouch& t2);
    void onTap(engine::Vector2 screenPosition);

    // ---- move planning and drawn orders
    // A drag step in PLANNING_MOVE: extends or shortens plannedPath by the hex under the finger.
    void pathPlanningTick(engine::Vector2 screenPosition);
    void showPathInPlanning();
    // plannedPath emptied, back to ENTITY_SELECTED.
    void cancelMovePlanning();
    // The finger was lifted after dragging: the planned path becomes a MOVE order.
    void planMoveCommand();
    // A tap on an enemy with my ranged unit selected: a RANGEATTACK order when it is in range and,
    // on the world map, the casual-world rule allows the fight.
    void tryPlanRangedAttack(PlayerEntity* target);
    // Draws the orders of the ally units within 9 hexes of the selected entity and the selected
    // unit's own (override in its place when given), the latter on top and handed to the panel.
    void redisplaySelectedEntityCommand(const UnitCommand* override);
    void hideUnitCommands();
    // The drawn form of an order: a root "unitcommand-<id>" at the start hex with its pieces; null
    // for a MOVE without a path or a unit that is not at its start hex.
    engine::GameObject* visualizeCommand(const UnitCommand& order, bool isSelected);
    // One step of a drawn path: a line from `from` to `to` holding the point on `to` (and the enemy
    // target circle there when the path's unit would fight). Pair 1 within the selected unit's range,
    // pair 2 beyond it, pair 3 for every other unit.
    engine::GameObject* getPathPart(bool isSelected, bool isMilitary, Int2D from, Int2D to, bool withinRange);

    // Whether the unit may end a step on pos: in the map, on terrain it walks on, and not sharing the
    // hex with an entity of its own kind (civil with civil, anything else, cities included, with
    // anything else). Enemies are ignored unless avoidEnemies, which turns away from every entity that
    // is not mine.
    bool tileSafelyWalkable(Int2D pos, const IUnit& unit, bool avoidEnemies) const {
        return tileSafelyWalkable(pos, getTileOrDefault(pos), unit, avoidEnemies);
    }
    // The same with the hex's tile read already.
    bool tileSafelyWalkable(Int2D pos, const HexTile& tile, const IUnit& unit, bool avoidEnemies) const;

    void onEnable() override;
    void onDisable() override;

    // Templates under the marker names of the asset registry that the engine does not know yet: the
    // pieces of drawn orders (path points and lines, target circles, the ranged arrow) and the
    // suggestion markers as sprites on the map; range edges, field markers and yield icons empty.
    static void registerMarkerTemplates();
    // The circle under the selected unit (mine or an ally's, else an enemy's), hidden, under parent.
    static engine::GameObject* buildSelectionCircle(engine::GameObject& parent, const std::string& name,
                                                    bool enemy);

    // Opens the casual-world rules from the info button of the casual-world warning; installed by the
    // layer that owns that menu. Empty: nothing opens.
    static inline std::function<void()> openCasualWorldInfo;

    // ---- data
    uint32_t layerMask = 0;
    EntityContext* entityContext = nullptr;                  // set when the scene is built
    UnitControlDisplay* myUnitControlDisplay = nullptr;      // set when the scene is built
    engine::GameObject* visibleUnitCommandParent = nullptr;  // set when the scene is built
    engine::GameObject* unitCircleDecal = nullptr;           // set when the scene is built
    engine::GameObject* enemyUnitCircleDecal = nullptr;      // set when the scene is built
    std::vector<engine::Handle<engine::GameObject>> activeAttackRangeVisuals;
    ControlMode controlMode = ControlMode::NO_ENTITY_SELECTED;
    // The selected stack as getAllEntitiesAt gave it; none without a selection.
    std::optional<std::vector<PlayerEntity*>> selectedEntities;
    RotatingIndex selectedEntitiesRotator{0};
    bool newMoveCommandEverWasLongerThan0 = false;
    std::vector<Int2D> plannedPath;
    MyHashMap<int64_t, engine::Handle<engine::GameObject>> visibleCommands{VISIBLE_COMMANDS_CAPACITY};
    std::vector<engine::Handle<engine::GameObject>> claimedTileMarkers;

protected:
    // The warning toast with the text of key.
    static void warn(const char* key);
    static void playSound(const SoundStorage::Sound SoundStorage::*sound);
    // A marker template instantiated under the entity context at the hex, 0.4 above the ground;
    // null when it cannot be made.
    engine::GameObject* placeMarker(const std::string& templateName, Int2D hex) const;
    // The hex under a screen point on the map, or none.
    std::optional<Int2D> hexUnder(engine::Vector2 screenPosition) const;
    // The warning that the casual-world rule protects the target, with its info button.
    static void warnCasualWorld();
    // Whether my military unit would fight target there: an enemy the casual-world rule allows.
    static bool fightable(const MilitaryPlayerEntity& target);

private:
    // The stack's default look: only its first unit shown.
    void activateFirstEntity();
    // Only the unit of the selected member shown (for a city the unit after it).
    void activateSelectedEntity();
    // Shows the unit model of the member at index (none for -1), hides the stack's other units.
    void showOnlyUnitAt(int32_t index);
    engine::Vector2 normalized(engine::Vector2 screen) const;
    // Replaces the drawn order of the order's unit.
    void displayCommand(const UnitCommand& order);

    engine::Event<const TouchReader::MyTouch&>::Subscription touchStart, touchMoveSingle;
    engine::Event<const TouchReader::MyTouch&, const TouchReader::MyTouch&>::Subscription touchMoveDouble;
    engine::Event<const TouchReader::MyTouch&, bool>::Subscription touchEnd;
};
