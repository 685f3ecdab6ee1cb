#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/Int2D.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "map/views/ViewManager.h"

class Entity;
class IUnit;
class MilitaryPlayerEntity;
class PlayerEntity;
class UnitInputController;

// Base of the views that show entities on a hex map (the world map, the campaign): their input
// controller, the guidance hints that tutorials and quests put on the map (a marker over the unit to
// select, then arrows along its path or a marker over its target), the hex path search and the ring
// walk. Main thread.
class EntityContext : public ViewManager {
public:
    // The marker now shown and the id of the entity it is over.
    struct SelectSuggestion {
        engine::Handle<engine::GameObject> marker;  // null once destroyed
        int64_t entityId = 0;
    };
    // Select this unit, then move it to target.
    struct PathHint {
        IUnit* unit = nullptr;
        Int2D target;
        bool rollback = false;  // deselecting the unit starts the hint over instead of ending it
        bool avoidEnemies = false;
    };
    // Select this unit, then shoot at target.
    struct RangedHint {
        IUnit* unit = nullptr;
        MilitaryPlayerEntity* target = nullptr;
        bool rollback = false;
    };

    // The path search never leaves this many tile widths around the start.
    static constexpr int32_t PATH_RADIUS = 5;

    // ---- hints
    // Drops both hints and clears the markers.
    void clearAllSuggestions();
    // Destroys the marker and every path arrow; the hints stay.
    void clearMarkers();
    // Each replaces both hints and clears the markers.
    void suggestSelectionAndPath(IUnit& unit, Int2D target, bool rollback, bool avoidEnemies);
    void suggestSelectionAndRangedAttack(IUnit& unit, MilitaryPlayerEntity& target, bool rollback);
    // A marker over the entity, of my own kind or the enemy kind.
    void showSelectSuggestion(const PlayerEntity& e);
    // One arrow per step of the unit's path to target; none for an empty or one-hex path.
    void showPath(const IUnit& unit, Int2D target, bool avoidEnemies);

    // ---- search
    // The cheapest path of the unit from its hex to target (start first, goal last), or with
    // targetFunction to the cheapest hex it accepts (target is then ignored); empty when none lies
    // within PATH_RADIUS tile widths of the start. Entering a forest costs 2, any other hex 1, less
    // 0.0001 for each step that keeps the direction of the one before.
    std::vector<Int2D> findPath(const IUnit& unit, Int2D target,
                                const std::function<bool(Int2D)>& targetFunction, bool avoidEnemies) const;
    // center, then ring after ring outwards, each ring's hexes in the map from the one after its
    // corner towards offset 4 round to that corner. Rings beyond the map's reach add nothing and are
    // not walked.
    std::vector<Int2D> getNeighbourRingsInMap(Int2D center, int32_t rings) const;

    // ---- for the views
    // Hands an entity's scene object back.
    virtual void freeEntityContainer(Entity& entity) = 0;
    virtual bool pauseAnimatorsOnIdle() = 0;
    // Drops the input controller's selection, with its planning and markers; nothing without one.
    void resetInputSelections();

    void awake() override;
    void onEnable() override;
    // Keeps the pending hint's markers in step with the selection.
    void update(float dt) override;

    UnitInputController* inputController = nullptr;                  // set when the scene is built
    engine::GameObject* inputSuggestionParent = nullptr;             // set when the scene is built
    std::vector<engine::Handle<engine::GameObject>> pathSuggestion;  // the arrows now shown
    std::optional<SelectSuggestion> selectSuggestion;
    std::optional<PathHint> suggestedSelectionAndPath;
    std::optional<RangedHint> suggestedSelectionAndRangedAttack;

private:
    void upkeepPathHint();
    void upkeepRangedHint();
    bool gone(const PlayerEntity& e) const;
    engine::GameObject* placeCopy(const std::string& templateName) const;
};
