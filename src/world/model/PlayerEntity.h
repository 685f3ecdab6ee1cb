#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/types/WorldEnums.h"
#include "world/model/Entity.h"
#include "world/rules/ConfigManager.h"

// An entity owned by a player (or by the pirates): cities, units and pirate bases. Its type and level
// index the unit configuration of the world.
class PlayerEntity : public Entity {
public:
    using PlayerEntityType = ::PlayerEntityType;

    // The configuration of type t at level l; ConfigManager::LookupError when the tables hold none.
    const ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig& getConfig() const;
    const ConfigManager::PlayerEntitySeriesConfig& getSeriesConfig() const;

    bool isPirate() const { return o == -1; }
    // Whether the campaign scene is loaded; installed at start-up by the layer that holds that scene.
    static inline std::function<bool()> campaignLoaded;

    // The owner's diplomacy as seen by me: in the campaign MINE for my own entities and ENEMY for every
    // other one, pirates included; otherwise the players' diplomacy.
    DiplomacyStatus getDiploStatus_CURR() const { return diploStatusOfOwner(o); }
    // The same for any owner id.
    static DiplomacyStatus diploStatusOfOwner(int64_t owner);
    bool isMine() const { return getDiploStatus_CURR() == DiplomacyStatus::MINE; }
    bool isAlly() const { return getDiploStatus_CURR() == DiplomacyStatus::ALLY; }
    bool isEnemy() const { return getDiploStatus_CURR() == DiplomacyStatus::ENEMY; }
    // Only in the in-game scene: the owner's civilisation has this type as its special unit and lists
    // this level among its tiers. Never for pirates.
    bool isSpecialUnit() const;

    virtual PlayerEntity& e() { return *this; }
    virtual const PlayerEntity& e() const { return *this; }

    // Type name, level, position and id: "SPEARMAN 2 [ X: 12 - Y: 7 ] 4711".
    std::string toString() const;

    // An entity the replay or the campaign must show without knowing it: id and owner -1, the given
    // type, level and yaw, everything else at its default. A PirateBase for both pirate base types, a
    // City for CITY, else by the type's series: a TransportUnit for a military series that transports,
    // a MilitaryUnit for another military series, a CivilUnit for a civil one. The series lookup raises
    // ConfigManager::LookupError for a type the tables do not hold.
    static std::shared_ptr<PlayerEntity> createAnonymousEntity(PlayerEntityType type, int32_t level,
                                                               Int2D position, float yawDegrees);

    void writeFields(nlohmann::json& j) const override;
    void readFields(const nlohmann::json& obj, const jsonread::Path& p, int32_t nesting) override;

    PlayerEntityType t = PlayerEntityType::SETTLER;  // entity type; indexes the unit configuration
    int64_t o = 0;                                   // owner player id; -1 = pirates
    int32_t l = 0;                                   // level (index into the type's levels)

protected:
    PlayerEntity() = default;
    PlayerEntity(const PlayerEntity&) = default;
    PlayerEntity& operator=(const PlayerEntity&) = default;
};
