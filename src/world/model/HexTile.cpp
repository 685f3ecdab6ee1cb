/*
 * Builds default tiles, prints tiles as debug text and converts them to and from JSON.
 * Enumerations travel as plain numbers, and the reader checks each one against HexTile's range
 * functions before casting, so a tile read here holds no enumeration value without a member. The
 * name tables serve the debug text only.
 */
#include "world/model/HexTile.h"

#include <array>

#include <nlohmann/json.hpp>

#include "core/net/JsonRecordReader.h"

namespace {

// A number without a name is printed as digits: 7 against a table of three gives "7".
template <size_t N>
std::string nameOf(const std::array<const char*, N>& names, int32_t v) {
    if (v >= 0 && static_cast<size_t>(v) < N) return names[static_cast<size_t>(v)];
    return std::to_string(v);
}

std::string terrainName(HexTerrain v) {
    // The position in the table is the enumeration's number, so the order here must match it; the
    // same holds for the tables below.
    static constexpr std::array<const char*, 3> names = {"WATER", "LAND", "MOUNTAIN"};
    return nameOf(names, static_cast<int32_t>(v));
}

std::string humidityName(HexHumidity v) {
    static constexpr std::array<const char*, 5> names = {"DESERT", "SAVANNAH", "PLAIN", "GRAS", "JUNGLE"};
    return nameOf(names, static_cast<int32_t>(v));
}

std::string resourceName(const std::optional<GlobalResource>& v) {
    static constexpr std::array<const char*, 6> names = {"GOLD",  "IRON",    "SCIENCE",
                                                         "HORSE", "DIAMOND", "CROWN"};
    return v ? nameOf(names, static_cast<int32_t>(*v)) : std::string();
}

std::string resourceName(const std::optional<LocalResource>& v) {
    static constexpr std::array<const char*, 3> names = {"WOOD", "STONE", "FOOD"};
    return v ? nameOf(names, static_cast<int32_t>(*v)) : std::string();
}

const char* boolText(bool b) {
    return b ? "True" : "False";
}

// A missing key leaves out at the value the caller gave it. The range check comes before the cast,
// so out is not touched when the value is refused.
template <class E>
void readChecked(const nlohmann::json& obj, const char* key, E& out, bool (*valid)(int32_t),
                 const jsonread::Path& p) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    jsonread::Path at{&p, key, 0};
    auto v = jsonread::readInteger<int32_t>(*it, at);
    if (!valid(v)) jsonread::fail(at, "value " + std::to_string(v) + " out of range");
    out = static_cast<E>(v);
}

template <class E>
void readCheckedOptional(const nlohmann::json& obj, const char* key, std::optional<E>& out,
                         bool (*valid)(int32_t), const jsonread::Path& p) {
    auto it = obj.find(key);
    // Null is caught here as "none", because readChecked skips only a missing key and would try to
    // read null as an integer.
    if (it == obj.end() || it->is_null()) {
        out.reset();
        return;
    }
    // Read into a local first, so out keeps its old state if readChecked throws.
    E v{};
    readChecked(obj, key, v, valid, p);
    out = v;
}

}  // namespace

HexTile HexTile::getDefault(Int2D p) {
    HexTile tile;
    tile.p = p;
    // -2 tells this tile apart from a stored one that was never fully seen, which has -1 in both
    // fields.
    tile.fR = -2;
    tile.fT = -2;
    return tile;
}

std::string HexTile::toString() const {
    return "oddr: " + p.toString() + ", Terrain<" + terrainName(t) + ">, Humidity<" + humidityName(h) +
           ">, GlobalResource<" + resourceName(gR) + ">, LocalResource<" + resourceName(lR) + ">, Forest<" +
           boolText(f) + ">, FullVisionSince<" + std::to_string(fR) + ":" + std::to_string(fT) + ">, N<" +
           boolText(a) + ">";
}

void to_json(nlohmann::json& j, const HexTile& tile) {
    j = nlohmann::json::object();
    j["p"] = tile.p.toText();
    j["t"] = static_cast<int32_t>(tile.t);
    j["h"] = static_cast<int32_t>(tile.h);
    // No key is written for an absent resource, and readCheckedOptional turns the missing key back
    // into none.
    if (tile.gR) j["gR"] = static_cast<int32_t>(*tile.gR);
    if (tile.lR) j["lR"] = static_cast<int32_t>(*tile.lR);
    j["f"] = tile.f;
    j["fR"] = tile.fR;
    j["fT"] = tile.fT;
    j["a"] = tile.a;
}

void from_json(const nlohmann::json& j, HexTile& tile) {
    const jsonread::Path root{};
    const auto& obj = jsonread::requireObject(j, root);
    // Filling a fresh tile has two effects: absent keys get the defaults and not the old contents
    // of tile, and an exception leaves the caller's tile unchanged.
    HexTile out;
    if (auto it = obj.find("p"); it != obj.end()) {
        jsonread::Path at{&root, "p", 0};
        auto p = Int2D::fromJson(*it);
        if (!p) jsonread::fail(at, "expected a hex as \"x-y\"");
        // Parsing alone is not enough, since a hex can be well formed and still have a negative
        // component; 0 is the lowest valid value on both axes, and no upper limit is checked here.
        if (p->x < 0 || p->y < 0) jsonread::fail(at, "hex " + p->toText() + " outside the map");
        out.p = *p;
    }
    readChecked(obj, "t", out.t, &HexTile::isTerrain, root);
    readChecked(obj, "h", out.h, &HexTile::isHumidity, root);
    readCheckedOptional(obj, "gR", out.gR, &HexTile::isGlobalResource, root);
    readCheckedOptional(obj, "lR", out.lR, &HexTile::isLocalResource, root);
    jsonread::field(obj, "f", out.f, root);
    jsonread::field(obj, "fR", out.fR, root);
    jsonread::field(obj, "fT", out.fT, root);
    jsonread::field(obj, "a", out.a, root);
    tile = out;
}
