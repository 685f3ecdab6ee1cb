/*
 * Reads a city's building answer into a typed record and refuses one that breaks the index, range
 * or level rules. readFields lets the base take the storages first, then fills the building list
 * through readBuildings, the queue and the pass. Each check names its place through a
 * jsonread::Path, which points to its parent, so the parent must outlive the child.
 */
#include "world/actions/ApiAnswerBuilding.h"

#include "world/actions/ActionJson.h"

namespace {

constexpr int32_t LAST_BUILDING = static_cast<int32_t>(BuildingType::WALL);
constexpr int32_t LAST_UNIT = static_cast<int32_t>(PlayerEntityType::PIRATEBASELAND);

// {"buildingType": n, "level": n, "productionplace": {"Item1": type, "Item2": round, "Item3": tier} or
// null}, or null.
std::vector<std::optional<RealtimeCity::Building>> readBuildings(const nlohmann::json& j,
                                                                 const jsonread::Path& p) {
    const auto& list = jsonread::requireArray(j, p);
    std::vector<std::optional<RealtimeCity::Building>> out;
    out.reserve(list.size());
    size_t i = 0;
    for (const auto& e : list) {
        const jsonread::Path at{&p, nullptr, i};
        if (e.is_null()) {
            out.emplace_back();
        } else {
            const auto& obj = jsonread::requireObject(e, at);
            RealtimeCity::Building b;
            actionjson::required(obj, "buildingType", b.buildingType, at);
            actionjson::required(obj, "level", b.level, at);
            jsonread::field(obj, "productionplace", b.productionplace, at);
            // The position decides the type: an entry with buildingType 3 passes at index 3 and
            // fails at index 4. A negative type turns into a huge size_t here and so fails too.
            if (static_cast<size_t>(b.buildingType) != i)
                jsonread::fail(at, "building at the index of another type");
            if (b.level < 0) jsonread::fail(at, "negative level");
            if (b.productionplace)
                actionjson::checkEnum(std::get<0>(*b.productionplace), 0, LAST_UNIT, at, "productionplace");
            out.push_back(b);
        }
        ++i;
    }
    // Null entries skip the index check above, so this bound is what stops a list padded with
    // nulls. It also catches a type past WALL that sits at its own index. A shorter list passes.
    if (out.size() > static_cast<size_t>(LAST_BUILDING) + 1) jsonread::fail(p, "more buildings than types");
    return out;
}

}  // namespace

void ApiAnswerBuilding::readFields(const nlohmann::json& obj, const jsonread::Path& p) {
    ApiAnswerGlobalLocalEconomy::readFields(obj, p);
    buildings = readBuildings(jsonread::member(obj, "buildings", p), jsonread::Path{&p, "buildings", 0});
    actionjson::required(obj, "buildingInUpgrade", buildingInUpgrade, p);
    for (size_t i = 0; i < buildingInUpgrade.size(); ++i) {
        const jsonread::Path at{&p, "buildingInUpgrade", 0};
        actionjson::checkEnum(std::get<0>(buildingInUpgrade[i]), 0, LAST_BUILDING,
                              jsonread::Path{&at, nullptr, i}, "Item1");
    }
    actionjson::required(obj, "pass", pass, p);
}

std::optional<ApiAnswerBuilding> ApiAnswerBuilding::fromJson(const nlohmann::json& j, std::string* error) {
    return actionjson::readAnswer<ApiAnswerBuilding>(j, "building answer", error);
}
