#pragma once

#include <cstdint>
#include <functional>

#include "engine/Event.h"
#include "map/views/EntityContext.h"

// The world map's view, with the replay timeline: the shown position (round index, tick) and its
// stepping. Round indexes are positions in the loaded state's ticks per round, 0 being the oldest
// known round; a known round of 0 ticks counts as 1 tick, so the last tick is never -1 and play mode
// stays reachable. The position is static: it outlives the in-game scene and is set again by the next
// load. Main thread.
class MapView final : public EntityContext {
public:
    static inline int32_t currentRoundIndex = 0;
    static inline int32_t currentTick = 0;
    // Raised on every change of the position, after the input controller dropped its selection and
    // before the chunks, the shader buffers and the map canvas learn of it.
    static inline engine::Event<> onTickChanged;
    // What the map canvas (a higher layer) does last on a position change; installed at start-up.
    static inline std::function<void()> canvasTickChange;

    // Runs once, on the next frame at which the map view is active, then is cleared.
    std::function<void()> onBackToMapAction;

    // ---- timeline
    // Sets the position at load: the last tick of the newest known round when forced, else of the
    // round that was the newest at the previous load (the world remote setting
    // "maxEverLoadedRoundIndex", capped at the newest); then, unless the editor login keeps the player
    // from being moved on, stores the newest round index in that setting. Without a known round the
    // position is (0, 0) and the setting is left alone.
    static void init(bool forceSkipToLastTick);

    static int32_t getKnownRoundCount();
    // The tick count of the known round at index, at least 1; 0 for an index outside the known rounds.
    static int32_t getTickCountOfRoundIndex(int32_t index);
    static int32_t getTickCountOfCurrentRound() { return getTickCountOfRoundIndex(currentRoundIndex); }
    // The round number at the shown round index.
    static int32_t getCurrentRound() { return getRoundForRoundIndex(currentRoundIndex); }
    static int32_t getCurrentRoundIndex() { return currentRoundIndex; }
    static int32_t getCurrentTick() { return currentTick; }
    // -1 for a round that is not known.
    static int32_t getRoundIndexForRound(int32_t round);
    // -1 for an index outside the known rounds.
    static int32_t getRoundForRoundIndex(int32_t index);
    // The last tick of the newest known round: the live state.
    static bool isInLastRoundAndTick();

    // One tick forward or back across round ends; nothing (and no announcement) at either end.
    static void increaseTick();
    static void decreaseTick();
    // To the live state; announced even when already there.
    static void jumpToPlayMode();
    // Announces a change of the position, in the order above.
    static void onTickChange();

    // ---- as an entity view
    void freeEntityContainer(Entity& entity) override;
    bool pauseAnimatorsOnIdle() override { return true; }

    // Camera bounds over the whole map, then the camera onto my capital.
    void awake() override;
    // Drops the hints and starts the map's ambience.
    void onEnable() override;
    // In spawn choice, full vision around my capital at every tick of every known round.
    void start() override;
    // The hints, the camera position for the chunk worker, then the pending back-to-map action.
    void update(float dt) override;
};
