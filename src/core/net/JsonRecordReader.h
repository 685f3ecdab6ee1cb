#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/CrashReporter.h"

// Reads records from JSON the way the servers write them: object keys are the field names, a missing
// key keeps the field's default, enumerations are numbers, a value tuple is {"Item1": ..., "Item2": ...},
// null leaves a list, a text or a record empty. Any other mismatch of kind or range throws ReadError
// with the path of the value (e.g. researchtree[3].levels[0].duration). Only the readers of outside
// records use this; they catch ReadError at their edge and report it.
namespace jsonread {

using json = nlohmann::json;

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a value sits in the document, built on the stack while reading and turned into text only when
// a read fails.
struct Path {
    const Path* parent = nullptr;
    const char* key = nullptr;  // member name, or null for a list position
    size_t index = 0;
};

inline std::string describe(const Path& p) {
    std::string head = p.parent ? describe(*p.parent) : std::string();
    if (p.key) {
        if (!head.empty()) head += '.';
        head += p.key;
    } else if (p.parent) {
        head += '[' + std::to_string(p.index) + ']';
    }
    return head;
}

[[noreturn]] inline void fail(const Path& p, std::string_view what) {
    std::string where = describe(p);
    throw ReadError((where.empty() ? std::string("document") : where) + ": " + std::string(what));
}

inline const char* kindName(const json& j) {
    return j.type_name();
}

template <class I>
I readInteger(const json& j, const Path& p) {
    if (j.is_number_integer()) {
        if (j.is_number_unsigned()) {
            auto v = j.get<uint64_t>();
            if (v > static_cast<uint64_t>(std::numeric_limits<I>::max())) fail(p, "integer out of range");
            return static_cast<I>(v);
        }
        auto v = j.get<int64_t>();
        if (v < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
            v > static_cast<int64_t>(std::numeric_limits<I>::max()))
            fail(p, "integer out of range");
        return static_cast<I>(v);
    }
    if (j.is_number_float()) {
        // A whole number written with a fraction part (3.0) reads; 3.5 does not.
        double d = j.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) ||
            d < static_cast<double>(std::numeric_limits<I>::min()) ||
            d > static_cast<double>(std::numeric_limits<I>::max()))
            fail(p, "expected a whole number");
        return static_cast<I>(d);
    }
    fail(p, std::string("expected an integer, found ") + kindName(j));
}

inline void read(const json& j, int32_t& out, const Path& p) {
    out = readInteger<int32_t>(j, p);
}
inline void read(const json& j, int64_t& out, const Path& p) {
    out = readInteger<int64_t>(j, p);
}

inline void read(const json& j, double& out, const Path& p) {
    if (!j.is_number()) fail(p, std::string("expected a number, found ") + kindName(j));
    out = j.get<double>();
}

inline void read(const json& j, float& out, const Path& p) {
    if (!j.is_number()) fail(p, std::string("expected a number, found ") + kindName(j));
    out = static_cast<float>(j.get<double>());
}

inline void read(const json& j, bool& out, const Path& p) {
    if (!j.is_boolean()) fail(p, std::string("expected true or false, found ") + kindName(j));
    out = j.get<bool>();
}

inline void read(const json& j, std::string& out, const Path& p) {
    if (j.is_null()) {
        out.clear();
        return;
    }
    if (!j.is_string()) fail(p, std::string("expected a text, found ") + kindName(j));
    out = j.get_ref<const std::string&>();
}

// Enumerations travel as their numbers; a number without a member is kept, as the lookups check it.
template <class E>
requires std::is_enum_v<E>
void read(const json& j, E& out, const Path& p) {
    out = static_cast<E>(readInteger<std::underlying_type_t<E>>(j, p));
}

// The value a record reader works on: the object, or null when the value is null (record left empty).
inline const json* objectOrNull(const json& j, const Path& p) {
    if (j.is_null()) return nullptr;
    if (!j.is_object()) fail(p, std::string("expected an object, found ") + kindName(j));
    return &j;
}

inline const json& requireObject(const json& j, const Path& p) {
    if (!j.is_object()) fail(p, std::string("expected an object, found ") + kindName(j));
    return j;
}

inline const json& requireArray(const json& j, const Path& p) {
    if (!j.is_array()) fail(p, std::string("expected an array, found ") + kindName(j));
    return j;
}

// Optional member: absent leaves out as it is.
template <class T>
void field(const json& obj, const char* key, T& out, const Path& p) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    read(*it, out, Path{&p, key, 0});
}

// Member that must be there.
inline const json& member(const json& obj, const char* key, const Path& p) {
    auto it = obj.find(key);
    if (it == obj.end()) fail(Path{&p, key, 0}, "missing");
    return *it;
}

template <class T>
void required(const json& obj, const char* key, T& out, const Path& p) {
    read(member(obj, key, p), out, Path{&p, key, 0});
}

// Lists: null reads as empty.
template <class T>
void read(const json& j, std::vector<T>& out, const Path& p) {
    out.clear();
    if (j.is_null()) return;
    if (!j.is_array()) fail(p, std::string("expected an array, found ") + kindName(j));
    out.resize(j.size());
    size_t i = 0;
    for (const auto& e : j) {
        read(e, out[i], Path{&p, nullptr, i});
        ++i;
    }
}

// Nullable values: null or absent is no value.
template <class T>
void read(const json& j, std::optional<T>& out, const Path& p) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    T v{};
    read(j, v, p);
    out = std::move(v);
}

// Value tuples: {"Item1": a, "Item2": b, ...}; a missing item keeps its default.
namespace detail {
inline constexpr const char* ITEM_KEYS[] = {"Item1", "Item2", "Item3", "Item4", "Item5", "Item6", "Item7"};

template <class Tuple, size_t... I>
void readTuple(const json& obj, Tuple& out, const Path& p, std::index_sequence<I...>) {
    (field(obj, ITEM_KEYS[I], std::get<I>(out), p), ...);
}
}  // namespace detail

template <class... T>
void read(const json& j, std::tuple<T...>& out, const Path& p) {
    static_assert(sizeof...(T) <= 7);
    out = {};
    const json* o = objectOrNull(j, p);
    if (!o) return;
    detail::readTuple(*o, out, p, std::index_sequence_for<T...>{});
}

template <class A, class B>
void read(const json& j, std::pair<A, B>& out, const Path& p) {
    out = {};
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "Item1", out.first, p);
    field(*o, "Item2", out.second, p);
}

// A JSON value kept as it is.
inline void read(const json& j, json& out, const Path&) {
    out = j;
}

// How a value that did not read is shown in a report: its compact JSON text as dump() writes it,
// cut after `maxBytes` bytes ("..." marks the cut), with arrays and objects below REPORT_DEPTH levels
// shown as "[...]" and "{...}". It visits no more of the value than it writes, so a huge or deeply
// nested value from outside costs no more than a small one, and no stack.
inline constexpr int REPORT_DEPTH = 16;

namespace detail {
inline std::string compactText(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends j while out is shorter than maxBytes; sets `cut` when something was left out.
inline void appendReportText(const json& j, std::string& out, size_t maxBytes, int depth, bool& cut) {
    if (out.size() >= maxBytes) {
        cut = true;
        return;
    }
    if (j.is_string() && j.get_ref<const std::string&>().size() > maxBytes) {
        out += compactText(platform::CrashReporter::scrub(j.get_ref<const std::string&>(), maxBytes));
        cut = true;
        return;
    }
    if (!j.is_structured()) {
        out += compactText(j);
        return;
    }
    if (depth >= REPORT_DEPTH) {
        out += j.is_array() ? "[...]" : "{...}";
        return;
    }
    out += j.is_array() ? '[' : '{';
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (j.is_object()) out += compactText(it.key()) + ':';
        appendReportText(*it, out, maxBytes, depth + 1, cut);
        if (cut) return;
    }
    out += j.is_array() ? ']' : '}';
}
}  // namespace detail

inline std::string reportText(const json& j, size_t maxBytes) {
    std::string out;
    bool cut = false;
    detail::appendReportText(j, out, maxBytes, 0, cut);
    if (out.size() > maxBytes) {
        out = platform::CrashReporter::scrub(out, maxBytes);
        cut = true;
    }
    if (cut) out += "...";
    return out;
}

}  // namespace jsonread
