#include "map/views/EntityContext.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "account/G.h"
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

// Steps from the start to the cell at that offset.
constexpr int32_t ringOf(Int2D o) {
    const int32_t q = o.x < 0 ? -o.x : o.x, r = o.y < 0 ? -o.y : o.y,
                  s = o.x + o.y < 0 ? -(o.x + o.y) : o.x + o.y;
    return (q + r + s) / 2;
}

// Whether a cell lies within PATH_RADIUS steps of the start. Within that many steps is within that
// many tile widths: the disc's corners lie at exactly that distance (single precision puts two of
// them a rounding error beyond it), and every hex one step further out lies beyond it.
constexpr std::array<bool, CELLS> IN_DISC = [] {
    std::array<bool, CELLS> out{};
    for (int32_t c = 0; c < CELLS; ++c)
        out[static_cast<size_t>(c)] = ringOf(offsetOf(c)) <= EntityContext::PATH_RADIUS;
    return out;
}();

// The cells of the disc ring by ring from the start outwards; ring r holds the cells
// CELLS_BY_RING[RING_BEGIN[r]] up to, not including, CELLS_BY_RING[RING_BEGIN[r + 1]].
constexpr int32_t DISC_CELLS = 1 + 3 * EntityContext::PATH_RADIUS * (EntityContext::PATH_RADIUS + 1);
constexpr std::array<int32_t, EntityContext::PATH_RADIUS + 2> RING_BEGIN = [] {
    std::array<int32_t, EntityContext::PATH_RADIUS + 2> out{};
    for (int32_t r = 0; r <= EntityContext::PATH_RADIUS; ++r)
        out[static_cast<size_t>(r) + 1] = 1 + 3 * r * (r + 1);
    return out;
}();
constexpr std::array<uint8_t, DISC_CELLS> CELLS_BY_RING = [] {
    std::array<uint8_t, DISC_CELLS> out{};
    size_t next = 0;
    for (int32_t r = 0; r <= EntityContext::PATH_RADIUS; ++r)
        for (int32_t c = 0; c < CELLS; ++c)
            if (ringOf(offsetOf(c)) == r) out[next++] = static_cast<uint8_t>(c);
    return out;
}();
// Every cell's ring.
constexpr std::array<int8_t, CELLS> RING = [] {
    std::array<int8_t, CELLS> out{};
    for (int32_t c = 0; c < CELLS; ++c)
        out[static_cast<size_t>(c)] = static_cast<int8_t>(ringOf(offsetOf(c)));
    return out;
}();

// Every cell's hex offset from the start, read instead of computed.
constexpr std::array<Int2D, CELLS> OFFSET = [] {
    std::array<Int2D, CELLS> out{};
    for (int32_t c = 0; c < CELLS; ++c) out[static_cast<size_t>(c)] = offsetOf(c);
    return out;
}();

constexpr uint8_t NO_CELL = 0xFF;
static_assert(CELLS <= NO_CELL);

// What a search knows of one cell of the square.
struct SearchCell {
    // From the start: +inf until reached, -inf where no step may end (outside the disc, or the input
    // controller said no), so that one comparison with a new cost skips both.
    float cost;
    float entryCost;  // of a step into the cell
    uint8_t from;     // cell of the predecessor; NO_CELL for the start
    int8_t step;      // index in CELL_STEP of the step from the predecessor; -1 for the start
    bool asked;       // whether the input controller was asked about the cell
    bool queued;      // ever queued
};

constexpr float INF = std::numeric_limits<float>::infinity();

// The cells before a search: those of the disc not asked yet, the rest never entered.
constexpr std::array<SearchCell, CELLS> FRESH_CELLS = [] {
    std::array<SearchCell, CELLS> out{};
    for (size_t c = 0; c < out.size(); ++c)
        out[c] = IN_DISC[c] ? SearchCell{INF, 0.0f, NO_CELL, -1, false, false}
                            : SearchCell{-INF, 0.0f, NO_CELL, -1, true, false};
    return out;
}();

// The open queue: the entry taken next has the lowest score, and of equal scores it is the newest.
// Step costs are whole numbers but for the small bonus, and with a goal test the estimate is one
// constant, so many entries share a score: the queue keeps each score once, in descending order
// with the lowest last, and the cells of a score on a stack.
class OpenQueue {
public:
    bool empty() const { return count == 0; }
    void push(float score, int32_t cell) {
        // New scores mostly lie at or a little above the lowest: look from that end.
        size_t at = count;
        while (at > 0 && scores[at - 1].score < score) --at;
        if (at > 0 && scores[at - 1].score == score) {
            below[static_cast<size_t>(cell)] = scores[at - 1].top;
            scores[at - 1].top = static_cast<int16_t>(cell);
            return;
        }
        std::move_backward(scores.begin() + static_cast<std::ptrdiff_t>(at),
                           scores.begin() + static_cast<std::ptrdiff_t>(count),
                           scores.begin() + static_cast<std::ptrdiff_t>(count) + 1);
        ++count;
        scores[at] = {score, static_cast<int16_t>(cell)};
        below[static_cast<size_t>(cell)] = -1;
    }
    int32_t pop() {
        Score& lowest = scores[count - 1];
        const int32_t cell = lowest.top;
        lowest.top = below[static_cast<size_t>(cell)];
        if (lowest.top < 0) --count;
        return cell;
    }

private:
    struct Score {
        float score;
        int16_t top;  // the newest cell queued with it
    };
    // Each cell is queued at most once, so neither runs out.
    std::array<Score, CELLS> scores;
    std::array<int16_t, CELLS> below;  // by cell: the cell queued before it with the same score, or -1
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
        return Vector3::distance(Utils::coordToVec(hex), targetCentre) / 24.0f;
    };
    auto hexOf = [&](int32_t cell) {
        return Utils::axial_to_oddr(startAxial + OFFSET[static_cast<size_t>(cell)]);
    };
    std::array<SearchCell, CELLS> cells = FRESH_CELLS;
    // What the input controller says of a hex is asked once per search: its answers do not change
    // while the search runs.
    auto ask = [&](SearchCell& c, int32_t cell) {
        const Int2D hex = hexOf(cell);
        const HexTile tile = inputController->getTileOrDefault(hex);
        c.asked = true;
        c.entryCost = static_cast<float>(tile.getMovementCost());
        if (!inputController->tileSafelyWalkable(hex, tile, unit, avoidEnemies)) c.cost = -INF;
    };
    const int32_t startCell = cellOf({0, 0});
    int32_t targetCell = startCell;
    // A target other than the start is only ever reached by a step into it: when it lies outside the
    // disc or cannot be entered, the search would run through the whole disc and find nothing.
    if (!targetFunction && target != start) {
        // Axial offset from the start, in 64 bits: any target may be asked for.
        const int64_t dy = int64_t(target.y) - startAxial.y;
        const int64_t dx = int64_t(target.x) - (int64_t(target.y) >> 1) - startAxial.x;
        if (dx < -PAD || dx > PAD || dy < -PAD || dy > PAD) return {};
        targetCell = cellOf({static_cast<int32_t>(dx), static_cast<int32_t>(dy)});
        SearchCell& t = cells[static_cast<size_t>(targetCell)];
        if (!t.asked) ask(t, targetCell);
        if (t.cost < 0.0f) return {};
    }
    // The start is never entered again (every step costs more than nothing), so it is not asked.
    cells[startCell] = SearchCell{0.0f, 0.0f, NO_CELL, -1, true, true};
    OpenQueue open;
    open.push(0.0f, startCell);
    // Ordered by cost alone, the search grows ring by ring round the start: the answers of a whole
    // ring are asked as soon as a step may reach it. Towards a target they are asked hex by hex.
    auto search = [&](auto withGoalTest) -> std::vector<Int2D> {
        constexpr bool byRings = decltype(withGoalTest)::value;
        int32_t ringsAsked = 0;
        while (!open.empty()) {
            const int32_t cell = open.pop();
            if (byRings ? targetFunction(hexOf(cell)) : cell == targetCell) {
                size_t length = 0;
                for (int32_t c = cell; c != NO_CELL; c = cells[static_cast<size_t>(c)].from) ++length;
                std::vector<Int2D> path(length);
                for (int32_t c = cell; c != NO_CELL; c = cells[static_cast<size_t>(c)].from)
                    path[--length] = hexOf(c);
                return path;
            }
            if constexpr (byRings) {
                const int32_t reach = std::min<int32_t>(RING[static_cast<size_t>(cell)] + 1, PATH_RADIUS);
                for (; ringsAsked < reach; ++ringsAsked)
                    for (int32_t i = RING_BEGIN[static_cast<size_t>(ringsAsked) + 1];
                         i < RING_BEGIN[static_cast<size_t>(ringsAsked) + 2]; ++i) {
                        SearchCell& c = cells[CELLS_BY_RING[static_cast<size_t>(i)]];
                        if (!c.asked) ask(c, CELLS_BY_RING[static_cast<size_t>(i)]);
                    }
            }
            const float cost = cells[static_cast<size_t>(cell)].cost;
            const int8_t lastStep = cells[static_cast<size_t>(cell)].step;
            for (int8_t k = 0; k < 6; ++k) {
                const int32_t nextCell = cell + CELL_STEP[static_cast<size_t>(k)];
                SearchCell& n = cells[static_cast<size_t>(nextCell)];
                if constexpr (!byRings)
                    if (!n.asked) ask(n, nextCell);
                // Keeping the direction of the step before costs a little less, so straight lines win.
                const float tentative = cost + (k == lastStep ? n.entryCost - 0.0001f : n.entryCost);
                if (!(tentative < n.cost)) continue;
                n.cost = tentative;
                n.from = static_cast<uint8_t>(cell);
                n.step = k;
                // A hex queued before keeps its entry and score; one already taken is not queued
                // again.
                if (n.queued) continue;
                n.queued = true;
                open.push(tentative + (byRings ? 100000.0f : estimate(hexOf(nextCell))), nextCell);
            }
        }
        return {};
    };
    return targetFunction ? search(std::true_type{}) : search(std::false_type{});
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

void EntityContext::resetInputSelections() {
    if (inputController) inputController->resetAllSelections();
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
    if (gone(unit) || (order && order->commandType == UnitCommand::CommandType::MOVE && order->moveTo &&
                       !order->moveTo->empty() && order->moveTo->back() == hint.target)) {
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
