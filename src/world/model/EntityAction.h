#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/geometry/Int2D.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/types/WorldEnums.h"
#include "engine/math/Quaternion.h"
#include "world/rules/ConfigManager.h"

namespace jsonread {
struct Path;
}

// What one entity did in one tick of a round. Two-sided actions (attacks, a move that meets another
// entity) come as a pair, one action per entity, linked through c. While a pair is linked both ways
// the two actions own each other: whoever links them both ways clears one link before letting go
// (the round preparation clears the counterpart's link when it keeps an action).
class EntityAction {
public:
    enum class ActionType : int32_t {
        RANGEATTACK = 0,
        MELEEATTACK = 1,
        CITYSPAWN = 2,
        MOVE = 3,
        CAPTURED = 4,
        SPAWNED = 5,
        COLLECT = 6,
        HEALING = 7,
        DELETE = 8,
        UPGRADE = 9,
        SLEEPING = 10,
    };
    using GlobalLoot = std::vector<ConfigManager::ResourceAmount<GlobalResource>>;
    using LocalLoot = std::vector<ConfigManager::ResourceAmount<LocalResource>>;

    // RANGEATTACK, MELEEATTACK and MOVE come as a pair linked through c.
    bool isPairedActionType() const;
    // By pR degrees about the vertical axis when present, else by the rotation index r.
    engine::Quaternion getStartRotation() const;
    // Looks from the centre of p to the centre of the counterpart's p; without a counterpart it warns
    // "c is null when getting action rotation" and gives the identity.
    engine::Quaternion getEndRotation() const;
    // Position, action type, s and whether c is set: "[ X: 1 - Y: 2 ] MOVE True False".
    std::string toString() const;

    // A copy of this action (without pR and r) and, when it has a counterpart, a copy of that as well,
    // the two copies linked both ways. This action and its counterpart are left as they were.
    std::shared_ptr<EntityAction> deepCopy() const;

    // JSON: keys are the field names, p as "x-y", null values left out. The counterpart is written
    // nested under "c", without a "c" of its own; reading accepts one level of nesting only (the data
    // has no deeper one, and hostile nesting must not exhaust the stack). The reader throws
    // jsonread::ReadError.
    nlohmann::json toJson() const;
    static std::shared_ptr<EntityAction> fromJson(const nlohmann::json& j, const jsonread::Path& p);
    // The same without throwing: null, with the reason in *error.
    static std::shared_ptr<EntityAction> tryFromJson(const nlohmann::json& j, std::string* error = nullptr);

    int64_t i = 0;  // id of the entity that acts
    ActionType aT = ActionType::RANGEATTACK;
    bool s = false;  // the source side of a pair (the attacker)
    PlayerEntityType t = PlayerEntityType::SETTLER;
    int32_t l = 0;
    Int2D p;                          // the entity's hex for this action
    std::optional<float> pR;          // yaw in degrees; when absent r applies
    int32_t r = 0;                    // rotation index 0-5
    bool v = false;                   // visible after the action
    bool b = false;                   // on a ship
    bool k = false;                   // killed by the action
    float a = 0;                      // damage dealt or hit points healed
    std::optional<GlobalLoot> glt;    // global resources looted
    std::optional<LocalLoot> llt;     // local resources looted
    std::shared_ptr<EntityAction> c;  // the other entity's action of the pair; null when one-sided
    float d = 0;                      // distance between the two hexes of a pair in tile widths

private:
    std::shared_ptr<EntityAction> copyWithoutCounterpart() const;
    void writeFields(nlohmann::json& j) const;
    void readFields(const nlohmann::json& obj, const jsonread::Path& p, bool nested);
};

std::string enumName(EntityAction::ActionType v);
