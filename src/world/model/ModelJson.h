#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/Int2D.h"
#include "core/net/JsonRecordReader.h"

// Readers shared by the world model's records (entities, actions, players), on top of jsonread: hexes
// in the "x-y" form that must lie in the map (no negative component: positions index per-tile buffers
// later), and enumerations whose value must have a member. They throw jsonread::ReadError with the
// path of the value.
namespace modeljson {

using json = nlohmann::json;
using jsonread::Path;

inline Int2D readHex(const json& j, const Path& p) {
    auto hex = Int2D::fromJson(j);
    if (!hex) jsonread::fail(p, "expected a hex as \"x-y\"");
    if (hex->x < 0 || hex->y < 0) jsonread::fail(p, "hex " + hex->toText() + " outside the map");
    return *hex;
}

inline void hex(const json& obj, const char* key, Int2D& out, const Path& p) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    out = readHex(*it, Path{&p, key, 0});
}

inline void hexOptional(const json& obj, const char* key, std::optional<Int2D>& out, const Path& p) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        out.reset();
        return;
    }
    out = readHex(*it, Path{&p, key, 0});
}

// A list of hexes; null reads as empty.
inline void hexList(const json& obj, const char* key, std::vector<Int2D>& out, const Path& p) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    Path at{&p, key, 0};
    out.clear();
    if (it->is_null()) return;
    const auto& arr = jsonread::requireArray(*it, at);
    out.reserve(arr.size());
    size_t i = 0;
    for (const auto& e : arr) out.push_back(readHex(e, Path{&at, nullptr, i++}));
}

// An enumeration number in [lo, hi].
template <class E>
E readEnum(const json& j, int32_t lo, int32_t hi, const Path& p) {
    auto v = jsonread::readInteger<int32_t>(j, p);
    if (v < lo || v > hi) jsonread::fail(p, "value " + std::to_string(v) + " out of range");
    return static_cast<E>(v);
}

template <class E>
void enumField(const json& obj, const char* key, E& out, int32_t lo, int32_t hi, const Path& p) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    out = readEnum<E>(*it, lo, hi, Path{&p, key, 0});
}

inline json hexList(const std::vector<Int2D>& hexes) {
    json arr = json::array();
    for (const auto& h : hexes) arr.push_back(h.toText());
    return arr;
}

}  // namespace modeljson
