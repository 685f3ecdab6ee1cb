/*
 * Resolves an owned entity's configuration, diplomacy and special-unit status, builds placeholder
 * entities and adds three fields to Entity's JSON. The type and level select the configuration,
 * while the owner id goes through PlayerManager for diplomacy and civilisation. Entity's own
 * fields are written and read before the ones added here.
 */
#include "world/model/PlayerEntity.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "world/actions/InGameControllers.h"
#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/ModelJson.h"
#include "world/model/PirateBase.h"
#include "world/model/PlayerManager.h"
#include "world/model/TransportUnit.h"

const ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig& PlayerEntity::getConfig() const {
    return ConfigManager::getUnitConfig(t, l);
}

const ConfigManager::PlayerEntitySeriesConfig& PlayerEntity::getSeriesConfig() const {
    return ConfigManager::getUnitSeriesConfig(t);
}

DiplomacyStatus PlayerEntity::diploStatusOfOwner(int64_t owner) {
    // Calling an empty std::function throws, so the hook is tested first; until it is installed,
    // alliances decide the status.
    if (campaignLoaded && campaignLoaded())
        return owner == PlayerManager::myPlayerId() ? DiplomacyStatus::MINE : DiplomacyStatus::ENEMY;
    return PlayerManager::getUserStatus(owner, PlayerManager::ME);
}

bool PlayerEntity::isSpecialUnit() const {
    if (!InGameControllers::current || o == -1) return false;
    // An unknown owner comes back as a dummy, so no null test is needed; its civ keeps the default
    // 0 and is judged by the first civilisation.
    const auto owner = PlayerManager::tryGetPlayer(o);
    const auto& civs = ConfigManager::tables().civs;
    if (owner->civ < 0 || static_cast<size_t>(owner->civ) >= civs.size()) return false;
    // Both type and level must match: with tiers {3, 4}, level 3 of the special type passes and
    // level 2 does not.
    const auto& special = civs[static_cast<size_t>(owner->civ)].specialUnit;
    return t == special.unitType &&
           std::find(special.tierList.begin(), special.tierList.end(), l) != special.tierList.end();
}

std::string PlayerEntity::toString() const {
    return enumName(t) + " " + std::to_string(l) + " " + p.toString() + " " + std::to_string(i);
}

std::shared_ptr<PlayerEntity> PlayerEntity::createAnonymousEntity(PlayerEntityType type, int32_t level,
                                                                  Int2D position, float yawDegrees) {
    std::shared_ptr<PlayerEntity> made;
    if (type == PlayerEntityType::PIRATEBASEWATER || type == PlayerEntityType::PIRATEBASELAND) {
        made = std::make_shared<PirateBase>();
    } else if (type == PlayerEntityType::CITY) {
        made = std::make_shared<City>();
    } else {
        // Pirate bases and cities are settled by type alone; the remaining types need a table
        // entry. A civil series becomes a CivilUnit even if it transports.
        const auto& series = ConfigManager::getUnitSeriesConfig(type);
        if (!series.ismilitary) {
            made = std::make_shared<CivilUnit>();
        } else if (series.isTransporter()) {
            made = std::make_shared<TransportUnit>();
        } else {
            made = std::make_shared<MilitaryUnit>();
        }
    }
    // Placeholders share the id -1, so the id cannot tell them apart. The owner -1 makes
    // isPirate() true and isSpecialUnit() false.
    made->i = -1;
    made->o = -1;
    made->pR = yawDegrees;
    made->t = type;
    made->l = level;
    made->p = position;
    return made;
}

void PlayerEntity::writeFields(nlohmann::json& j) const {
    Entity::writeFields(j);
    j["t"] = static_cast<int32_t>(t);
    j["o"] = o;
    j["l"] = l;
}

void PlayerEntity::readFields(const nlohmann::json& obj, const jsonread::Path& path, int32_t nesting) {
    Entity::readFields(obj, path, nesting);
    modeljson::enumField(obj, "t", t, static_cast<int32_t>(PlayerEntityType::NONE),
                         static_cast<int32_t>(PlayerEntityType::PIRATEBASELAND), path);
    jsonread::field(obj, "o", o, path);
    jsonread::field(obj, "l", l, path);
}
