#pragma once

#include <functional>

#include "world/rules/RulesContext.h"

// What the rules, the city economy and the inventory read of the world being played: the loaded state
// (LoadedWorld's state), my record in it, the joined world of the request layer, the account
// record, the language texts. It keeps nothing of its own but the facts it hands out, so it can stay
// installed across world loads; without a loaded record it answers like the neutral default. Tile
// owners live in the map's chunks, a layer above; the scene builder installs `tileOwnerStatus` to read
// them, and without it every hex reads as NEUTRAL. Main thread only.
class WorldRulesContext final : public RulesContext {
public:
    // Installs the one instance (idempotent).
    static void install();
    // Restores the neutral default when this context is the installed one.
    static void uninstall();

    // The status of a hex's owner as seen by the given player (NEUTRAL without owner or map).
    static inline std::function<DiplomacyStatus(Int2D hex, int64_t perspectiveId)> tileOwnerStatus;

    float serverSpeedMultiplikator() const override;
    bool isCasualWorld() const override;
    int32_t currentRound() const override;
    int32_t lastServerRound() const override;
    bool myPremiumStatus() const override;
    float minPointFractionToBeAttackable() const override;

    const MyPlayerFacts* myself() const override;
    std::optional<int32_t> pointsFromLastRoundOf(int64_t playerId) const override;
    DiplomacyStatus getDiploStatus(int64_t ownerId) const override;
    DiplomacyStatus getTileStatus(Int2D hex, int64_t perspectiveId) const override;

    PlayerResources* myPlayerResources() override;
    void forEachMyCity(const std::function<void(RealtimeCity&)>& fn) override;
    void addTotalGlobalResourceProduced(GlobalResource r, float amount) override;
    void addTotalLocalResourceProduced(LocalResource r, float amount) override;
    std::vector<std::vector<int32_t>>* myItems() override;
    std::optional<std::vector<int32_t>>* myChests() override;
    std::vector<std::pair<int32_t, int32_t>>* myEquippedItems() override;

    std::string getText(std::string_view key) const override;
    void rattleResource(GlobalResource res, float difference) override;

private:
    mutable MyPlayerFacts facts;  // refreshed by every call of myself()
};
