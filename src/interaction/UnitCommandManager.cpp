#include "interaction/UnitCommandManager.h"

#include <nlohmann/json.hpp>

#include "world/model/ModelJson.h"
#include "world/model/PlayerManager.h"

void UnitCommandManager::init() {
    const LocalMe& me = PlayerManager::getMyself();
    const auto units = me.units ? static_cast<int32_t>(me.units->size()) : 0;
    allMyUnitsIterator = RotatingIndex(units - 1);
}

UnitCommandManager::UnitCommand UnitCommandManager::UnitCommand::fromJson(const nlohmann::json& j,
                                                                          const jsonread::Path& p) {
    const auto& obj = jsonread::requireObject(j, p);
    UnitCommand command;
    modeljson::enumField(obj, "commandType", command.commandType, 0,
                         static_cast<int32_t>(CommandType::SLEEPING), p);
    modeljson::hexList(obj, "moveTo", command.moveTo, p);
    modeljson::hex(obj, "destination", command.destination, p);
    return command;
}
