#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/types/WorldEnums.h"

class RealtimeCity;
struct PlayerResources;

// The facts about a unit, city or pirate base that the fight and item rules read. The entity's owner
// builds it from the entity record; the rules never keep it.
struct RuleEntity {
    int64_t i = -1;  // entity id
    Int2D p{};       // hex the entity stands on
    int64_t o = -1;  // owner player id; -1 = pirates
    PlayerEntityType t = PlayerEntityType::NONE;
    int32_t l = 0;        // level
    bool isUnit = false;  // a unit (military or civil), not a city or pirate base
    bool isCity = false;
    bool iCa = false;   // a capital city
    int32_t h = 0;      // current hit points
    int32_t maxHp = 0;  // maximum hit points (bonuses included)

    bool isPirate() const { return o == -1; }
};

// What the rules read of a hex.
struct RuleTile {
    HexTerrain t = HexTerrain::WATER;
    HexHumidity h = HexHumidity::DESERT;
    bool f = false;  // forest
};

// The map around a fight, as the entity context and its input controller see it.
class FightMap {
public:
    virtual ~FightMap() = default;
    // The hexes of the ring of radius 1 around center that lie in the map.
    virtual std::vector<Int2D> getNeighbourRingInMap(Int2D center) const = 0;
    // The first military unit on the hex, if any.
    virtual std::optional<RuleEntity> getFirstMilitaryUnitAt(Int2D hex) const = 0;
    // The known tile, or the default tile of an unknown hex.
    virtual RuleTile getTileOrDefault(Int2D hex) const = 0;
};

// My own player record, as far as the rules read it.
struct MyPlayerFacts {
    int64_t playerId = 0;
    int32_t civ = -1;
    int32_t pointsFromLastRound = 0;
    int32_t happiness = 0;
    int32_t usedWarlords = 0;
    int32_t usedSettlersize = 0;
    int32_t cityCount = 0;
};

// Where the rules, the city economy and the inventory reach the state outside the configuration: the
// joined world, the loaded players, my own record, the map's tile owners, the language texts and the
// HUD. The world code installs one while a world is loaded; tests install their own. Without one,
// a neutral default answers: speed 1, not a casual world, no premium, no player record (reading my
// record then raises ConfigManager::LookupError), texts are their keys. Main thread only.
class RulesContext {
public:
    virtual ~RulesContext() = default;

    static RulesContext& current();
    // ctx stays owned by the caller; null restores the neutral default.
    static void install(RulesContext* ctx);

    // ---- the joined world and the loaded state
    virtual float serverSpeedMultiplikator() const { return 1.f; }
    virtual bool isCasualWorld() const { return false; }
    virtual int32_t currentRound() const { return 0; }
    virtual int32_t lastServerRound() const { return 0; }
    virtual bool myPremiumStatus() const { return false; }
    // Attack protection of weak players on casual worlds.
    virtual float minPointFractionToBeAttackable() const { return 0.f; }

    // ---- players
    // Null while no world with my record is loaded.
    virtual const MyPlayerFacts* myself() const { return nullptr; }
    // pointsFromLastRound of a loaded player; none for an id that is not loaded.
    virtual std::optional<int32_t> pointsFromLastRoundOf(int64_t /*playerId*/) const { return std::nullopt; }
    // Diplomacy of the owner as seen by me.
    virtual DiplomacyStatus getDiploStatus(int64_t /*ownerId*/) const { return DiplomacyStatus::ENEMY; }
    // Status of the hex as seen from perspectiveId: NEUTRAL without owner, else MINE, ALLY or ENEMY.
    virtual DiplomacyStatus getTileStatus(Int2D /*hex*/, int64_t /*perspectiveId*/) const {
        return DiplomacyStatus::NEUTRAL;
    }

    // ---- my economy and inventory (null / nothing while no record is loaded)
    virtual PlayerResources* myPlayerResources() { return nullptr; }
    virtual void forEachMyCity(const std::function<void(RealtimeCity&)>& /*fn*/) {}
    virtual void addTotalGlobalResourceProduced(GlobalResource, float) {}
    virtual void addTotalLocalResourceProduced(LocalResource, float) {}
    // items[series id][level] = count owned.
    virtual std::vector<std::vector<int32_t>>* myItems() { return nullptr; }
    // Unopened chests per tier; the record may hold none (null).
    virtual std::optional<std::vector<int32_t>>* myChests() { return nullptr; }
    virtual std::vector<std::pair<int32_t, int32_t>>* myEquippedItems() { return nullptr; }

    // ---- presentation
    virtual std::string getText(std::string_view key) const { return std::string(key); }
    // The HUD counts a storage change of `difference`.
    virtual void rattleResource(GlobalResource, float /*difference*/) {}
};
