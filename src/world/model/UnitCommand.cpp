/*
 * Turns a unit order into log text and into JSON and back, and compares two orders. toJson and
 * fromJson have to agree on the key names and on the numeric commandType, while positions travel
 * as text. An order without a path keeps that state through a round trip, because its key is left
 * out and fromJson accepts the absence.
 */
#include "world/model/UnitCommand.h"

#include <nlohmann/json.hpp>

#include "world/model/ModelJson.h"

namespace {

std::string positionText(Int2D h) {
    return "[ X: " + std::to_string(h.x) + " - Y: " + std::to_string(h.y) + " ]";
}

}  // namespace

const char* commandTypeName(UnitCommand::CommandType type) {
    switch (type) {
        case UnitCommand::CommandType::RANGEATTACK:
            return "RANGEATTACK";
        case UnitCommand::CommandType::CITYSPAWN:
            return "CITYSPAWN";
        case UnitCommand::CommandType::MOVE:
            return "MOVE";
        case UnitCommand::CommandType::DELETE:
            return "DELETE";
        case UnitCommand::CommandType::UPGRADE:
            return "UPGRADE";
        case UnitCommand::CommandType::SLEEPING:
            return "SLEEPING";
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer.
    return "UNKNOWN";
}

bool UnitCommand::Equals(const UnitCommand& o) const {
    return commandType == o.commandType && uniqueid == o.uniqueid && startpoint == o.startpoint &&
           destination == o.destination && destroy == o.destroy && moveTo == o.moveTo;
}

// The path is not shown, so two MOVE orders that differ only in moveTo give the same text.
std::string UnitCommand::toString() const {
    return std::string(commandTypeName(commandType)) + " " + std::to_string(uniqueid) + " " +
           positionText(startpoint) + " " + positionText(destination);
}

nlohmann::ordered_json UnitCommand::toJson() const {
    // The ordered type keeps keys as inserted; a plain nlohmann::json would sort them by name.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["commandType"] = static_cast<int32_t>(commandType);
    j["uniqueid"] = uniqueid;
    j["startpoint"] = startpoint.toText();
    j["destination"] = destination.toText();
    if (moveTo) {
        nlohmann::ordered_json path = nlohmann::ordered_json::array();
        for (const Int2D& h : *moveTo) path.push_back(h.toText());
        j["moveTo"] = std::move(path);
    }
    j["speedOverride"] = speedOverride;
    j["destroy"] = destroy;
    return j;
}

UnitCommand UnitCommand::fromJson(const nlohmann::json& j, const jsonread::Path& p) {
    const auto& obj = jsonread::requireObject(j, p);
    UnitCommand command;
    // SLEEPING is the upper bound passed for the number, so an enumerator added after it needs a
    // change here and in commandTypeName.
    modeljson::enumField(obj, "commandType", command.commandType, 0,
                         static_cast<int32_t>(CommandType::SLEEPING), p);
    jsonread::field(obj, "uniqueid", command.uniqueid, p);
    modeljson::hex(obj, "startpoint", command.startpoint, p);
    modeljson::hex(obj, "destination", command.destination, p);
    if (auto it = obj.find("moveTo"); it != obj.end() && !it->is_null()) {
        // hexList is handed the vector itself, so the optional must hold one before it is
        // dereferenced.
        command.moveTo.emplace();
        modeljson::hexList(obj, "moveTo", *command.moveTo, p);
    }
    jsonread::field(obj, "speedOverride", command.speedOverride, p);
    jsonread::field(obj, "destroy", command.destroy, p);
    return command;
}
