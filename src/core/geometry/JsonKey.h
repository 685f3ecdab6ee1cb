#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/geometry/Int2D.h"

// Dictionary keys as JSON member names. The JSON library writes maps with non-string keys as arrays
// of pairs, but every keyed map of the game is an object whose member names are the keys: strings as
// they stand, integers in decimal, hexes in their "x-y" text form.
template <class K, class Enable = void>
struct JsonKey;

template <>
struct JsonKey<std::string> {
    static std::string toKey(const std::string& k) { return k; }
    static std::optional<std::string> fromKey(std::string_view s) { return std::string(s); }
};

template <class K>
struct JsonKey<K, std::enable_if_t<std::is_integral_v<K> && !std::is_same_v<K, bool>>> {
    static std::string toKey(K k) { return std::to_string(k); }
    // Plain decimal only: no blanks, no '+', nothing after the digits.
    static std::optional<K> fromKey(std::string_view s) {
        K v{};
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
        return v;
    }
};

template <>
struct JsonKey<Int2D> {
    static std::string toKey(Int2D k) { return k.toText(); }
    static std::optional<Int2D> fromKey(std::string_view s) { return Int2D::tryParse(s); }
};

// Writes any map whose keys have a JsonKey as a JSON object.
template <class Map>
nlohmann::json keyedToJson(const Map& map) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : map) out[JsonKey<std::decay_t<decltype(k)>>::toKey(k)] = v;
    return out;
}

// Reads a JSON object into a map with JsonKey keys. Throws nlohmann::json::type_error for a value
// that is not an object or a member name that is not a key; value conversion errors pass through.
template <class Map>
void keyedFromJson(const nlohmann::json& j, Map& map) {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "keyed map: expected an object", &j);
    Map out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        auto key = JsonKey<K>::fromKey(it.key());
        if (!key)
            throw nlohmann::json::type_error::create(302, "keyed map: bad key \"" + it.key() + "\"", &j);
        out.insert_or_assign(*key, it.value().template get<V>());
    }
    map = std::move(out);
}
