#pragma once

#include <cstdint>
#include <string>

class ChunkActivityLoader;
class Entity;
class PrefabStorage;

namespace engine {
class Engine;
}

// Shows one chunk's entities and borders at the replay position. A tick that directly follows the
// shown one is animated by the entities' scene objects; any other change jumps them to the new state.
// After each shown tick the borders are redrawn from the tick's claims and the loading cover hears of
// one loaded chunk. Scene objects come from the in-game pool and move between the entities of
// consecutive ticks; none is destroyed here. Made with the chunk's activity loader, whose records it
// reads. Main thread.
class ChunkEntityManager {
public:
    explicit ChunkEntityManager(ChunkActivityLoader& activityLoader);

    // Shows the replay position unless it is already shown or its round is not loaded yet; each newly
    // shown tick is one load report. In a world without known rounds the position shows nothing and
    // counts as shown.
    void onTickChange(bool forceJump);
    // Redraws the borders and the entities' visuals of the shown tick for the changed alliances.
    void onDiplomacyChange();
    // Hands the shown entities' scene objects back to the pool and forgets the shown position, so that
    // the next tick is shown by a jump. Nothing once the pool is gone.
    void freeEntityContainers();
    // The shown position equals the replay position.
    bool isCurrentMVOTickloaded() const;
    // The replay position directly follows the shown one, within a round or across a round's end.
    bool isNewTickConsecutiveToPrior() const;

    // The steps of a shown tick, from the shown position to the replay position.
    void jumpToCurrentTick();
    void animateToCurrentTick();
    void reloadBorders();

    // The six border pieces, one hex side each, under the names the registry gives; those already
    // registered are kept.
    static void registerBorderTemplates(engine::Engine& eng, const PrefabStorage& prefabs);

    ChunkActivityLoader& activityLoader;
    int32_t currentLoadedRoundIndex = -10;
    int32_t currentLoadedTick = -10;

private:
    // Moves the scene object of `from` to `to`: both links change, the object's place stays.
    static void moveContainer(Entity& from, Entity& to);
    bool somethingShown() const { return currentLoadedRoundIndex != -10; }
};
