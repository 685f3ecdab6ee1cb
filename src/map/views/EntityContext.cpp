#include "map/views/EntityContext.h"

#include <algorithm>
#include <array>

#include "core/app/G.h"
#include "core/app/PrefabStorage.h"
#include "core/geometry/Utils.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "map/views/UnitInputController.h"
#include "world/model/HexTile.h"
#include "world/model/IUnit.h"
#include "world/model/MilitaryPlayerEntity.h"
#include "world/model/PlayerEntity.h"
#include "world/model/UnitCommand.h"

using engine::GameObject;
using engine::Vector3;

namespace {

// The disc of the search as a square of axial offsets from the start, with a margin of one step
// round it so that a step from any cell of the disc lands in the square; only the 91 cells within
// PATH_RADIUS steps are ever searched.
constexpr int32_t PAD = EntityContext::PATH_RADIUS + 1;
constexpr int32_t SIDE = 2 * PAD + 1;
constexpr int32_t CELLS = SIDE * SIDE;

constexpr int32_t cellOf(Int2D offset) {
    return (offset.y + PAD) * SIDE + offset.x + PAD;
}
constexpr Int2D offsetOf(int32_t cell) {
    return {cell % SIDE - PAD, cell / SIDE - PAD};
}

// The ring walk of radius 1 visits the neighbours in this order of adjacentOffsetsAxial.
constexpr std::array<size_t, 6> NEIGHBOUR_ORDER = {5, 0, 1, 2, 3, 4};

// The change of cell index of each step, in NEIGHBOUR_ORDER.
constexpr std::array<int32_t, 6> CELL_STEP = [] {
    std::array<int32_t, 6> out{};
    for (size_t k = 0; k < 6; ++k) {
        const Int2D step = Utils::adjacentOffsetsAxial[NEIGHBOUR_ORDER[k]];
        out[k] = step.y * SIDE + step.x;
    }
    return out;
}();

// Whether a cell lies within PATH_RADIUS steps of the start. Within that many steps is within that
// many tile widths: the disc's corners lie at exactly that distance (single precision puts two of
// them a rounding error beyond it), and every hex one step further out lies beyond it.
constexpr std::array<bool, CELLS> IN_DISC = [] {
    std::array<bool, CELLS> out{};
    for (int32_t c = 0; c < CELLS; ++c) {
        const Int2D o = offsetOf(c);
        const int32_t q = o.x < 0 ? -o.x : o.x, r = o.y < 0 ? -o.y : o.y,
                      s = o.x + o.y < 0 ? -(o.x + o.y) : o.x + o.y;
        out[static_cast<size_t>(c)] = (q + r + s) / 2 <= EntityContext::PATH_RADIUS;
    }
    return out;
}();

// The open queue: (score, cell) by descending score, so that the entry taken next is the last one.
// An entry goes behind the entries of equal score, so of equal scores the newest leaves first.
class OpenQueue {
public:
    bool empty() const { return count == 0; }
    void push(float score, int32_t cell) {
        auto* at = std::upper_bound(entries.begin(), entries.begin() + count, score,
                                    [](float s, const Entry& e) { return s > e.score; });
        std::move_backward(at, entries.begin() + count, entries.begin() + count + 1);
        *at = {score, cell};
        ++count;
    }
    int32_t pop() { return entries[--count].cell; }

private:
    struct Entry {
        float score;
        int32_t cell;
    };
    std::array<Entry, CELLS> entries{};  // each cell is queued at most once
    size_t count = 0;
};

}  // namespace

// ---- hints

void EntityContext::clearAllSuggestions() {
    suggestedSelectionAndPath.reset();
    suggestedSelectionAndRangedAttack.reset();
    clearMarkers();
}

void EntityContext::clearMarkers() {
    if (selectSuggestion) {
        if (GameObject* marker = selectSuggestion->marker.get()) engine().destroy(marker);
        selectSuggestion.reset();
    }
    for (const auto& arrow : pathSuggestion)
        if (GameObject* live = arrow.get()) engine().destroy(live);
    pathSuggestion.clear();
}

void EntityContext::suggestSelectionAndPath(IUnit& unit, Int2D target, bool rollback, bool avoidEnemies) {
    clearAllSuggestions();
    suggestedSelectionAndPath = PathHint{&unit, target, rollback, avoidEnemies};
}

void EntityContext::suggestSelectionAndRangedAttack(IUnit& unit, MilitaryPlayerEntity& target,
                                                    bool rollback) {
    clearAllSuggestions();
    suggestedSelectionAndRangedAttack = RangedHint{&unit, &target, rollback};
}

GameObject* EntityContext::placeCopy(const std::string& templateName) const {
    return engine().instantiate(templateName, inputSuggestionParent);
}

void EntityContext::showSelectSuggestion(const PlayerEntity& e) {
    clearMarkers();
    if (!G::S || !G::S->prefabStorage) return;
    const PrefabStorage& prefabs = *G::S->prefabStorage;
    GameObject* marker = placeCopy(e.isMine() ? prefabs.entitySelectSuggestionMinePrefab
                                              : prefabs.entitySelectSuggestionEnemyPrefab);
    if (!marker) return;
    marker->transform().localPosition = Utils::coordToVec(e.p, 0.0f) + Vector3{0.0f, 12.0f, -1.0f};
    marker->transform().localRotation = engine::Quaternion::identity;
    selectSuggestion = SelectSuggestion{marker, e.i};
}

void EntityContext::showPath(const IUnit& unit, Int2D target, bool avoidEnemies) {
    clearMarkers();
    if (!G::S || !G::S->prefabStorage) return;
    const std::vector<Int2D> path = findPath(unit, target, nullptr, avoidEnemies);
    for (size_t k = 1; k < path.size(); ++k) {
        const Int2D from = path[k - 1], to = path[k];
        const Int2D step = Utils::oddr_to_axial(to) - Utils::oddr_to_axial(from);
        const auto direction =
            std::find(Utils::adjacentOffsetsAxial.begin(), Utils::adjacentOffsetsAxial.end(), step);
        GameObject* arrow = placeCopy(G::S->prefabStorage->pathSuggestionPartPrefab);
        if (!arrow) return;
        arrow->transform().localPosition =
            Utils::coordToVec(from, 0.4f) * 0.8f + Utils::coordToVec(to, 0.4f) * 0.2f;
        const auto index = static_cast<int32_t>(direction - Utils::adjacentOffsetsAxial.begin());
        arrow->transform().localRotation =
            engine::Quaternion::euler({0.0f, Utils::rotIndexToEulerY(index), 0.0f});
        pathSuggestion.push_back(arrow);
    }
}

// ---- search

std::vector<Int2D> EntityContext::findPath(const IUnit& unit, Int2D target,
                                           const std::function<bool(Int2D)>& targetFunction,
                                           bool avoidEnemies) const {
    const Int2D start = unit.e().p;
    const Int2D startAxial = Utils::oddr_to_axial(start);
    // With a goal test there is no target to aim at: the search then orders by cost alone.
    // distanceInTilewidthFractions to the target, with the target's centre computed once.
    const Vector3 targetCentre = Utils::coordToVec(target);
    auto estimate = [&](Int2D hex) {
        return targetFunction ? 100000.0f : Vector3::distance(Utils::coordToVec(hex), targetCentre) / 24.0f;
    };
    struct Node {
        float cost = 0.0f;    // from the start
        int32_t from = -1;    // cell of the predecessor; -1 for the start
        int8_t step = -1;     // the step (in NEIGHBOUR_ORDER) from the predecessor; -1 for the start
        bool known = false;   // cost is set
        bool queued = false;  // ever queued
        // What the input controller said of the hex, asked once per search: its answers do not
        // change while the search runs.
        int8_t walkable = -1;  // -1 not asked yet
        float entryCost = 0.0f;
    };
    std::array<Node, CELLS> nodes{};
    auto hexOf = [&](int32_t cell) { return Utils::axial_to_oddr(startAxial + offsetOf(cell)); };
    auto walkable = [&](int32_t cell) {
        Node& n = nodes[static_cast<size_t>(cell)];
        if (n.walkable < 0) {
            const Int2D hex = hexOf(cell);
            const HexTile tile = inputController->getTileOrDefault(hex);
            n.walkable = inputController->tileSafelyWalkable(hex, tile, unit, avoidEnemies) ? 1 : 0;
            n.entryCost = static_cast<float>(tile.getMovementCost());
        }
        return n.walkable != 0;
    };
    // A target other than the start is only ever reached by a step into it: when it lies outside the
    // disc or cannot be entered, the search would run through the whole disc and find nothing.
    if (!targetFunction && target != start) {
        // Axial offset from the start, in 64 bits: any target may be asked for.
        const int64_t dy = int64_t(target.y) - startAxial.y;
        const int64_t dx = int64_t(target.x) - (int64_t(target.y) >> 1) - startAxial.x;
        if (dx < -PAD || dx > PAD || dy < -PAD || dy > PAD) return {};
        const int32_t targetCell = cellOf({static_cast<int32_t>(dx), static_cast<int32_t>(dy)});
        if (!IN_DISC[static_cast<size_t>(targetCell)] || !walkable(targetCell)) return {};
    }
    OpenQueue open;
    const int32_t startCell = cellOf({0, 0});
    nodes[startCell].known = nodes[startCell].queued = true;
    open.push(0.0f, startCell);

    while (!open.empty()) {
        const int32_t cell = open.pop();
        if (targetFunction ? targetFunction(hexOf(cell)) : hexOf(cell) == target) {
            std::vector<Int2D> path;
            for (int32_t c = cell; c != -1; c = nodes[c].from) path.push_back(hexOf(c));
            std::reverse(path.begin(), path.end());
            return path;
        }
        const float cost = nodes[cell].cost;
        const int8_t lastStep = nodes[cell].step;
        for (int8_t k = 0; k < 6; ++k) {
            const int32_t nextCell = cell + CELL_STEP[k];
            if (!IN_DISC[nextCell]) continue;
            if (!walkable(nextCell)) continue;
            Node& n = nodes[nextCell];
            // Keeping the direction of the step before costs a little less, so straight lines win.
            const float tentative = cost + (k == lastStep ? n.entryCost - 0.0001f : n.entryCost);
            if (n.known && !(tentative < n.cost)) continue;
            n.from = cell;
            n.step = k;
            n.cost = tentative;
            n.known = true;
            // A hex queued before keeps its entry and score; one already taken is not queued again.
            if (n.queued) continue;
            n.queued = true;
            open.push(tentative + estimate(hexOf(nextCell)), nextCell);
        }
    }
    return {};
}

std::vector<Int2D> EntityContext::getNeighbourRingsInMap(Int2D center, int32_t rings) const {
    std::vector<Int2D> out{center};
    const auto area = inputController ? inputController->getMapArea() : std::nullopt;
    if (!area || rings <= 0) return out;
    // Every hex of the map lies within one step more than the farthest corner of its box (the box's
    // side columns zigzag by half a hex), and no nearer than its row gap: the rings outside that span
    // hold nothing of the map.
    int32_t reach = 0;
    for (Int2D corner :
         {area->min, area->max, Int2D{area->min.x, area->max.y}, Int2D{area->max.x, area->min.y}})
        reach = std::max(reach, Utils::oddr_distance(center, corner));
    const int32_t last = std::min<int64_t>(rings, int64_t(reach) + 1);
    const int64_t rowGap =
        std::max<int64_t>({0, int64_t(area->min.y) - center.y, int64_t(center.y) - area->max.y});
    const int32_t first = static_cast<int32_t>(std::max<int64_t>(1, rowGap));
    const Int2D centerAxial = Utils::oddr_to_axial(center);
    for (int32_t r = first; r <= last; ++r) {
        Int2D pos = centerAxial + Utils::adjacentOffsetsAxial[4] * r;
        for (const Int2D offset : Utils::adjacentOffsetsAxial) {
            for (int32_t k = 0; k < r; ++k) {
                pos += offset;
                const Int2D hex = Utils::axial_to_oddr(pos);
                if (inputController->isInMap(hex)) out.push_back(hex);
            }
        }
    }
    return out;
}

// ---- engine calls

void EntityContext::awake() {
    pathSuggestion.clear();
}

void EntityContext::onEnable() {
    suggestedSelectionAndPath.reset();
    suggestedSelectionAndRangedAttack.reset();
    clearMarkers();
}

void EntityContext::update(float /*dt*/) {
    if (!inputController) return;
    if (suggestedSelectionAndPath) {
        upkeepPathHint();
    } else if (suggestedSelectionAndRangedAttack) {
        upkeepRangedHint();
    }
}

bool EntityContext::gone(const PlayerEntity& e) const {
    return inputController->getById(e.p, e.i) == nullptr;
}

void EntityContext::upkeepPathHint() {
    const PathHint hint = *suggestedSelectionAndPath;
    const PlayerEntity& unit = hint.unit->e();
    const UnitCommand* order = gone(unit) ? nullptr : inputController->getCommandForUnit(*hint.unit);
    if (gone(unit) || (order && order->commandType == UnitCommand::CommandType::MOVE &&
                       !order->moveTo.empty() && order->moveTo.back() == hint.target)) {
        clearAllSuggestions();
        return;
    }
    if (inputController->getSelectedEntity() == &unit) {
        if (pathSuggestion.empty()) showPath(*hint.unit, hint.target, hint.avoidEnemies);
        return;
    }
    if (!pathSuggestion.empty()) {
        if (!hint.rollback) {
            clearAllSuggestions();
            return;
        }
        clearMarkers();  // the hint starts over from its first stage
    }
    if (!selectSuggestion) showSelectSuggestion(unit);
}

void EntityContext::upkeepRangedHint() {
    const RangedHint hint = *suggestedSelectionAndRangedAttack;
    const PlayerEntity& unit = hint.unit->e();
    const MilitaryPlayerEntity& target = *hint.target;
    if (gone(unit) || gone(target)) {
        clearAllSuggestions();
        return;
    }
    const UnitCommand* order = inputController->getCommandForUnit(*hint.unit);
    if (order && order->commandType == UnitCommand::CommandType::RANGEATTACK &&
        order->destination == target.p) {
        clearAllSuggestions();
        return;
    }
    const bool overTarget = selectSuggestion && selectSuggestion->entityId == target.i;
    if (inputController->getSelectedEntity() == &unit) {
        if (!overTarget) showSelectSuggestion(target);
        return;
    }
    if (overTarget) {
        if (!hint.rollback) {
            clearAllSuggestions();
            return;
        }
        clearMarkers();
    }
    if (!selectSuggestion) showSelectSuggestion(unit);
}
