#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/Int2D.h"
#include "core/geometry/MyHashMap.h"
#include "world/model/Entity.h"
#include "world/model/EntityAction.h"

namespace jsonread {
struct Path;
}

// What happened in one map chunk (10 x 10 hexes) during one round, tick by tick, in the form the
// replay reads: per tick the entities by id, at most one action per acting entity id, and the owner of
// each claimed hex. Every list has one entry per tick, tick 0 first. The chunk activity cache holds one
// per round index and writes it to the chunk's file; once stored there it is never changed again, so
// the main thread reads it without a lock. The record owns its entities and actions; no action of it
// refers back to itself through its counterpart.
class ActivityRound {
public:
    using EntityTick = MyHashMap<int64_t, std::shared_ptr<Entity>>;
    using ActionTick = MyHashMap<int64_t, std::shared_ptr<EntityAction>>;
    using ClaimTick = MyHashMap<Int2D, int64_t>;

    // A record that breaks the rules of a tick (an entity id twice, a hex claimed twice, a paired
    // action without its counterpart, tick lists of different lengths).
    class ConversionError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The same round as the world server sends it: plain lists per tick.
    class ActivityRoundWedge {
    public:
        struct Claim {
            Int2D hex;
            int64_t owner = 0;  // player id
        };

        // Turns the lists into the replay form and decides the single action per entity and tick that
        // the replay plays. `chunk` is the coordinate of the chunk the round belongs to, none for the
        // campaign; only its own 10 x 10 hexes matter (for melee fights across its edge). Changes this
        // wedge's actions in place and hands them to the result, so the wedge is not used afterwards.
        // Merge anomalies are reported and the conversion goes on; a broken tick throws ConversionError
        // and leaves no partial record. Any thread: touches nothing shared but the error report.
        ActivityRound toActivityRound(std::optional<Int2D> chunk);

        // The chosen actions of one entity's group of actions in a tick, in the order they go into the
        // tick (a chosen copy of a counterpart belongs to another entity).
        static std::vector<std::shared_ptr<EntityAction>> preprocessActions(
            const std::vector<std::shared_ptr<EntityAction>>& group, std::optional<Int2D> chunk);

        // The number of ticks when the three lists agree, else none.
        std::optional<size_t> tickCount() const;

        // {"entityticks": [[entity, ...], ...], "actionticks": [[action, ...], ...],
        //  "claimedbyticks": [[{"Item1": "x-y", "Item2": owner}, ...], ...]}; entities with their type
        // tags. The reader throws jsonread::ReadError or the binder's UnknownTypeError.
        nlohmann::json toJson() const;
        static ActivityRoundWedge fromJson(const nlohmann::json& j, const jsonread::Path& p);

        std::vector<std::vector<std::shared_ptr<Entity>>> entityticks;
        std::vector<std::vector<std::shared_ptr<EntityAction>>> actionticks;
        std::vector<std::vector<Claim>> claimedbyticks;
    };

    // The number of ticks when the three lists agree, else none.
    std::optional<size_t> tickCount() const;

    // The same keys as the wire form; each tick entry is an object keyed by entity id in decimal
    // (entities, actions) or by hex as "x-y" (owner ids), in the map's order. A counterpart is nested
    // under "c" without a "c" of its own. The reader throws jsonread::ReadError, the binder's
    // UnknownTypeError, or ConversionError for an entry whose key is not the id of its entity or action.
    nlohmann::ordered_json toJson() const;
    static ActivityRound fromJson(const nlohmann::ordered_json& j, const jsonread::Path& p);

    std::vector<EntityTick> entityticks;
    std::vector<ActionTick> actionticks;
    std::vector<ClaimTick> claimedbyticks;
};

// Whether the hex is one of the chunk's own 10 x 10 hexes.
bool isInChunk(Int2D chunk, Int2D hex);
