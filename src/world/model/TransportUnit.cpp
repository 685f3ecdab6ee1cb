/*
 * Writes and reads a ship's cargo after the base class's fields, passing each carried unit through
 * ENTITY_SERIALIZATION_NAME_BINDER; the nesting count bounds how deep reading goes.
 */
#include "world/model/TransportUnit.h"

#include <nlohmann/json.hpp>

#include "world/model/PlayerEntitySerializationNameBinder.h"

void TransportUnit::writeFields(nlohmann::json& j) const {
    MilitaryUnit::writeFields(j);
    nlohmann::json units = nlohmann::json::array();
    for (const auto& unit : a) {
        if (unit) units.push_back(ENTITY_SERIALIZATION_NAME_BINDER.writeUnit(*unit));
    }
    j["a"] = std::move(units);
}

void TransportUnit::readFields(const nlohmann::json& obj, const jsonread::Path& path, int32_t nesting) {
    MilitaryUnit::readFields(obj, path, nesting);
    auto it = obj.find("a");
    // Without the key the present cargo stays as it is, while a null empties it.
    if (it == obj.end()) return;
    jsonread::Path at{&path, "a", 0};
    a.clear();
    if (it->is_null()) return;
    const auto& units = jsonread::requireArray(*it, at);
    // A ship read at nesting 0 reads its units at 1; there an empty list passes, but a single
    // entry fails.
    if (!units.empty() && nesting > 0) jsonread::fail(at, "units loaded on a ship that is itself loaded");
    a.reserve(units.size());
    size_t k = 0;
    for (const auto& u : units)
        a.push_back(
            ENTITY_SERIALIZATION_NAME_BINDER.readUnit(u, jsonread::Path{&at, nullptr, k++}, nesting + 1));
}
