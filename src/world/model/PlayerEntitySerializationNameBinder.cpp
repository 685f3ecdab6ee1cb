/*
 * Translates record classes to short type tags and back, and reads and writes records through that
 * translation. Writing takes the tag from the object's runtime class before the record adds its
 * fields; reading creates the tagged object first and then fills it. The two tables must mirror
 * each other, or a written record could not be read back.
 */
#include "world/model/PlayerEntitySerializationNameBinder.h"

#include <cxxabi.h>

#include <cstdlib>

#include "world/model/City.h"
#include "world/model/CivilUnit.h"
#include "world/model/PirateBase.h"
#include "world/model/Ruine.h"
#include "world/model/TransportUnit.h"

namespace {

// The class name as the source spells it ("(anonymous namespace)::ProbeUnit"), not the compiler's
// mangled form; the mangled one only when it cannot be read back.
std::string readableName(const std::type_info& type) {
    int status = 0;
    // With a null buffer, __cxa_demangle allocates the result with malloc, so it is copied into
    // the string before std::free; on failure name is null, which std::free accepts.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

}  // namespace

std::unique_ptr<Entity> PlayerEntitySerializationNameBinder::BindToType(std::string_view,
                                                                        std::string_view typeName) {
    // Tags match exactly, including case. The new object holds defaults until readAs calls its
    // readFields.
    if (typeName == "C") return std::make_unique<City>();
    if (typeName == "CU") return std::make_unique<CivilUnit>();
    if (typeName == "MU") return std::make_unique<MilitaryUnit>();
    if (typeName == "P") return std::make_unique<PirateBase>();
    if (typeName == "TU") return std::make_unique<TransportUnit>();
    if (typeName == "R") return std::make_unique<Ruine>();
    throw UnknownTypeError("UNKONWN DESERIALIZATION TYPE: " + std::string(typeName));
}

std::pair<std::string, std::string> PlayerEntitySerializationNameBinder::BindToName(const Entity& record) {
    // typeid on a polymorphic reference gives the runtime class. The comparisons are exact, so
    // their order does not matter, and a new subclass without its own line throws instead of being
    // written under its base's tag.
    const std::type_info& type = typeid(record);
    if (type == typeid(City)) return {"", "C"};
    if (type == typeid(CivilUnit)) return {"", "CU"};
    if (type == typeid(MilitaryUnit)) return {"", "MU"};
    if (type == typeid(PirateBase)) return {"", "P"};
    if (type == typeid(TransportUnit)) return {"", "TU"};
    if (type == typeid(Ruine)) return {"", "R"};
    throw UnknownTypeError("UNKONWN SERIALIZATION TYPE: " + readableName(type));
}

nlohmann::json EntitySerializerSettings::writeUnit(const IUnit& unit) const {
    // IUnit is an interface, so a unit in its place always carries its tag.
    nlohmann::json j = nlohmann::json::object();
    // The binder and writeFields work on Entity, so the interface is first resolved to the record
    // behind it.
    const Entity& record = unit.e();
    j[TYPE_KEY] = PlayerEntitySerializationNameBinder::BindToName(record).second;
    record.writeFields(j);
    return j;
}

std::shared_ptr<IUnit> EntitySerializerSettings::readUnit(const nlohmann::json& j, const jsonread::Path& p,
                                                          int32_t nesting) const {
    auto record = read(j, p, nesting);
    // read accepts each tag in the table, so this cast rejects records that are not units. It runs
    // after the fields are read, so a bad field is reported first.
    auto unit = std::dynamic_pointer_cast<IUnit>(record);
    if (!unit) jsonread::fail(p, "expected a unit");
    return unit;
}

std::shared_ptr<Entity> EntitySerializerSettings::tryRead(const nlohmann::json& j, std::string* error) const {
    try {
        return read(j, jsonread::Path{});
    } catch (const std::exception& e) {
        // The caller's string is written on failure alone; after a success it keeps its previous
        // content.
        if (error) *error = e.what();
        return nullptr;
    }
}

std::shared_ptr<Entity> EntitySerializerSettings::tryReadText(std::string_view text,
                                                              std::string* error) const {
    // The false argument makes the parser return a discarded value on bad syntax instead of
    // throwing.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = "not JSON";
        return nullptr;
    }
    return tryRead(doc, error);
}
