#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"
#include "world/model/Entity.h"

class IUnit;

// The type names of entity records: "C" City, "CU" CivilUnit, "MU" MilitaryUnit, "P" PirateBase,
// "TU" TransportUnit, "R" Ruine. Nothing else is ever made from a name.
class PlayerEntitySerializationNameBinder {
public:
    // A tag outside the table, or a class without one.
    class UnknownTypeError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // A new, empty record of the tagged class; UnknownTypeError "UNKONWN DESERIALIZATION TYPE: " + tag
    // for any other tag. The assembly name plays no part.
    static std::unique_ptr<Entity> BindToType(std::string_view assemblyName, std::string_view typeName);
    // (no assembly name, tag) by the record's exact class (a TransportUnit is "TU", not "MU");
    // UnknownTypeError "UNKONWN SERIALIZATION TYPE: " + class name for a class outside the table.
    static std::pair<std::string, std::string> BindToName(const Entity& record);
};

// Serializer settings for entity records: type tags through the binder only where the declared type of
// the place differs from the record's class, and null values left out. Every reader throws
// jsonread::ReadError (with the path of the value) or PlayerEntitySerializationNameBinder::UnknownTypeError
// (with exactly its message); tryRead is the non-throwing edge.
class EntitySerializerSettings {
public:
    static constexpr const char* TYPE_KEY = "$type";

    // A record in a place declared as Declared: "$type" (first in the object, as "$" sorts before every
    // field name) when the record's class is not Declared.
    template <class Declared>
    nlohmann::json writeAs(const Declared& record) const {
        nlohmann::json j = nlohmann::json::object();
        if (typeid(record) != typeid(Declared))
            j[TYPE_KEY] = PlayerEntitySerializationNameBinder::BindToName(record).second;
        record.writeFields(j);
        return j;
    }
    // A record in a place declared as Entity or as IUnit.
    nlohmann::json write(const Entity& record) const { return writeAs<Entity>(record); }
    nlohmann::json writeUnit(const IUnit& unit) const;

    // A record from a place declared as Declared: a "$type" must name Declared or a subclass; without
    // one the record is a Declared, which must then be a concrete class (abstract ones have protected
    // constructors).
    template <class Declared>
    std::shared_ptr<Declared> readAs(const nlohmann::json& j, const jsonread::Path& p,
                                     int32_t nesting = 0) const;
    std::shared_ptr<Entity> read(const nlohmann::json& j, const jsonread::Path& p,
                                 int32_t nesting = 0) const {
        return readAs<Entity>(j, p, nesting);
    }
    // A record from a place declared as IUnit: tagged, and a unit.
    std::shared_ptr<IUnit> readUnit(const nlohmann::json& j, const jsonread::Path& p, int32_t nesting) const;

    // The same without throwing: null, with the reason in *error.
    std::shared_ptr<Entity> tryRead(const nlohmann::json& j, std::string* error = nullptr) const;
    // Parses text first; a text that is not JSON is a failure like any other.
    std::shared_ptr<Entity> tryReadText(std::string_view text, std::string* error = nullptr) const;
};

template <class Declared>
std::shared_ptr<Declared> EntitySerializerSettings::readAs(const nlohmann::json& j, const jsonread::Path& p,
                                                           int32_t nesting) const {
    const auto& obj = jsonread::requireObject(j, p);
    std::shared_ptr<Declared> record;
    auto tag = obj.find(TYPE_KEY);
    if (tag != obj.end() && !tag->is_null()) {
        if (!tag->is_string()) jsonread::fail(jsonread::Path{&p, TYPE_KEY, 0}, "expected a type name");
        std::shared_ptr<Entity> made =
            PlayerEntitySerializationNameBinder::BindToType("", tag->get_ref<const std::string&>());
        record = std::dynamic_pointer_cast<Declared>(made);
        if (!record)
            jsonread::fail(jsonread::Path{&p, TYPE_KEY, 0},
                           "type " + tag->get<std::string>() + " does not fit here");
    } else if constexpr (!std::is_default_constructible_v<Declared>) {
        jsonread::fail(p, "missing \"$type\"");
    } else {
        record = std::make_shared<Declared>();
    }
    record->readFields(obj, p, nesting);
    return record;
}
