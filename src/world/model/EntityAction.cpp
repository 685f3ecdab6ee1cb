/*
 * Converts round actions to and from JSON, copies them, and derives their rotations and debug
 * text. An action may be linked to a counterpart that links back, so copying and writing both
 * handle the counterpart through a helper that ignores its c; following the links would never end.
 * Reading goes one level down and links one way only. Loot lists pass through a pair of templates
 * shared by global and local resources.
 */
#include "world/model/EntityAction.h"

#include <array>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "world/model/HexTile.h"
#include "world/model/ModelJson.h"

namespace {

// An empty list becomes an empty array, which readLoot returns as a present but empty list; an
// absent list is handled by the caller, which writes no key.
template <class R>
nlohmann::json lootToJson(const std::vector<ConfigManager::ResourceAmount<R>>& loot) {
    nlohmann::json arr = nlohmann::json::array();
    for (const auto& entry : loot) {
        // Two pairs that each begin with a string make nlohmann build an object here, not a nested
        // array.
        arr.push_back({{"resourceID", static_cast<int32_t>(entry.resourceID)}, {"amount", entry.amount}});
    }
    return arr;
}

// {"resourceID": number, "amount": number} entries; the id must name a resource, as loot is added to
// storages indexed by it.
template <class R>
void readLoot(const nlohmann::json& obj, const char* key,
              std::optional<std::vector<ConfigManager::ResourceAmount<R>>>& out, int32_t count,
              const jsonread::Path& p) {
    // A missing key and an explicit null both clear out, so a value from an earlier read does not
    // survive.
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        out.reset();
        return;
    }
    jsonread::Path at{&p, key, 0};
    const auto& arr = jsonread::requireArray(*it, at);
    // Entries gather in a local list, so an exception on a bad one leaves out as it was.
    std::vector<ConfigManager::ResourceAmount<R>> loot;
    loot.reserve(arr.size());
    size_t n = 0;
    for (const auto& e : arr) {
        jsonread::Path ep{&at, nullptr, n++};
        const auto& entry = jsonread::requireObject(e, ep);
        ConfigManager::ResourceAmount<R> amount;
        // The upper bound is the last valid index: with a count of 3, ids 0 to 2 are accepted.
        modeljson::enumField(entry, "resourceID", amount.resourceID, 0, count - 1, ep);
        jsonread::field(entry, "amount", amount.amount, ep);
        loot.push_back(amount);
    }
    out = std::move(loot);
}

}  // namespace

std::string enumName(EntityAction::ActionType v) {
    // Indexed by the enumeration's number, so the order must follow ActionType: 3 gives MOVE. A
    // number outside 0 to 10 comes back as its digits.
    static constexpr std::array<const char*, 11> names = {
        "RANGEATTACK", "MELEEATTACK", "CITYSPAWN", "MOVE",    "CAPTURED", "SPAWNED",
        "COLLECT",     "HEALING",     "DELETE",    "UPGRADE", "SLEEPING"};
    const auto k = static_cast<int32_t>(v);
    if (k >= 0 && k < static_cast<int32_t>(names.size())) return names[static_cast<size_t>(k)];
    return std::to_string(k);
}

bool EntityAction::isPairedActionType() const {
    // Looks at the type alone and not at c, so a MOVE without a counterpart still answers true;
    // check c before using it.
    return aT == ActionType::RANGEATTACK || aT == ActionType::MELEEATTACK || aT == ActionType::MOVE;
}

engine::Quaternion EntityAction::getStartRotation() const {
    return engine::Quaternion::euler(0.0f, pR ? *pR : Utils::rotIndexToEulerY(r), 0.0f);
}

engine::Quaternion EntityAction::getEndRotation() const {
    if (!c) {
        Utils::printWarning("c is null when getting action rotation");
        return engine::Quaternion::identity;
    }
    return Utils::getPreciseRotation(p, c->p);
}

std::string EntityAction::toString() const {
    return p.toString() + " " + enumName(aT) + " " + (s ? "True" : "False") + " " + (c ? "True" : "False");
}

// Leaves the copy's c null, which lets deepCopy use it on both sides of a pair without recursing.
// A new field must be added here by hand to be carried over.
std::shared_ptr<EntityAction> EntityAction::copyWithoutCounterpart() const {
    auto copy = std::make_shared<EntityAction>();
    copy->i = i;
    copy->aT = aT;
    copy->s = s;
    copy->t = t;
    copy->l = l;
    copy->p = p;
    copy->v = v;
    copy->b = b;
    copy->k = k;
    copy->a = a;
    copy->d = d;
    // New lists of new amounts; the amounts are plain values.
    copy->glt = glt;
    copy->llt = llt;
    return copy;
}

std::shared_ptr<EntityAction> EntityAction::deepCopy() const {
    auto copy = copyWithoutCounterpart();
    if (c) {
        // Copying the counterpart must not follow its link back to this action; copying it without its
        // counterpart does exactly that, and leaves the source pair untouched.
        auto counterpartCopy = c->copyWithoutCounterpart();
        // Once both links are set, the two copies keep each other alive: neither reference count
        // reaches zero until one c is cleared.
        copy->c = counterpartCopy;
        counterpartCopy->c = copy;
    }
    return copy;
}

// Leaves c out on purpose: toJson adds it for the outer action only, so a pair linked both ways
// does not recurse forever.
void EntityAction::writeFields(nlohmann::json& j) const {
    j["i"] = i;
    j["aT"] = static_cast<int32_t>(aT);
    j["s"] = s;
    j["t"] = static_cast<int32_t>(t);
    j["l"] = l;
    j["p"] = p.toText();
    if (pR) j["pR"] = *pR;
    j["r"] = r;
    j["v"] = v;
    j["b"] = b;
    j["k"] = k;
    j["a"] = a;
    if (glt) j["glt"] = lootToJson(*glt);
    if (llt) j["llt"] = lootToJson(*llt);
    j["d"] = d;
}

nlohmann::json EntityAction::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    writeFields(j);
    if (c) {
        nlohmann::json counterpart = nlohmann::json::object();
        c->writeFields(counterpart);
        j["c"] = std::move(counterpart);
    }
    return j;
}

void EntityAction::readFields(const nlohmann::json& obj, const jsonread::Path& path, bool nested) {
    jsonread::field(obj, "i", i, path);
    // SLEEPING serves as the upper bound, so a type added after it needs this line and the name
    // table in enumName changed as well.
    modeljson::enumField(obj, "aT", aT, 0, static_cast<int32_t>(ActionType::SLEEPING), path);
    jsonread::field(obj, "s", s, path);
    modeljson::enumField(obj, "t", t, static_cast<int32_t>(PlayerEntityType::NONE),
                         static_cast<int32_t>(PlayerEntityType::PIRATEBASELAND), path);
    jsonread::field(obj, "l", l, path);
    modeljson::hex(obj, "p", p, path);
    jsonread::field(obj, "pR", pR, path);
    jsonread::field(obj, "r", r, path);
    jsonread::field(obj, "v", v, path);
    jsonread::field(obj, "b", b, path);
    jsonread::field(obj, "k", k, path);
    jsonread::field(obj, "a", a, path);
    readLoot(obj, "glt", glt, GLOBAL_RESOURCE_COUNT, path);
    readLoot(obj, "llt", llt, LOCAL_RESOURCE_COUNT, path);
    jsonread::field(obj, "d", d, path);
    // Without a counterpart in the record c is left untouched, which is null on the new actions
    // that fromJson and this method create.
    if (auto it = obj.find("c"); it != obj.end() && !it->is_null()) {
        jsonread::Path at{&path, "c", 0};
        // Checked before the next object is made or read, so recursion stops at depth one whatever
        // the input holds.
        if (nested) jsonread::fail(at, "a counterpart of a counterpart");
        auto counterpart = std::make_shared<EntityAction>();
        counterpart->readFields(jsonread::requireObject(*it, at), at, true);
        // The counterpart's own c stays null, so an action read from JSON forms no ownership
        // cycle; code that needs the back link must set it.
        c = std::move(counterpart);
    }
}

std::shared_ptr<EntityAction> EntityAction::fromJson(const nlohmann::json& j, const jsonread::Path& p) {
    auto action = std::make_shared<EntityAction>();
    action->readFields(jsonread::requireObject(j, p), p, false);
    return action;
}

std::shared_ptr<EntityAction> EntityAction::tryFromJson(const nlohmann::json& j, std::string* error) {
    try {
        return fromJson(j, jsonread::Path{});
    } catch (const std::exception& e) {
        // Written on failure only; after a successful read *error still holds its earlier text, so
        // test the returned pointer instead.
        if (error) *error = e.what();
        return nullptr;
    }
}
