#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry/Int2D.h"
#include "engine/Component.h"
#include "world/model/HexTile.h"

class IUnit;
class PlayerEntity;
struct UnitCommand;

// The touch controller of a view with entities (the world map's, the campaign's): what the view's
// hints, path search and ring walk ask about tiles, the map's extent and the entities on it. Each
// view's controller answers from its own world. Main thread.
class UnitInputController : public engine::Component {
public:
    // The odd-r box (both corners included) that holds every hex isInMap accepts.
    struct MapArea {
        Int2D min;
        Int2D max;
    };

    // The known tile at the hex, else the default tile; never none.
    virtual HexTile getTileOrDefault(Int2D hex) const = 0;
    virtual bool isInMap(Int2D hex) const = 0;
    // None when no hex is in the map.
    virtual std::optional<MapArea> getMapArea() const = 0;
    // The player entities on the hex at the shown position, in entity hierarchy order; empty when
    // there are none or the hex is not loaded.
    virtual std::vector<PlayerEntity*> getAllEntitiesAt(Int2D hex) const = 0;
    // The entity with that id on the chunk of pos, or null.
    virtual PlayerEntity* getById(Int2D pos, int64_t id) const = 0;
    // The current order of one of my units, or null.
    virtual const UnitCommand* getCommandForUnit(const IUnit& unit) const = 0;
    virtual PlayerEntity* getSelectedEntity() const = 0;
    // Clears the selection with its planning and markers; nothing when nothing is selected.
    virtual void resetAllSelections() = 0;

    // The entities of kind T among getAllEntitiesAt, in its order.
    template <class T>
    std::vector<T*> getAllEntitiesAt(Int2D hex) const {
        std::vector<T*> out;
        for (PlayerEntity* e : getAllEntitiesAt(hex))
            if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
        return out;
    }
    template <class T>
    T* getById(Int2D pos, int64_t id) const {
        return dynamic_cast<T*>(getById(pos, id));
    }

    // Whether the unit may end a step on pos: in the map, on terrain it walks on, and not sharing the
    // hex with an entity of its own kind (civil with civil, anything else, cities included, with
    // anything else). Enemies are ignored unless avoidEnemies, which turns away from every entity that
    // is not mine.
    bool tileSafelyWalkable(Int2D pos, const IUnit& unit, bool avoidEnemies) const {
        return tileSafelyWalkable(pos, getTileOrDefault(pos), unit, avoidEnemies);
    }
    // The same with the hex's tile read already.
    bool tileSafelyWalkable(Int2D pos, const HexTile& tile, const IUnit& unit, bool avoidEnemies) const;
};
