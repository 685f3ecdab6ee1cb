/*
 * Converts a round between plain lists per tick, keyed maps per tick, and the JSON of both. The
 * conversion validates the whole wedge first, then flags units that share a hex, links actions and
 * counterparts both ways, groups a tick's actions by entity and lets separate rules for ranged
 * attacks, melee attacks and other paired actions choose what to keep. The two-way links are
 * temporary and are cut again before the result is handed over. The readers work tick by tick and
 * pass a path along, so that a failure can name its place.
 */
#include "map/replay/ActivityRound.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/geometry/JsonKey.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "world/model/IUnit.h"
#include "world/model/ModelJson.h"
#include "world/model/PlayerEntitySerializationNameBinder.h"

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using ActionPtr = std::shared_ptr<EntityAction>;
using ActionType = EntityAction::ActionType;

constexpr const char* ENTITY_TICKS = "entityticks";
constexpr const char* ACTION_TICKS = "actionticks";
constexpr const char* CLAIM_TICKS = "claimedbyticks";

// Wraps the text in an exception that is handed over, not thrown, so the caller goes on with its
// own fallback.
void report(const std::string& text) {
    MyTaskManager::reportException(std::runtime_error(text));
}

// The counterpart must be set; rangedAttack tests c before each call.
float distance(const EntityAction& a) {
    return Utils::distanceInTilewidthFractions(a.p, a.c->p);
}

// Everything that makes the conversion fail is checked before anything changes, so a failed
// conversion leaves the wedge as it was.
void checkTicks(const ActivityRound::ActivityRoundWedge& w) {
    for (size_t t = 0; t < w.entityticks.size(); ++t) {
        // The set is new for each tick: an entity may appear in many ticks, but only once within
        // one.
        std::unordered_set<int64_t> ids;
        for (const auto& e : w.entityticks[t]) {
            if (!e) throw ActivityRound::ConversionError("tick " + std::to_string(t) + ": no entity");
            if (!ids.insert(e->i).second)
                throw ActivityRound::ConversionError("tick " + std::to_string(t) + ": entity " +
                                                     std::to_string(e->i) + " twice");
        }
    }
    for (size_t t = 0; t < w.actionticks.size(); ++t) {
        for (const auto& a : w.actionticks[t]) {
            if (!a) throw ActivityRound::ConversionError("tick " + std::to_string(t) + ": no action");
            // move can return x->c without testing it and relies on this check.
            if (a->isPairedActionType() && !a->c)
                throw ActivityRound::ConversionError("tick " + std::to_string(t) + ": " + enumName(a->aT) +
                                                     " of " + std::to_string(a->i) + " without counterpart");
        }
    }
    for (size_t t = 0; t < w.claimedbyticks.size(); ++t) {
        std::unordered_set<Int2D> hexes;
        for (const auto& c : w.claimedbyticks[t]) {
            if (!hexes.insert(c.hex).second)
                throw ActivityRound::ConversionError("tick " + std::to_string(t) + ": hex " + c.hex.toText() +
                                                     " claimed twice");
        }
    }
}

// Folds a group into one action, cur, and puts copies of the counterparts whose v is false before
// it. An action with s set is preferred as cur; the others only add their values to it. Example: a
// = 3 at distance 2 without s, then one with s, then a = 4 at distance 1 without s. The second
// takes over a = 3 and d = 2, the third raises a to 7 and lowers d to 1.
std::vector<ActionPtr> rangedAttack(const std::vector<ActionPtr>& group) {
    std::vector<ActionPtr> chosen;
    ActionPtr cur = group.front();
    if (cur->c && !cur->c->v) chosen.push_back(cur->c->deepCopy());
    // Without s, d is computed here, as the starting value for the minimum taken below.
    if (!cur->s && cur->c) cur->d = distance(*cur);
    for (size_t n = 1; n < group.size(); ++n) {
        const ActionPtr& x = group[n];
        // The first action with s takes over what was gathered so far and becomes cur; the
        // replaced action is not returned.
        if (!cur->s && x->s) {
            x->k = cur->k;
            x->a = cur->a;
            x->d = cur->d;
            cur = x;
        } else if (x->s && cur->s) {
            report("KANN NICHT SEIN: ZWEI MAL ATTACKER RANGED ATTACK ACTION BEKOMMEN!!!");
        } else {
            // One k set in the group is enough to set it on the result.
            cur->k = cur->k || x->k;
            cur->a += x->a;
            if (x->c) cur->d = std::min(cur->d, distance(*x));
        }
        if (x->c && !x->c->v) chosen.push_back(x->c->deepCopy());
    }
    chosen.push_back(cur);
    return chosen;
}

// Only the first action of the group counts; further ones are reported and dropped. The result is
// empty, the action alone, or the action together with a copy of its counterpart.
std::vector<ActionPtr> meleeAttack(const std::vector<ActionPtr>& group, std::optional<Int2D> chunk) {
    if (group.size() > 1) report("KANN NICHT SEIN 2 ACTIONS " + std::to_string(group.size()));
    const ActionPtr& x = group.front();
    const ActionPtr& c = x->c;
    if (!c) return {x};
    // This case comes before the chunk rules, so a counterpart without v is added wherever it
    // stands. Its copy goes first.
    if (!c->v) return {c->deepCopy(), x};
    // Without a chunk nothing counts as outside, so both edge rules below are skipped and x is
    // returned alone. With chunk (0, 0), a counterpart at (10, 4) is outside.
    const bool counterpartOutside = chunk && !isInChunk(*chunk, c->p);
    if (x->s) {
        // The defender outside this chunk dies: the chunk that holds it shows the fight.
        if (counterpartOutside && c->k && !x->k) return {};
        return {x};
    }
    // The attacker outside this chunk survives while this entity dies: show it here.
    if (counterpartOutside && x->k && !c->k) return {x, c->deepCopy()};
    return {x};
}

// Handles the paired types that are neither ranged nor melee attacks, and keeps at most one
// action. A returned counterpart is the object itself, not a copy, and is filed under its own
// entity id.
std::vector<ActionPtr> move(const std::vector<ActionPtr>& group) {
    if (group.size() == 2) {
        // Of two actions only the first is looked at: it is kept if it has s, otherwise its
        // counterpart stands in for both.
        const ActionPtr& first = group.front();
        return {first->s ? first : first->c};
    }
    if (group.size() == 1) {
        const ActionPtr& x = group.front();
        if (x->s) {
            // With s set, the action is dropped when its counterpart has v and not k; in the other
            // cases it is kept.
            if (x->c && x->c->v && !x->c->k) return {};
            return {x};
        }
        // Without s, k decides: the action is dropped if k is set, otherwise the counterpart
        // replaces it.
        if (x->k) return {};
        return {x->c};
    }
    report("KANN NICHT SEIN; ACTIONS " + std::to_string(group.size()));
    return {};
}

// A pair linked both ways owns itself; the actions the conversion did not keep still are.
struct BreakLeftoverLinks {
    std::vector<std::vector<ActionPtr>>& ticks;
    // Runs on return and on a throw alike. The ticks still hold each a, so clearing the pointer
    // back to it cannot destroy it during the loop. Pairs already cut by the conversion fail the
    // test and are left alone.
    ~BreakLeftoverLinks() {
        for (auto& tick : ticks)
            for (auto& a : tick)
                if (a && a->c && a->c->c == a) a->c->c.reset();
    }
};

// The entity, action and integer readers are given plain json, while the replay form is parsed as
// ordered_json.
json toPlain(const ojson& j) {
    return json(j);
}

const ojson& requireObject(const ojson& j, const jsonread::Path& p) {
    if (!j.is_object()) jsonread::fail(p, std::string("expected an object, found ") + j.type_name());
    return j;
}

// A list of ticks; absent or null is no tick.
const ojson* tickList(const ojson& obj, const char* key, const jsonread::Path& p) {
    // The returned pointer refers into obj, so obj must outlive its use.
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    if (!it->is_array()) jsonread::fail(jsonread::Path{&p, key, 0}, "expected an array");
    return &*it;
}

const json* tickList(const json& obj, const char* key, const jsonread::Path& p) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &jsonread::requireArray(*it, jsonread::Path{&p, key, 0});
}

}  // namespace

// Chunk (2, 1) holds x 20 to 29 and y 10 to 19: hex (29, 10) gives dx 9 and is inside, (30, 10)
// gives dx 10 and is not. Comparing offsets instead of dividing also works below zero: hex (-1, 5)
// has dx 9 in chunk (-1, 0).
bool isInChunk(Int2D chunk, Int2D hex) {
    const int32_t dx = hex.x - 10 * chunk.x, dy = hex.y - 10 * chunk.y;
    return dx >= 0 && dx <= 9 && dy >= 0 && dy <= 9;
}

// ---- conversion

std::vector<ActionPtr> ActivityRound::ActivityRoundWedge::preprocessActions(
    const std::vector<ActionPtr>& group, std::optional<Int2D> chunk) {
    // Must come first, as front() on an empty vector is undefined.
    if (group.empty()) return {};
    const EntityAction& first = *group.front();
    // An unpaired action needs no merging; if there are several, the first is kept and the rest
    // are reported.
    if (!first.isPairedActionType()) {
        if (group.size() > 1) report("GOT SINGLE ACTIONS MULTIPLE TIMES!!!");
        return {group.front()};
    }
    // The type of the first action decides for the whole group.
    switch (first.aT) {
        case ActionType::RANGEATTACK:
            return rangedAttack(group);
        case ActionType::MELEEATTACK:
            return meleeAttack(group, chunk);
        default:
            return move(group);
    }
}

ActivityRound ActivityRound::ActivityRoundWedge::toActivityRound(std::optional<Int2D> chunk) {
    // Has to precede every change below, including the flags set on units and the links between
    // actions.
    checkTicks(*this);
    // Declared before any link is made, so that its destructor also covers an exception thrown
    // halfway.
    BreakLeftoverLinks leftovers{actionticks};
    ActivityRound out;

    out.entityticks.reserve(entityticks.size());
    for (const auto& tick : entityticks) {
        // Counting takes a pass of its own, because a unit's flag depends on units that come later
        // in the tick. Two units on a hex both get true; a lone unit gets false, which clears an
        // older value.
        std::unordered_map<Int2D, int32_t> unitsOnHex;
        for (const auto& e : tick)
            if (dynamic_cast<const IUnit*>(e.get())) ++unitsOnHex[e->p];
        EntityTick& map = out.entityticks.emplace_back(tick.size());
        for (const auto& e : tick) {
            // Ids are unique within the tick, so a second unit on the hex has another id.
            if (auto* unit = dynamic_cast<IUnit*>(e.get()))
                unit->setOtherUnitOnSameField(unitsOnHex[e->p] > 1);
            map.insert(e->i, e);
        }
    }

    out.actionticks.reserve(actionticks.size());
    for (const auto& tick : actionticks) {
        // The link back lets a counterpart that is chosen in place of its action still reach that
        // action. All links of the tick are set before any group is processed.
        for (const auto& a : tick)
            if (a->c) a->c->c = a;
        std::vector<std::vector<ActionPtr>> groups;
        std::unordered_map<int64_t, size_t> groupOf;
        for (const auto& a : tick) {
            // emplace leaves an existing entry alone and returns it, so each id keeps the index of
            // its first group. Ids 7, 3, 7 give the groups {7, 7} and {3}, in order of first
            // appearance.
            auto [it, isNew] = groupOf.emplace(a->i, groups.size());
            if (isNew) groups.emplace_back();
            groups[it->second].push_back(a);
        }
        ActionTick& map = out.actionticks.emplace_back(groups.size());
        // The order of the groups matters: a counterpart chosen by an earlier group takes the slot
        // of its own entity, and what that entity's group chooses later is then not inserted.
        for (const auto& group : groups) {
            for (const auto& chosen : preprocessActions(group, chunk)) {
                if (!chosen) continue;
                // Cuts the cycle from the far side, so the chosen action keeps its counterpart but
                // is not owned by it. If the chosen one is itself the counterpart, this clears the
                // original action's pointer.
                if (chosen->c) chosen->c->c.reset();
                map.insert(chosen->i, chosen);  // the first action of an id keeps the slot
            }
        }
    }

    out.claimedbyticks.reserve(claimedbyticks.size());
    for (const auto& tick : claimedbyticks) {
        ClaimTick& map = out.claimedbyticks.emplace_back(tick.size());
        // checkTicks has ruled out repeated hexes, so no claim is lost here.
        for (const auto& c : tick) map.insert(c.hex, c.owner);
    }
    return out;
}

std::optional<size_t> ActivityRound::ActivityRoundWedge::tickCount() const {
    // Lists of 5, 5 and 4 ticks give none, since an index would not be valid in all three.
    if (entityticks.size() != actionticks.size() || entityticks.size() != claimedbyticks.size())
        return std::nullopt;
    return entityticks.size();
}

std::optional<size_t> ActivityRound::tickCount() const {
    if (entityticks.size() != actionticks.size() || entityticks.size() != claimedbyticks.size())
        return std::nullopt;
    return entityticks.size();
}

// ---- wire form

json ActivityRound::ActivityRoundWedge::toJson() const {
    const auto& settings = Entity::ENTITY_SERIALIZATION_NAME_BINDER;
    json entities = json::array(), actions = json::array(), claims = json::array();
    for (const auto& tick : entityticks) {
        json& list = entities.emplace_back(json::array());
        // Entities are dereferenced here, so the lists must hold no null.
        for (const auto& e : tick) list.push_back(settings.write(*e));
    }
    for (const auto& tick : actionticks) {
        json& list = actions.emplace_back(json::array());
        for (const auto& a : tick) list.push_back(a->toJson());
    }
    for (const auto& tick : claimedbyticks) {
        json& list = claims.emplace_back(json::array());
        // nlohmann turns a braced list of pairs that each start with a string into an object, so
        // each claim becomes one object with two keys.
        for (const auto& c : tick) list.push_back({{"Item1", c.hex.toText()}, {"Item2", c.owner}});
    }
    return {{ENTITY_TICKS, std::move(entities)},
            {ACTION_TICKS, std::move(actions)},
            {CLAIM_TICKS, std::move(claims)}};
}

ActivityRound::ActivityRoundWedge ActivityRound::ActivityRoundWedge::fromJson(const json& j,
                                                                              const jsonread::Path& p) {
    const auto& settings = Entity::ENTITY_SERIALIZATION_NAME_BINDER;
    const json& obj = jsonread::requireObject(j, p);
    ActivityRoundWedge w;
    if (const json* ticks = tickList(obj, ENTITY_TICKS, p)) {
        // Paths point to their parent, so at and tp have to live for as long as the reads below
        // use them.
        jsonread::Path at{&p, ENTITY_TICKS, 0};
        size_t t = 0;
        for (const auto& tick : *ticks) {
            jsonread::Path tp{&at, nullptr, t++};
            auto& list = w.entityticks.emplace_back();
            // The list for the tick was already added, so a null tick counts as an empty one and
            // later ticks keep their index.
            if (tick.is_null()) continue;
            size_t n = 0;
            for (const auto& e : jsonread::requireArray(tick, tp))
                list.push_back(settings.read(e, {&tp, nullptr, n++}));
        }
    }
    if (const json* ticks = tickList(obj, ACTION_TICKS, p)) {
        jsonread::Path at{&p, ACTION_TICKS, 0};
        size_t t = 0;
        for (const auto& tick : *ticks) {
            jsonread::Path tp{&at, nullptr, t++};
            // Added before the null test for the same reason as with the entities.
            auto& list = w.actionticks.emplace_back();
            if (tick.is_null()) continue;
            size_t n = 0;
            for (const auto& a : jsonread::requireArray(tick, tp))
                list.push_back(EntityAction::fromJson(a, {&tp, nullptr, n++}));
        }
    }
    if (const json* ticks = tickList(obj, CLAIM_TICKS, p)) {
        jsonread::Path at{&p, CLAIM_TICKS, 0};
        size_t t = 0;
        for (const auto& tick : *ticks) {
            jsonread::Path tp{&at, nullptr, t++};
            auto& list = w.claimedbyticks.emplace_back();
            if (tick.is_null()) continue;
            size_t n = 0;
            for (const auto& pair : jsonread::requireArray(tick, tp)) {
                jsonread::Path cp{&tp, nullptr, n++};
                const json& o = jsonread::requireObject(pair, cp);
                Claim c;
                c.hex = modeljson::readHex(jsonread::member(o, "Item1", cp), {&cp, "Item1", 0});
                // The owner is mandatory: the default of 0 in Claim is no fallback for a missing
                // Item2.
                jsonread::required(o, "Item2", c.owner, cp);
                list.push_back(c);
            }
        }
    }
    return w;
}

// ---- replay form

ojson ActivityRound::toJson() const {
    const auto& settings = Entity::ENTITY_SERIALIZATION_NAME_BINDER;
    ojson entities = ojson::array(), actions = ojson::array(), claims = ojson::array();
    for (const auto& tick : entityticks) {
        ojson& map = entities.emplace_back(ojson::object());
        // ordered_json keeps insertion order, so the entries are written in the order the map
        // yields them.
        for (const auto& [id, e] : tick) map[JsonKey<int64_t>::toKey(id)] = ojson(settings.write(*e));
    }
    for (const auto& tick : actionticks) {
        ojson& map = actions.emplace_back(ojson::object());
        for (const auto& [id, a] : tick) map[JsonKey<int64_t>::toKey(id)] = ojson(a->toJson());
    }
    for (const auto& tick : claimedbyticks) {
        ojson& map = claims.emplace_back(ojson::object());
        for (const auto& [hex, owner] : tick) map[hex.toText()] = owner;
    }
    ojson out = ojson::object();
    out[ENTITY_TICKS] = std::move(entities);
    out[ACTION_TICKS] = std::move(actions);
    out[CLAIM_TICKS] = std::move(claims);
    return out;
}

ActivityRound ActivityRound::fromJson(const ojson& j, const jsonread::Path& p) {
    const auto& settings = Entity::ENTITY_SERIALIZATION_NAME_BINDER;
    const ojson& obj = requireObject(j, p);
    ActivityRound r;
    // The whole key must convert to an id; otherwise the read fails at the path of the tick.
    auto keyOf = [](const std::string& key, const jsonread::Path& at) {
        auto id = JsonKey<int64_t>::fromKey(key);
        if (!id) jsonread::fail(at, "key \"" + key + "\" is not an id");
        return *id;
    };
    if (const ojson* ticks = tickList(obj, ENTITY_TICKS, p)) {
        jsonread::Path at{&p, ENTITY_TICKS, 0};
        size_t t = 0;
        for (const auto& tick : *ticks) {
            jsonread::Path tp{&at, nullptr, t++};
            // The size is only a capacity hint and is taken before the type check, hence the 0 for
            // a non-object. requireObject then rejects it, so unlike in the wedge form a null tick
            // is an error here.
            EntityTick& map = r.entityticks.emplace_back(tick.is_object() ? tick.size() : 0);
            for (const auto& [key, value] : requireObject(tick, tp).items()) {
                const int64_t id = keyOf(key, tp);
                auto e = settings.read(toPlain(value), {&tp, key.c_str(), 0});
                // The id is stored twice, as key and inside the entity. Both must agree, or a
                // lookup by id would return a different entity.
                if (e->i != id) throw ConversionError("entity " + std::to_string(e->i) + " under key " + key);
                if (!map.insert(id, std::move(e))) jsonread::fail(tp, "key " + key + " twice");
            }
        }
    }
    if (const ojson* ticks = tickList(obj, ACTION_TICKS, p)) {
        jsonread::Path at{&p, ACTION_TICKS, 0};
        size_t t = 0;
        for (const auto& tick : *ticks) {
            jsonread::Path tp{&at, nullptr, t++};
            ActionTick& map = r.actionticks.emplace_back(tick.is_object() ? tick.size() : 0);
            for (const auto& [key, value] : requireObject(tick, tp).items()) {
                const int64_t id = keyOf(key, tp);
                auto a = EntityAction::fromJson(toPlain(value), {&tp, key.c_str(), 0});
                if (a->i != id)
                    throw ConversionError("action of " + std::to_string(a->i) + " under key " + key);
                // insert refuses an id that is already present, which is treated as a failed read
                // instead of silently dropping the action.
                if (!map.insert(id, std::move(a))) jsonread::fail(tp, "key " + key + " twice");
            }
        }
    }
    if (const ojson* ticks = tickList(obj, CLAIM_TICKS, p)) {
        jsonread::Path at{&p, CLAIM_TICKS, 0};
        size_t t = 0;
        for (const auto& tick : *ticks) {
            jsonread::Path tp{&at, nullptr, t++};
            ClaimTick& map = r.claimedbyticks.emplace_back(tick.is_object() ? tick.size() : 0);
            for (const auto& [key, value] : requireObject(tick, tp).items()) {
                jsonread::Path kp{&tp, key.c_str(), 0};
                // The hex is the key itself, so its text is wrapped in a json string for the
                // reader that the wedge form also uses.
                const Int2D hex = modeljson::readHex(json(key), kp);
                const auto owner = jsonread::readInteger<int64_t>(toPlain(value), kp);
                if (!map.insert(hex, owner)) jsonread::fail(tp, "key " + key + " twice");
            }
        }
    }
    return r;
}
