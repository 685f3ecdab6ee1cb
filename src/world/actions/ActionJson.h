#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"

// Readers shared by the answer records of the action routes, on top of jsonread. An answer replaces
// local state wholesale, so what it must carry is required here: a missing storage list would
// otherwise read as empty and wipe the storages it stands for. They throw jsonread::ReadError with the
// path of the value.
namespace actionjson {

using json = nlohmann::json;
using jsonread::Path;

// A member that must be there and read as T.
template <class T>
void required(const json& obj, const char* key, T& out, const Path& p) {
    jsonread::required(obj, key, out, p);
}

// A list that must be there with exactly `count` entries.
template <class T>
void requiredList(const json& obj, const char* key, std::vector<T>& out, size_t count, const Path& p) {
    jsonread::required(obj, key, out, p);
    if (out.size() != count)
        jsonread::fail(Path{&p, key, 0},
                       "expected " + std::to_string(count) + " entries, found " + std::to_string(out.size()));
}

// An enumeration number within [lo, hi].
template <class E>
void checkEnum(E value, int32_t lo, int32_t hi, const Path& p, const char* key) {
    const auto v = static_cast<int32_t>(value);
    if (v < lo || v > hi) jsonread::fail(Path{&p, key, 0}, "value " + std::to_string(v) + " out of range");
}

// A two-dimensional array ([a, b] = value): an array of equally long arrays; null reads as empty.
inline void requiredMatrix(const json& obj, const char* key, std::vector<std::vector<int32_t>>& out,
                           const Path& p) {
    jsonread::required(obj, key, out, p);
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i].size() != out[0].size()) jsonread::fail(Path{&p, key, 0}, "rows of different lengths");
}

// Reads a whole answer record: the value must be an object (a "null" answer is not a record), then
// T::readFields. Nothing, with "<what>: <path>: <reason>" in *error, when anything does not fit.
template <class T>
std::optional<T> readAnswer(const json& j, const char* what, std::string* error) {
    try {
        const Path root{};
        const json& obj = jsonread::requireObject(j, root);
        T record;
        record.readFields(obj, root);
        return record;
    } catch (const jsonread::ReadError& e) {
        if (error) *error = std::string(what) + ": " + e.what();
        return std::nullopt;
    }
}

}  // namespace actionjson
