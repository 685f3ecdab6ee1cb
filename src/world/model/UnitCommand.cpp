#include "world/model/UnitCommand.h"

#include <nlohmann/json.hpp>

#include "world/model/ModelJson.h"

UnitCommand UnitCommand::fromJson(const nlohmann::json& j, const jsonread::Path& p) {
    const auto& obj = jsonread::requireObject(j, p);
    UnitCommand command;
    modeljson::enumField(obj, "commandType", command.commandType, 0,
                         static_cast<int32_t>(CommandType::SLEEPING), p);
    modeljson::hexList(obj, "moveTo", command.moveTo, p);
    modeljson::hex(obj, "destination", command.destination, p);
    return command;
}
