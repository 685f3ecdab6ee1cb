/*
 * Draws the research tree, the detail pop-up of one research and the research queue, and passes
 * starts and gem finishes to the ResearchController. rebuild has layOut place nodes and route
 * lines on a grid, then instantiates templates from it; redisplay only refreshes nodes that
 * rebuild has made. A click on a node runs through onResearchItemClicked to showPopup, which
 * computes one Levels value and hands it to the methods that fill each section. update runs the
 * scrolling, countdown and slots. Levels count from 0, -1 meaning none, and the texts add 1.
 */
#include "menus/city/ResearchMenu.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <tuple>

#include "core/app/AssetIndex.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/types/GlobalResource.h"
#include "core/types/LocalResource.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/AppInfo.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "menus/city/InGameCityMenus.h"
#include "menus/city/MenuText.h"
#include "menus/city/ResearchNode.h"
#include "menus/city/ShopMenu.h"
#include "world/actions/ResearchController.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/ResourceManager.h"

namespace {

using RC = ConfigManager::ResearchConfig;
using Category = RC::ResearchCategory;
using TreeNode = ResearchMenu::TreeNode;

// build registers templates under these names and copies them into the prefab fields, which are
// what rebuild reads. COST_TEMPLATE also serves as the fallback when there is no UiStorage.
constexpr const char* COLUMN_TEMPLATE = "ResearchTreeColumn";
constexpr const char* HALF_COLUMN_TEMPLATE = "ResearchTreeHalfColumn";
constexpr const char* NODE_TEMPLATE = "ResearchTreeNode";
constexpr const char* CONNECTION_TEMPLATE = "ResearchTreeConnection";
constexpr const char* HALF_CONNECTION_TEMPLATE = "ResearchTreeHalfConnection";
constexpr const char* MISSING_TEMPLATE = "ResearchMissingDependency";
constexpr const char* COST_TEMPLATE = "ResourceCostElement";
// Rows each column template holds; a tree with more rows grows its columns when laid out.
constexpr int32_t TEMPLATE_ROWS = 10;
// Even columns are wide and odd ones half as wide, so each pair takes 300: column 4 starts at x =
// 600.
constexpr float COLUMN_WIDTH = 200.f, HALF_COLUMN_WIDTH = 100.f, ROW_HEIGHT = 180.f;

void reportError(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

// A rule table or asset list that lacks an entry leaves the menu as it was, reported.
template <class F>
void reportingFailures(F&& f) {
    // Only exceptions derived from std::exception stop here; anything else passes through.
    try {
        f();
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);
    }
}

// A null parent gives null back, so lookups can be nested without a check between them.
engine::GameObject* childOf(engine::GameObject* o, int32_t i) {
    return o && i >= 0 && i < o->childCount() ? o->child(i) : nullptr;
}

void setActive(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}

void setText(engine::GameObject* o, const std::string& text) {
    if (auto* label = o ? o->getComponent<engine::RichText>() : nullptr) label->text = text;
}

void setSprite(engine::Image* image, const std::string* sprite) {
    // A missing sprite empties the image instead of leaving the one shown for an earlier research.
    if (image) image->spriteName = sprite ? *sprite : "";
}

void setSlider(engine::Slider* s, float v) {
    if (s) s->setValue(v);
}

const UiStorage* ui() {
    return G::S ? G::S->uiStorage : nullptr;
}

const std::string* researchIcon(int32_t id) {
    const UiStorage* u = ui();
    return u ? AssetIndex::at(u->researchIcons, id, "researchIcons") : nullptr;
}

const std::string* globalSprite(GlobalResource r) {
    const UiStorage* u = ui();
    return u ? u->getGlobalResourceSprite(r) : nullptr;
}

ResearchController* controller() {
    return InGameCityMenus::S ? InGameCityMenus::S->researchController : nullptr;
}

int32_t levelOf(int32_t id) {
    ResearchController* c = controller();
    // Without a controller the answer is -1, so callers that add 1 arrive at 0 finished levels.
    return c ? c->getScienceLevel(id) : -1;
}

// Each entry is (research id, finish time, level). The front one is running and the rest wait. The
// reference leads into the live player record, so read it again rather than keeping it.
const std::vector<std::tuple<int32_t, int64_t, int32_t>>& queue() {
    return PlayerManager::getMyself().runningResearch;
}

// The research of that id; null, reported, for an id the tree does not hold.
const RC* researchOf(int32_t id, std::string_view what) {
    return AssetIndex::at(ConfigManager::getResearchConfigs(), id, what);
}

// The text before the first full stop.
std::string firstSentence(const std::string& text) {
    return text.substr(0, text.find('.'));
}

// v x 100 in single precision, halves to even.
int64_t pct(float v) {
    // For example 0.125 becomes 12.5 and then 12, while 0.375 becomes 37.5 and then 38.
    const float hundredfold = v * 100.f;
    return static_cast<int64_t>(Utils::roundHalfEven(static_cast<double>(hundredfold)));
}

bool missingDependencies(const RC& rc) {
    return !ResearchNode::dependenciesMet(rc);
}

// How many costs of that level DIAMOND and the other global storages cannot pay now.
int32_t unaffordable(const RC::ResearchLevel& level) {
    int32_t n = 0;
    // Each cost is compared on its own, and a storage equal to the cost counts as enough.
    for (const auto& cost : level.costs)
        if (ResourceManager::getGlobalResStorage(cost.resourceID) < cost.amount) ++n;
    return n;
}

// Row r of a tree column, from the column's top.
void placeCell(engine::GameObject& cell, int32_t r, float width) {
    // The offset is negative because y grows upwards from the top-left anchor: row 2 lies at -360.
    UiBuild::place(cell, UiBuild::anchor::TOP_LEFT, {0.f, -ROW_HEIGHT * static_cast<float>(r)}, {width, ROW_HEIGHT});
}

engine::RectTransform* place(engine::GameObject* o, float x, float y, float w, float h) {
    auto* r = o->getComponent<engine::RectTransform>();
    // Adds the transform where the object has none yet, so plain objects can be placed too.
    if (!r) r = o->addComponent<engine::RectTransform>();
    r->anchoredPosition = {x, y};
    r->sizeDelta = {w, h};
    return r;
}

void registerOnce(engine::Engine& e, const std::string& name, engine::Templates::Builder build) {
    // Templates belong to the engine rather than to one menu, so a second build finds the names
    // taken and keeps the first builders.
    if (!e.templates().has(name)) e.templates().registerTemplate(name, std::move(build));
}

// The grid is stored by column: x picks the column and y the row within it.
bool inGrid(const ResearchMenu::Grid& grid, Int2D c) {
    return c.x >= 0 && c.y >= 0 && static_cast<size_t>(c.x) < grid.size() &&
           static_cast<size_t>(c.y) < grid[static_cast<size_t>(c.x)].size();
}

std::optional<TreeNode>& cellAt(ResearchMenu::Grid& grid, Int2D c) {
    // Does not check the range; callers make sure of it beforehand through inGrid or
    // insideTheBounds.
    return grid[static_cast<size_t>(c.x)][static_cast<size_t>(c.y)];
}

// Connector cells give false, so several lines can run through one cell; only a research blocks a
// route.
bool cellHoldsResearch(const ResearchMenu::Grid& grid, Int2D c) {
    if (!inGrid(grid, c)) return false;
    const auto& cell = grid[static_cast<size_t>(c.x)][static_cast<size_t>(c.y)];
    return cell && cell->isResearchNode;
}

bool insideTheBounds(const RC& rc) {
    // Tested against fixed limits, so that one stray position in the configuration does not
    // stretch the grid that layOut allocates.
    return rc.column >= 0 && rc.column < ResearchMenu::MAX_COLUMNS && rc.row >= 0 &&
           rc.row < ResearchMenu::MAX_ROWS;
}

std::string ids(const RC& from, const RC& to) {
    return std::to_string(from.id) + " " + std::to_string(to.id);
}

}  // namespace

// ---- the tree

TreeNode& TreeNode::operator+(const TreeNode& b) {
    // Despite the operator's usual meaning this changes the left side, and layOut relies on that
    // by ignoring the result. isResearchNode is not touched, so a node stays a node when a line's
    // arm is merged into it.
    down = down || b.down;
    right = right || b.right;
    up = up || b.up;
    left = left || b.left;
    return *this;
}

ResearchMenu::ResearchMenu() = default;

// Finds the shape whose four arms match exactly; its index also selects the connector sprite. A
// piece joining only left and right gives 6. The table covers the patterns with two or more arms,
// so a lone arm or none gives -1.
int32_t ResearchMenu::getEncoding(const TreeNode& n) {
    struct Shape {
        bool u, r, d, l;
    };
    // The order is shared with researchTreeConnectionSprites: moving an entry here means
    // renumbering the sprites as well.
    static constexpr Shape shapes[CONNECTOR_SHAPES] = {
        {true, true, true, true},   {false, true, true, true},  {true, false, true, true},
        {true, true, false, true},  {true, true, true, false},  {false, false, true, true},
        {false, true, false, true}, {false, true, true, false}, {true, false, false, true},
        {true, false, true, false}, {true, true, false, false}};
    for (int32_t i = 0; i < CONNECTOR_SHAPES; ++i) {
        const Shape& s = shapes[i];
        if (s.u == n.up && s.r == n.right && s.d == n.down && s.l == n.left) return i;
    }
    reportError("ERROR");
    Utils::print(n.up, n.right, n.down, n.left);
    return -1;
}

// Routes a line in three legs: right along the source's row, up or down in one column, then right
// along the target's row. From (0, 1) to (4, 3) it starts at (1, 1) and ends at (3, 3); the first
// try goes down column 1 and then right. If a research blocks that, the second try goes right to
// column 3 first and then down.
std::optional<ResearchMenu::Path> ResearchMenu::buildPath(const Grid& grid, const RC& from, const RC& to) {
    // Both ends in the grid keep every cell of the route in it: it runs between their columns and rows.
    if (!inGrid(grid, {from.column, from.row}) || !inGrid(grid, {to.column, to.row})) {
        reportError("research line " + ids(from, to) + ": outside the tree");
        return std::nullopt;
    }
    const Int2D start{from.column + 1, from.row};
    const Int2D end{to.column - 1, to.row};
    const int32_t direction = to.row < from.row ? -1 : 1;
    // The target must stand at least two columns to the right, as the line needs a cell between
    // them. From column 2 to column 3 the start would be 3 and the end 2.
    if (start.x > end.x) {
        reportError("RESEARCH NODE2: " + ids(from, to));
        return std::nullopt;
    }
    Path path;
    // i is the length of the first leg. Steps of 2 keep the vertical leg in columns of the same
    // parity as the start, which are the half-wide ones when the source stands in an even column.
    for (int32_t i = 0; start.x + i <= end.x; i += 2) {
        // Each try starts empty, because a blocked one leaves its pieces behind.
        path.clear();
        // These two arms touch the nodes themselves: left from the first cell to the source, right
        // from the last cell to the target.
        path.emplace_back(start, TreeNode::l());
        path.emplace_back(end, TreeNode::r());
        for (int32_t j = 0; j < i; ++j) {
            const Int2D next{start.x + j + 1, start.y};
            // Ends the search instead of trying the next column, since every longer first leg
            // would cross this same cell.
            if (cellHoldsResearch(grid, next)) {
                reportError("RESEARCH NODE: " + ids(from, to));
                return std::nullopt;
            }
            // A step adds two halves, the arm leaving one cell and the arm entering the next, so
            // that neighbouring pieces meet at the border.
            path.emplace_back(Int2D{start.x + j, start.y}, TreeNode::r());
            path.emplace_back(next, TreeNode::l());
        }
        int32_t x = start.x + i, y = start.y;
        bool blocked = false;
        while (y != end.y) {
            const int32_t y2 = y + direction;
            // The next cell is tested before it is entered, so a blocked route stops short of the
            // research. The next try then turns in a later column.
            if (cellHoldsResearch(grid, {x, y2})) {
                blocked = true;
                break;
            }
            // Rows count downwards, so a direction of -1 leaves through the top of a cell and
            // enters the next through its bottom.
            if (direction == -1) {
                path.emplace_back(Int2D{x, y}, TreeNode::u());
                path.emplace_back(Int2D{x, y2}, TreeNode::d());
            } else {
                path.emplace_back(Int2D{x, y}, TreeNode::d());
                path.emplace_back(Int2D{x, y2}, TreeNode::u());
            }
            y = y2;
        }
        // Skipped when the vertical leg was blocked, because y has not reached the target's row
        // then.
        while (!blocked && x != end.x) {
            if (cellHoldsResearch(grid, {x + 1, end.y})) {
                blocked = true;
                break;
            }
            path.emplace_back(Int2D{x, end.y}, TreeNode::r());
            path.emplace_back(Int2D{x + 1, end.y}, TreeNode::l());
            ++x;
        }
        if (!blocked) return path;
    }
    reportError("RESEARCH NODE2: " + ids(from, to));
    return std::nullopt;
}

// Works in three passes: measure the tree, place the nodes, route the lines. The nodes must all be
// in the grid before the first line, because buildPath only avoids what it finds there.
ResearchMenu::Layout ResearchMenu::layOut(const std::vector<RC>& configs) {
    Layout out;
    int32_t maxColumn = -1, maxRow = -1;
    for (const RC& rc : configs) {
        if (!insideTheBounds(rc)) {
            reportError("research " + std::to_string(rc.id) + ": position (" + std::to_string(rc.column) +
                        ", " + std::to_string(rc.row) + ") outside the tree");
            continue;
        }
        maxColumn = std::max(maxColumn, rc.column);
        maxRow = std::max(maxRow, rc.row);
    }
    // With no usable research the layout keeps its default column count, which rebuild takes as
    // nothing to draw.
    if (maxColumn < 0) return out;
    out.columns = maxColumn + 1;
    out.rows = maxRow + 1;
    out.grid.assign(static_cast<size_t>(out.columns),
                    std::vector<std::optional<TreeNode>>(static_cast<size_t>(out.rows)));

    for (size_t i = 0; i < configs.size(); ++i) {
        const RC& rc = configs[i];
        // Already reported in the first pass, so it is skipped silently here and below.
        if (!insideTheBounds(rc)) continue;
        const Int2D cell{rc.column, rc.row};
        // Stores the index into configs, so the layout holds no pointers into the table.
        out.nodes.emplace_back(i, cell);
        auto& slot = cellAt(out.grid, cell);
        if (slot) {
            // A second research on one cell ends the layout here, before any line is routed.
            reportError("DOUBLE RESEARCH: " + std::to_string(rc.id));
            return out;
        }
        slot = TreeNode{true};
    }

    for (const RC& to : configs) {
        if (!insideTheBounds(to)) continue;
        // Lines are drawn for one_dependencies only; full_dependencies appear in the pop-up's list
        // of missing research.
        for (int32_t id : to.one_dependencies) {
            const RC* from = AssetIndex::at(configs, id, "research one_dependencies");
            // A source outside the tree was reported with its position.
            if (!from || !insideTheBounds(*from)) continue;
            const std::optional<Path> path = buildPath(out.grid, *from, to);
            if (!path) continue;
            for (const auto& [c, piece] : *path) {
                auto& slot = cellAt(out.grid, c);
                // Lines that share a cell add up their arms: left and right from one line with
                // left and down from another become left, right and down, which is shape 1.
                if (slot)
                    *slot + piece;
                else
                    slot = piece;
            }
        }
    }
    return out;
}

bool ResearchMenu::templatesKnown(std::initializer_list<const std::string*> names) const {
    // Stops at the first unknown name. The names are passed by pointer, so they are not copied and
    // only need to live for the call.
    return std::all_of(names.begin(), names.end(), [this](const std::string* name) {
        return UiBuild::hasTemplate(engine(), *name, "research menu");
    });
}

void ResearchMenu::rebuild() {
    connectors.clear();
    // Emplacing an empty map also marks the tree as built, which is what redisplay tests. Together
    // with clearing connectors it drops the pointers to nodes that are about to be removed.
    researchNodes.emplace();
    if (!researchTreeRow) return;
    Utils::clearChildren(researchTreeRow, 0);
    const std::vector<RC>& configs = ConfigManager::getResearchConfigs();
    const Layout layout = layOut(configs);
    if (layout.columns == 0) return;
    // Checked before anything is instantiated, so a missing column template leaves an empty tree
    // rather than half of one.
    if (!templatesKnown({&researchTreeColumnPrefab, &researchTreeHalfColumnPrefab})) return;

    std::vector<engine::GameObject*> columns;
    float x = 0.f;
    for (int32_t c = 0; c < layout.columns; ++c) {
        const bool even = c % 2 == 0;
        engine::GameObject* column = engine().instantiate(
            even ? researchTreeColumnPrefab : researchTreeHalfColumnPrefab, researchTreeRow);
        const float width = even ? COLUMN_WIDTH : HALF_COLUMN_WIDTH;
        UiBuild::place(*column, UiBuild::anchor::TOP_LEFT, {x, 0.f},
                       {width, ROW_HEIGHT * static_cast<float>(layout.rows)});
        x += width;
        // A column template with fewer cells than the tree has rows gets the missing ones.
        for (int32_t r = column->childCount(); r < layout.rows; ++r) placeCell(*UiBuild::object(*column, "Cell" + std::to_string(r)), r, width);
        columns.push_back(column);
    }
    // The content gets the full width of all columns, which is the distance the scroll view has to
    // cover.
    if (auto* content = researchTreeRow->getComponent<engine::RectTransform>())
        content->sizeDelta = {x, ROW_HEIGHT * static_cast<float>(layout.rows)};

    if (!layout.nodes.empty() && templatesKnown({&researchTreeResearchNodePrefab})) {
        for (const auto& [index, at] : layout.nodes) {
            // The column's child index is the row, so the cells must stay its first children and
            // in order.
            engine::GameObject* cell = childOf(columns[static_cast<size_t>(at.x)], at.y);
            engine::GameObject* o = engine().instantiate(researchTreeResearchNodePrefab, cell);
            auto* node = o->getComponent<ResearchNode>();
            if (!node) continue;
            const RC& rc = configs[index];
            (*researchNodes)[rc.id] = node;
            // A failure costs only this node's content. The node is entered in the map beforehand,
            // so redisplay can try it again later.
            reportingFailures([&] { node->setInfo(rc); });
            // The callback keeps the id rather than rc, so it looks the research up at the click
            // and does not depend on the table staying in place.
            const int32_t id = rc.id;
            node->onSelectCallback = [this, id] {
                if (const RC* r = researchOf(id, "research of a node")) onResearchItemClicked(*r);
            };
        }
    }

    const auto isConnector = [](const std::optional<TreeNode>& slot) {
        return slot && !slot->isResearchNode;
    };
    // The connector templates are only asked for when some line exists, so a tree without lines
    // needs neither.
    const bool anyConnector = std::any_of(layout.grid.begin(), layout.grid.end(), [&](const auto& column) {
        return std::any_of(column.begin(), column.end(), isConnector);
    });
    if (!anyConnector || !templatesKnown({&researchTreeConnectionPrefab, &researchTreeHalfConnectionPrefab}))
        return;
    for (size_t c = 0; c < layout.grid.size(); ++c) {
        for (size_t r = 0; r < layout.grid[c].size(); ++r) {
            const auto& slot = layout.grid[c][r];
            if (!isConnector(slot)) continue;
            engine::GameObject* cell = childOf(columns[c], static_cast<int32_t>(r));
            const Int2D at{static_cast<int32_t>(c), static_cast<int32_t>(r)};
            // Even columns show a plain horizontal line whatever arms the cell holds, so no shape
            // is computed and -1 is recorded.
            if (c % 2 == 0) {
                engine().instantiate(researchTreeConnectionPrefab, cell);
                connectors.push_back({at, -1});
                continue;
            }
            engine::GameObject* piece = engine().instantiate(researchTreeHalfConnectionPrefab, cell);
            const int32_t shape = getEncoding(*slot);
            connectors.push_back({at, shape});
            // A pattern without a shape shows no picture.
            auto* image = piece->getComponent<engine::Image>();
            const std::string* sprite = shape >= 0 ? AssetIndex::at(researchTreeConnectionSprites, shape,
                                                                    "researchTreeConnectionSprites")
                                                   : nullptr;
            if (image) {
                image->spriteName = sprite ? *sprite : "";
                image->setEnabled(sprite != nullptr);
            }
            // The arms in the order of the template's children: down, right, up, left.
            const bool arms[] = {slot->down, slot->right, slot->up, slot->left};
            // Without a sprite all four arms go dark, whatever the cell's pattern; otherwise the
            // template's full cross would show.
            for (int32_t k = 0; k < 4; ++k) setActive(childOf(piece, k), sprite != nullptr && arms[k]);
        }
    }
}

ResearchNode* ResearchMenu::getResearchNode(int32_t researchId) const {
    // Before the first rebuild there is no map at all, and callers get the same null as for an
    // unknown id.
    if (!researchNodes) return nullptr;
    const auto it = researchNodes->find(researchId);
    return it == researchNodes->end() ? nullptr : it->second;
}

void ResearchMenu::redisplay() {
    // An open pop-up is hidden, as its levels and costs were worked out before the update.
    setActive(popup, false);
    const auto& q = queue();
    setActive(runningResearchParent, !q.empty());
    if (!q.empty()) setSprite(runningResearchIcon, researchIcon(std::get<0>(q.front())));
    if (!researchNodes) return;
    // Each node is refreshed under its own guard, so one bad entry does not stop the ones after
    // it.
    for (const RC& rc : ConfigManager::getResearchConfigs())
        if (ResearchNode* node = getResearchNode(rc.id)) reportingFailures([&] { node->setInfo(rc); });
}

// ---- the detail pop-up

ResearchMenu::Levels ResearchMenu::levelsOf(const RC& rc) {
    // Example with 5 levels, two finished and one queued: L = 1, q = 1, E = 2, N = 3, S = 3, P =
    // 2. Fully researched it is L = 4, q = 0, E = 4, N = 5, S = 4, P = -1.
    Levels lv;
    lv.L = levelOf(rc.id);
    // Queued levels count as if they were done, so the pop-up offers the level after them.
    lv.q = static_cast<int32_t>(std::count_if(queue().begin(), queue().end(),
                                              [&rc](const auto& e) { return std::get<0>(e) == rc.id; }));
    lv.E = lv.L + lv.q;
    lv.N = lv.E + 1;
    lv.size = static_cast<int32_t>(rc.levels.size());
    // S stays a valid index when nothing is left to research, so the last level remains on show.
    // With no levels it would be -1, which is why callers rule that out before using it.
    lv.S = lv.N < lv.size ? lv.N : lv.size - 1;
    // -1 means no level to compare with, either because S is the first one or because all are
    // done.
    lv.P = lv.N < lv.size ? lv.E : -1;
    return lv;
}

void ResearchMenu::onResearchItemClicked(const RC& rc) {
    // Both hooks are optional, and without isResearchAllowed every research opens. A refused one
    // shows the warning, where one is set, and leaves the pop-up alone.
    if (hooks.isResearchAllowed && !hooks.isResearchAllowed(rc.id)) {
        if (hooks.showTutorialBlockedFeatureWarning) hooks.showTutorialBlockedFeatureWarning();
        return;
    }
    reportingFailures([&] { showPopup(rc); });
}

// Validates first, then resets every section, fills the header and ends with either the missing
// dependencies or the costs and effect. The checks come first so that a failure there leaves an
// open pop-up with its old content.
void ResearchMenu::showPopup(const RC& rc) {
    const Levels lv = levelsOf(rc);
    if (lv.size == 0) {
        reportError("research " + std::to_string(rc.id) + ": no levels");
        return;
    }
    // A unit level the configuration does not hold throws here, before anything is shown.
    if (rc.category == Category::UNIT) ConfigManager::getUnitConfig(rc.unitType, rc.levelAt(lv.S).limit);
    selectedResearchId = rc.id;
    // The opening animation is triggered only from the closed state, so a refresh of an open
    // pop-up does not replay it.
    if (popup && !popup->activeSelf()) {
        popup->setActive(true);
        if (popUpAnimator) popUpAnimator->setTrigger(OPEN_TRIGGER);
    }
    const bool missing = missingDependencies(rc);
    Utils::clearChildren(unitRotatingUnitShow, 0);
    Utils::clearChildren(missingOneDepListParent, 0);
    // Goes together with the clearing above, as these pointers name the objects just removed.
    // showMissing also takes its row positions from the size of this list.
    missingObjects.clear();
    setActive(maxxed_out_badge, lv.N >= lv.size);
    // All sections are hidden first and the branches below show what they need, so nothing of the
    // previous research lingers.
    for (engine::GameObject* o : {notUnitUpgradeParent, notUnitShowParent, newUnitUnlockParent,
                                  newUnitShowParent, missingDepsUpgradeParent})
        setActive(o, false);
    // Reset here because showCosts adds to it. With missing dependencies it stays 0, which also
    // keeps update from refreshing the pop-up each frame.
    waitingForResourcesCount = 0;

    if (rc.category == Category::UNIT)
        showUnitHeader(rc, lv);
    else if (rc.category == Category::ECONOMY || rc.category == Category::SPECIAL)
        showEconomyHeader(rc, lv);

    // Costs and effect are left out while dependencies are missing, since the research could not
    // be started anyway.
    if (missing) {
        showMissing(rc);
        return;
    }
    showCosts(rc, lv);
    showEffect(rc, lv);
}

void ResearchMenu::showUnitHeader(const RC& rc, const Levels& lv) {
    setActive(newUnitShowParent, true);
    // For a unit research the level's limit is the index of the unit it unlocks, the same value
    // that showPopup has already looked up once.
    const auto& unit = ConfigManager::getUnitConfig(rc.unitType, rc.levelAt(lv.S).limit);
    const auto& series = ConfigManager::getUnitSeriesConfig(rc.unitType);
    const PrefabStorage* prefabs = G::S ? G::S->prefabStorage : nullptr;
    const auto* prefab = prefabs ? prefabs->getPlayerEntityPrefab(rc.unitType, unit.tier) : nullptr;
    if (unitRotatingUnitShow) {
        // A prefab without a single-unit model or without a registered template leaves the
        // turntable empty; the rest of the header is still filled.
        if (prefab && !prefab->singleUnit.empty() && engine().templates().has(prefab->singleUnit)) {
            engine::GameObject* model = engine().instantiate(prefab->singleUnit, unitRotatingUnitShow);
            const float s = prefab->singleUnitScaleFactor;
            model->transform().localScale = {s, s, s};
        }
        unitRotatingUnitShow->transform().setLocalEulerAngles({0.f, 180.f, 0.f});
    }
    UiBuild::writeText(unitName, series.getTranslatedName(unit.tier));
    bool special = false;
    const auto& civs = ConfigManager::tables().civs;
    const int32_t civ = PlayerManager::getMyself().civ;
    if (civ >= 0 && static_cast<size_t>(civ) < civs.size()) {
        const auto& su = civs[static_cast<size_t>(civ)].specialUnit;
        // The tag needs both the type and the tier to match: my civilization's special unit may be
        // special in some tiers only.
        special = su.unitType == rc.unitType &&
                  std::find(su.tierList.begin(), su.tierList.end(), unit.tier) != su.tierList.end();
    }
    setActive(specialTag, special);
    UiBuild::writeText(unitClass, series.getTranslatedUnitGroup());
    const UiStorage* u = ui();
    if (u)
        setSprite(unitTierBadge,
                  AssetIndex::at(u->tierBadges,
                                 static_cast<int64_t>(ConfigManager::getZeitalter(unit.tier, rc.unitType)),
                                 "tierBadges"));
    // Tiers count from 0, so tier 2 reads "TIER 3".
    UiBuild::writeText(unitTier, "TIER " + std::to_string(unit.tier + 1));
}

void ResearchMenu::showEconomyHeader(const RC& rc, const Levels& lv) {
    setActive(notUnitShowParent, true);
    UiBuild::writeText(researchNamePopupText, rc.getTranslatedName());
    UiBuild::writeText(researchMiniDescPopupText, firstSentence(rc.getTranslatedDesc()));
    setSprite(researchPopupIcon, researchIcon(rc.id));
    // N equals the number of levels finished or queued: 3 of 5 gives 0.6 and "3 / 5". When all are
    // done the bar is full.
    setSlider(researchPopupSlider,
              lv.N < lv.size ? static_cast<float>(lv.N) / static_cast<float>(lv.size) : 1.f);
    UiBuild::writeText(researchPopupSliderText,
                       std::to_string(std::min(lv.N, lv.size)) + " / " + std::to_string(lv.size));
}

// Replaces the cost row and the unlock button with one entry per unmet dependency. Pressing an
// entry leads to that research, so the player can follow a chain back step by step.
void ResearchMenu::showMissing(const RC& rc) {
    // The parent is the whole cost row, so the time label disappears together with the costs.
    setActive(costParent ? costParent->parent() : nullptr, false);
    if (unlockButton) unlockButton->gameObject().setActive(false);
    setActive(missingDepsUpgradeParent, true);
    if (!missingOneDepListParent) return;
    bool templateChecked = false, templateKnown = false;
    const auto add = [&](int32_t d, const std::string& level) {
        const RC* dep = researchOf(d, "research dependencies");
        if (!dep) return;
        // The template is tested at the first entry and the result kept, so a long list asks once
        // and an empty one not at all.
        if (!templateChecked) {
            templateKnown = templatesKnown({&missingOneDepPrefab});
            templateChecked = true;
        }
        if (!templateKnown) return;
        engine::GameObject* entry = engine().instantiate(missingOneDepPrefab, missingOneDepListParent);
        // The list size is read before the entry is added: the first lies at 0, the third at -180.
        // Entries are 80 high, which leaves a gap of 10.
        if (auto* rect = entry->getComponent<engine::RectTransform>())
            rect->anchoredPosition = {0.f, -90.f * static_cast<float>(missingObjects.size())};
        missingObjects.push_back(entry);
        // The indices follow the template's children: 0 the frame with the icon, 1 the name, 2 the
        // level.
        setText(childOf(entry, 1), dep->getTranslatedName());
        setText(childOf(entry, 2), level);
        if (auto* image = childOf(childOf(entry, 0), 0))
            setSprite(image->getComponent<engine::Image>(), researchIcon(d));
        if (auto* button = entry->getComponent<SmartButton>()) {
            button->resetOnClickListeners();
            button->addOnClickListener([this, d] { scrollToMissingResearch(d, true); });
        }
    };
    // For these the first level is enough, so only a research without any finished level is
    // listed. Queued levels do not count here.
    for (int32_t d : rc.one_dependencies)
        if (levelOf(d) < 0) add(d, "Lvl. 1");
    for (int32_t d : rc.full_dependencies) {
        const RC* dep = researchOf(d, "research full_dependencies");
        const int32_t levels = dep ? static_cast<int32_t>(dep->levels.size()) : 0;
        // These must be complete: with 5 levels and index 3 finished, 3 < 4 lists the research as
        // "Lvl. 5".
        if (dep && levelOf(d) < levels - 1) add(d, "Lvl. " + std::to_string(levels));
    }
}

// Fills the costs, time and points of level S and decides whether the unlock button can be
// pressed. showPopup must have set waitingForResourcesCount to 0 before, as this method adds to
// it.
void ResearchMenu::showCosts(const RC& rc, const Levels& lv) {
    Utils::clearChildren(costParent, 0);
    costObjects.clear();
    const RC::ResearchLevel& level = rc.levelAt(lv.S);
    // False once every level is finished or queued, which hides the cost row and the button.
    const bool open = lv.N < lv.size;
    const UiStorage* u = ui();
    // Counted apart from the elements, so that costs the pop-up cannot show still hold the button.
    if (open) waitingForResourcesCount += unaffordable(level);
    const std::string costTemplate = u ? u->resourceCostElement : COST_TEMPLATE;
    if (open && costParent && !level.costs.empty() && templatesKnown({&costTemplate})) {
        for (const auto& cost : level.costs) {
            engine::GameObject* element = engine().instantiate(costTemplate, costParent);
            costObjects.push_back(element);
            setSprite(element->getComponentInChildren<engine::Image>(true), globalSprite(cost.resourceID));
            auto* label = element->getComponentInChildren<engine::RichText>(true);
            if (label) label->text = Utils::roundValue(cost.amount, true);
            if (label && u && ResourceManager::getGlobalResStorage(cost.resourceID) < cost.amount)
                label->color = u->cannotAffordCostColor;
        }
    }
    setActive(costParent ? costParent->parent() : nullptr, open);
    if (unlockButton) unlockButton->gameObject().setActive(open);
    ResearchController* c = controller();
    // The factor scales the configured duration: 0.5 turns 3600 into 1800. Without a controller
    // the duration is shown unchanged.
    const float factor = c ? c->getResearchTimeFactor() : 1.f;
    UiBuild::writeText(unlockTime,
                       Utils::formatTime(static_cast<int64_t>(factor * static_cast<float>(level.duration))));
    const std::string points =
        "<color=green>+" + std::to_string(ConfigManager::getPointsForResearch(rc.id, lv.S));
    UiBuild::writeText(researchPowerUpgrade1, points);
    UiBuild::writeText(researchPowerUpgrade2, points);
    // Needs every cost covered and room in the queue, where the running research takes up a place
    // too.
    if (unlockButton)
        unlockButton->setInteractable(waitingForResourcesCount == 0 &&
                                      static_cast<int64_t>(queue().size()) <
                                          ConfigManager::getMaxResearchQueueLength());
}

void ResearchMenu::showEffect(const RC& rc, const Levels& lv) {
    if (rc.category == Category::UNIT) {
        showUnitEffect(rc, lv);
        return;
    }
    if (rc.category != Category::ECONOMY && rc.category != Category::SPECIAL) return;
    setActive(notUnitUpgradeParent, true);
    setActive(notUnitShowParent, true);
    UiBuild::writeText(researchProductionPopupEffectText,
                       MenuText::get("research-effect-name" + std::to_string(rc.id)));
    // With N = 3 of 5 this reads level 3 and the next label 4. When all are done both show 5.
    UiBuild::writeText(
        researchProductionPopupCurrLevelText,
        MenuText::get("level") + " " + std::to_string((lv.N < lv.size ? lv.E : lv.size - 1) + 1));
    UiBuild::writeText(researchProductionPopupNextLevelText,
                       "<color=green>" + std::to_string(lv.S + 1) + "</color>");
    UiBuild::writeText(researchFullDescPopupText, rc.getTranslatedDesc());
    const auto& shown = rc.levelAt(lv.S);
    // Null for the first level and when all are done; the texts below then show a plain gain
    // without a starting value.
    const RC::ResearchLevel* prev = lv.P >= 0 ? &rc.levelAt(lv.P) : nullptr;
    const auto pctText = [](float v) { return std::to_string(pct(v)); };
    if (rc.category == Category::SPECIAL) {
        setSprite(researchProductionPopupResIcon, researchIcon(rc.id));
        std::string value;
        // The last level's limit decides how the research is read: anything but 0 means a count, 0
        // a percentage. Going from a limit of 2 to 3 shows "2 + 1".
        if (rc.levels.back().limit != 0) {
            value = prev ? std::to_string(prev->limit) + " <color=green>+ " +
                               std::to_string(shown.limit - prev->limit)
                         : "<color=green>+ " + std::to_string(shown.limit);
        } else {
            // The gain is the difference of the two levels, rounded on its own: from 0.25 to 0.5
            // it reads "25% + 25%".
            value = prev ? pctText(prev->resourceIncrease) + "% <color=green>+ " +
                               pctText(shown.resourceIncrease - prev->resourceIncrease) + "%"
                         : "<color=green>+ " + pctText(shown.resourceIncrease) + "%";
        }
        UiBuild::writeText(researchProductionPopupResText, value);
        return;
    }
    const UiStorage* u = ui();
    // A global resource takes precedence; the local one is looked at only when there is none.
    if (rc.globalResourceID)
        setSprite(researchProductionPopupResIcon, globalSprite(*rc.globalResourceID));
    else if (rc.localResourceID && u)
        setSprite(researchProductionPopupResIcon, u->getLocalResourceSprite(*rc.localResourceID));
    UiBuild::writeText(researchProductionPopupResText,
                       prev ? pctText(prev->resourceIncrease) + "% <color=green>+ " +
                                  pctText(shown.resourceIncrease - prev->resourceIncrease) + "%</color>"
                            : "<color=green>+ " + pctText(shown.resourceIncrease) + "%</color>");
}

// Describes the unit that level S unlocks and sets it against the one just below it. Where a value
// has grown, the text shows the old value and the difference.
void ResearchMenu::showUnitEffect(const RC& rc, const Levels& lv) {
    using UnitConfig = ConfigManager::PlayerEntitySeriesConfig::PlayerEntityConfig;
    setActive(newUnitUnlockParent, true);
    const int32_t limit = rc.levelAt(lv.S).limit;
    const UnitConfig& next = ConfigManager::getUnitConfig(rc.unitType, limit);
    // The lowest unit has nothing below it, and a completed research is shown without comparison.
    const UnitConfig* prev =
        limit < 1 || lv.N >= lv.size ? nullptr : &ConfigManager::getUnitConfig(rc.unitType, limit - 1);
    const auto& series = ConfigManager::getUnitSeriesConfig(rc.unitType);
    Utils::clearChildren(unitCostsParent, 0);
    unitCostObjects.clear();
    // Applied to every cost shown here, old and new, so that the difference stays in the same
    // scale.
    const auto f = static_cast<float>(ConfigManager::getUnitCostFactor(rc.unitType));
    const UiStorage* u = ui();
    const std::string costTemplate = u ? u->resourceCostElement : COST_TEMPLATE;
    if (unitCostsParent && !next.costs.empty() && templatesKnown({&costTemplate})) {
        for (const auto& cost : next.costs) {
            engine::GameObject* element = engine().instantiate(costTemplate, unitCostsParent);
            unitCostObjects.push_back(element);
            setSprite(element->getComponentInChildren<engine::Image>(true), globalSprite(cost.resourceID));
            std::string text = Utils::roundValue(cost.amount * f, true);
            if (prev) {
                // Only a cost that was lower before is split. From 100 to 150 at a factor of 2 it
                // reads 200 and +300 - 200, that is +100. A new, equal or cheaper resource shows
                // the full new price.
                const auto it = std::find_if(prev->costs.begin(), prev->costs.end(), [&cost](const auto& pc) {
                    return pc.resourceID == cost.resourceID && pc.amount < cost.amount;
                });
                if (it != prev->costs.end())
                    text = Utils::roundValue(it->amount * f, true) + "\n <color=red>+" +
                           Utils::roundValue((cost.amount - it->amount) * f, false);
            }
            if (auto* label = element->getComponentInChildren<engine::RichText>(true)) label->text = text;
        }
    }
    UiBuild::writeText(trainingTimePopUpText, prev ? std::to_string(prev->buildtime) +
                                                         " Round(s)\n <color=red>+" +
                                                         std::to_string(next.buildtime - prev->buildtime)
                                                   : std::to_string(next.buildtime) + " Round(s)");
    // The captions' parents are the rows, so hiding one takes the value along. Melee damage and
    // health share the military test, and ranged damage and range the ranged one.
    const auto row = [](SmartText* caption, bool on) {
        setActive(caption ? caption->gameObject().parent() : nullptr, on);
    };
    row(meleeDamageTextPopupLa, series.ismilitary);
    row(healthTextPopupLa, series.ismilitary);
    row(rangedDamageTextPopupLa, series.israngeattack);
    row(attackRangeTextPopupLa, series.israngeattack);
    row(collectTextPopupLA, series.isHunter());
    row(capacityTextPopupLA, series.isTransporter());
    // The split form needs a gain of at least 1: from 40 to 55 it reads "40 +15". Equal or lower
    // values show the new number alone.
    const auto stat = [prev](SmartText* label, int64_t now, int64_t before) {
        UiBuild::writeText(label, prev && now - before >= 1 ? std::to_string(before) + "<color=green> +" +
                                                                  std::to_string(now - before)
                                                            : std::to_string(now));
    };
    // Stands in for the missing comparison so that the calls below have a valid object to read;
    // stat then finds prev null and shows plain numbers.
    const UnitConfig& p = prev ? *prev : next;
    stat(unitMeleeDamagePopupText, next.damage, p.damage);
    stat(unitRangedDamgePopupText, next.rangedamage, p.rangedamage);
    stat(unitAttackRangePopupText, next.attackrange, p.attackrange);
    stat(unitHealthPopupText, next.hp, p.hp);
    stat(unitMovementPopupText, next.range, p.range);
    stat(unitCollectRatePopupText, next.collectrate, p.collectrate);
    stat(unitCapacityPopupText, next.transportsize, p.transportsize);
}

void ResearchMenu::closePopup() {
    setActive(popup, false);
    // -1 stands for no selection and matches no research.
    selectedResearchId = -1;
}

void ResearchMenu::refreshPopup() {
    // Runs each frame while some cost cannot be paid, so it compares the number of unpaid costs
    // first and fills the pop-up again only when that has changed.
    const RC* rc = researchOf(selectedResearchId, "selected research");
    if (!rc || rc->levels.empty()) return;
    const Levels lv = levelsOf(*rc);
    if (unaffordable(rc->levelAt(lv.S)) != waitingForResourcesCount) onResearchItemClicked(*rc);
}

// ---- the player's actions

void ResearchMenu::onUnlockClicked() {
    const RC* rc = researchOf(selectedResearchId, "selected research");
    ResearchController* c = controller();
    if (!rc || !c) return;
    // Worked out again at the press, because the queue may have moved on since the pop-up was
    // filled. The level requested below equals N, the first one neither finished nor queued.
    const Levels lv = levelsOf(*rc);
    c->requestResearchStart(rc->id, lv.L + lv.q + 1);
    closePopup();
}

void ResearchMenu::onGemFinishClicked() {
    const auto& q = queue();
    ResearchController* c = controller();
    if (q.empty() || !c) return;
    // Copied out of the entry, so the values hold even if the request changes the queue.
    const auto [id, finish, level] = q.front();
    // The price follows from the time left at this moment. Without enough diamonds the shop opens
    // instead of a request.
    if (ResourceManager::getGlobalResStorage(GlobalResource::DIAMOND) >=
        static_cast<float>(ConfigManager::calcTimeToGems(finish - Utils::Now())))
        c->requestResearchGem(id, level);
    else
        ShopMenu::openToBuyGems(false);
}

void ResearchMenu::btn_premiumSlotClicked() {
    ShopMenu::openToBuyPremium(false);
}

// Starts the scroll towards a research's column and, if asked, opens its pop-up at once. The
// movement itself happens in autoScroll over the next frames, so the pop-up can be open while the
// tree still glides beneath it.
void ResearchMenu::scrollToMissingResearch(int32_t researchId, bool openDirectly) {
    closePopup();
    ResearchNode* node = getResearchNode(researchId);
    if (!node) return;
    // rebuild puts a node in a cell and the cell in a column, so two steps up lead to the column,
    // which is what the scroll aims for.
    engine::GameObject* cell = node->gameObject().parent();
    engine::GameObject* column = cell ? cell->parent() : nullptr;
    if (!column) return;
    isInAutoScroll = true;
    researchToSnapTo = column;
    if (openDirectly)
        if (const RC* rc = researchOf(researchId, "missing research")) onResearchItemClicked(*rc);
}

// ---- engine calls

void ResearchMenu::onEnable() {
    OverlayMenu::onEnable();
    redisplay();
    // A request for one opening only: it is reset after use, so the next opening does not jump
    // again.
    if (scrollToResOnOpen != -1) {
        scrollToMissingResearch(scrollToResOnOpen, false);
        scrollToResOnOpen = -1;
    }
    // Held from here until onDisable, so updates do not redraw a closed menu.
    researchUpdate = ResearchController::researchUpdate.subscribe([this] { redisplay(); });
}

void ResearchMenu::onDisable() {
    researchUpdate.reset();
}

void ResearchMenu::update(float dt) {
    OverlayMenu::update(dt);
    autoScroll(dt);
    // The pop-up is checked only while it waits for resources; otherwise its costs do not need
    // watching.
    if (popup && popup->activeSelf() && waitingForResourcesCount > 0)
        reportingFailures([this] { refreshPopup(); });
    // Guarded separately from the pop-up, so a failure in one does not stop the other or the
    // slots.
    reportingFailures([this] { refreshRunning(); });
    refreshSlots();
}

void ResearchMenu::autoScroll(float dt) {
    if (!isInAutoScroll) return;
    // The target column and the content are looked at each frame; if either is missing the scroll
    // ends instead of waiting for it.
    engine::RectTransform* content = researchScroll ? researchScroll->content.get() : nullptr;
    if (!content || !researchToSnapTo) {
        isInAutoScroll = false;
        return;
    }
    const auto* column = researchToSnapTo->getComponent<engine::RectTransform>();
    if (!column) {
        isInAutoScroll = false;
        return;
    }
    // UI objects move through their anchored position.
    auto& pos = content->anchoredPosition;
    // The column's middle, as the columns stand from the content's left edge.
    const float target = -(column->anchoredPosition.x + column->sizeDelta.x * 0.5f);
    // Covers a share of the remaining distance per frame: with a force of 6 and 0.02 s that is
    // 12%. The clamp to 1 keeps a long frame from overshooting. A column at x = 600 with width 200
    // gives a target of -700.
    pos.x += (target - pos.x) * std::clamp(dt * snappingForce, 0.f, 1.f);
    pos.y = 0.f;
    // The steps shrink as the distance does, so the scroll ends when it is close enough rather
    // than on an exact match.
    if (std::fabs(pos.x - target) < SNAP_DISTANCE) isInAutoScroll = false;
}

void ResearchMenu::refreshRunning() {
    const auto& q = queue();
    if (q.empty()) return;
    const auto [id, finish, level] = q.front();
    const int64_t remaining = finish - Utils::Now();
    // Once the time is up the texts stand still until the queue itself changes.
    if (remaining <= 0) return;
    UiBuild::writeText(runningResearchTimeLeft, Utils::formatTime(remaining));
    UiBuild::writeText(runningResearchDiaFinishCosts,
                       std::to_string(ConfigManager::calcTimeToGems(remaining)));
    // The slider reads the configured duration of the level in progress; a level beyond the
    // configuration shows none.
    const RC* rc = researchOf(id, "running research");
    // The running level is the one after the highest finished level.
    const int32_t running = levelOf(id) + 1;
    const bool known = rc && running >= 0 && running < static_cast<int32_t>(rc->levels.size());
    if (runningResearchSlider) runningResearchSlider->gameObject().setActive(known);
    if (!known) return;
    const int64_t duration = rc->levels[static_cast<size_t>(running)].duration;
    // With 900 s left of 3600 the slider stands at 0.75. A duration of 0 counts as complete, which
    // also avoids the division, and the clamp covers a remaining time longer than the configured
    // one.
    const float share =
        duration <= 0 ? 1.f : 1.f - static_cast<float>(remaining) / static_cast<float>(duration);
    setSlider(runningResearchSlider, std::clamp(share, 0.f, 1.f));
}

void ResearchMenu::refreshSlots() {
    const auto& q = queue();
    const int32_t length = ConfigManager::getMaxResearchQueueLength();
    for (size_t k = 0; k < queueElements.size(); ++k) {
        engine::GameObject* slot = queueElements[k];
        // Shifted by one because entry 0 is the running research with its own panel: the first
        // slot shows entry 1. With a queue length of 2 and nothing waiting, the first slot is free
        // and the others are locked.
        const auto entry = static_cast<int32_t>(k) + 1;
        engine::GameObject* filled = childOf(slot, FILLED_SLOT);
        // A waiting research is shown even where its slot lies beyond the current queue length.
        if (static_cast<size_t>(entry) < q.size()) {
            setActive(filled, true);
            if (auto* icon = childOf(filled, 0))
                setSprite(icon->getComponent<engine::Image>(),
                          researchIcon(std::get<0>(q[static_cast<size_t>(entry)])));
            setActive(childOf(slot, LOCKED_SLOT), false);
            setActive(childOf(slot, FREE_SLOT), false);
        } else {
            setActive(filled, false);
            setActive(childOf(slot, FREE_SLOT), entry < length);
            setActive(childOf(slot, LOCKED_SLOT), entry >= length);
        }
    }
}

// ---- the scene's objects

ResearchMenu* ResearchMenu::build(engine::GameObject& parent) {
    // Registers the templates, then builds the menu, the queue slots and the pop-up once. The
    // result is closed and has no tree yet; rebuild adds that. Listeners hold m as a bare pointer,
    // which works because their buttons lie beneath the menu's own object.
    engine::Engine& e = parent.engine();
    const auto column = [](float width) {
        // The width is captured by value, since the template's builder is kept and runs after this
        // function has returned.
        return [width](engine::GameObject& root) {
            root.addComponent<engine::RectTransform>()->sizeDelta = {width, ROW_HEIGHT * TEMPLATE_ROWS};
            for (int32_t r = 0; r < TEMPLATE_ROWS; ++r) placeCell(*UiBuild::object(root, "Cell" + std::to_string(r)), r, width);
        };
    };
    registerOnce(e, COLUMN_TEMPLATE, column(COLUMN_WIDTH));
    registerOnce(e, HALF_COLUMN_TEMPLATE, column(HALF_COLUMN_WIDTH));
    ResearchNode::registerTemplate(e, NODE_TEMPLATE);
    // A connector is a thin line through the middle of its cell; in an odd column one arm from the
    // middle to each side the piece joins, the side arms reaching the nodes' edges in the next columns.
    registerOnce(e, CONNECTION_TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        UiBuild::place(root, UiBuild::anchor::CENTER, {}, {COLUMN_WIDTH, UiBuild::look::LINE_WIDTH});
        UiBuild::backing(root, UiBuild::look::LINE);
        // Lines take no pointer hits, so they do not get in the way of the nodes or of dragging
        // the tree.
        root.getComponent<engine::Image>()->raycastTarget = false;
    });
    registerOnce(e, HALF_CONNECTION_TEMPLATE, [](engine::GameObject& root) {
        namespace anchor = UiBuild::anchor;
        // reach is the gap between a node's edge and the border of its wide column, the stretch
        // that a side arm has to bridge beyond its own cell.
        constexpr float line = UiBuild::look::LINE_WIDTH, reach = (COLUMN_WIDTH - ResearchNode::SIZE) * 0.5f;
        root.addComponent<engine::RectTransform>();
        UiBuild::fill(root);
        // The shape's sprite stays on the piece for the art; the arms draw it.
        UiBuild::backing(root, UiBuild::look::CLEAR);
        root.getComponent<engine::Image>()->raycastTarget = false;
        // Each arm runs half a line width past the middle, so that two arms meeting at a corner
        // overlap instead of leaving a notch.
        const float across = HALF_COLUMN_WIDTH * 0.5f + reach + line * 0.5f, along = ROW_HEIGHT * 0.5f + line * 0.5f;
        // rebuild switches the arms by child index, so this order is fixed.
        const std::pair<const char*, std::pair<engine::Vector2, engine::Vector2>> arms[] = {
            {"Down", {anchor::BOTTOM, {line, along}}},
            {"Right", {anchor::RIGHT, {across, line}}},
            {"Up", {anchor::TOP, {line, along}}},
            {"Left", {anchor::LEFT, {across, line}}}};
        for (const auto& [name, where] : arms) {
            engine::GameObject* arm = UiBuild::object(root, name);
            // An anchor at half height marks the left and right arms. Those are pushed outwards by
            // reach, to the left where the anchor's x is 0; the vertical arms stay within their
            // cell.
            const bool side = where.first.y == 0.5f;
            UiBuild::place(*arm, where.first, {side ? (where.first.x == 0.f ? -reach : reach) : 0.f, 0.f}, where.second);
            UiBuild::backing(*arm, UiBuild::look::LINE);
            arm->getComponent<engine::Image>()->raycastTarget = false;
        }
    });
    registerOnce(e, MISSING_TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>()->sizeDelta = {400.f, 80.f};
        root.addComponent<engine::Image>();
        root.addComponent<engine::Button>();
        root.addComponent<SmartButton>();
        engine::GameObject* frame = UiBuild::object(root, "Frame");
        // Icon and texts ignore the pointer, so a press anywhere on the entry reaches its button.
        // showMissing finds the parts by position: frame, name, level.
        UiBuild::object(*frame, "Icon")->addComponent<engine::Image>()->raycastTarget = false;
        SmartText::build(root, "Name", "")->label()->raycastTarget = false;
        SmartText::build(root, "Level", "")->label()->raycastTarget = false;
    });
    // The image and the label are found by component type, so the order of the children is free
    // here.
    registerOnce(e, COST_TEMPLATE, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>();
        UiBuild::object(root, "Image")->addComponent<engine::Image>();
        SmartText::build(root, "Amount", "");
    });

    engine::GameObject* root = UiBuild::object(parent, "ResearchMenu");
    auto* r = root->getComponent<engine::RectTransform>();
    // Anchored to the parent's corners with no extra size, so the menu fills its parent.
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {0, 0};
    root->addComponent<engine::Image>();
    auto* m = root->addComponent<ResearchMenu>();
    const engine::AppInfo& app = e.app();
    // The wider the screen for its height, the faster the snap: 1920 by 960 gives 6. The lower
    // bound of 1 prevents a division by zero.
    m->snappingForce =
        static_cast<float>(app.screenWidth) * 3.f / static_cast<float>(std::max(1, app.screenHeight));
    m->researchTreeColumnPrefab = COLUMN_TEMPLATE;
    m->researchTreeHalfColumnPrefab = HALF_COLUMN_TEMPLATE;
    m->researchTreeResearchNodePrefab = NODE_TEMPLATE;
    m->researchTreeConnectionPrefab = CONNECTION_TEMPLATE;
    m->researchTreeHalfConnectionPrefab = HALF_CONNECTION_TEMPLATE;
    m->missingOneDepPrefab = MISSING_TEMPLATE;
    // The number in the name is the index that getEncoding returns.
    for (int32_t s = 0; s < CONNECTOR_SHAPES; ++s)
        m->researchTreeConnectionSprites.push_back("research/connector_" + std::to_string(s));

    // The tree: a horizontal scroll view whose content is the row of columns.
    engine::GameObject* scroll = UiBuild::object(*root, "TreeScroll");
    m->researchScroll = scroll->addComponent<engine::ScrollRect>();
    m->researchScroll->vertical = false;
    engine::GameObject* content = UiBuild::object(*scroll, "Content");
    // The same object is filled by rebuild and moved by autoScroll, so both measure from its left
    // edge.
    m->researchScroll->content = content->getComponent<engine::RectTransform>();
    m->researchTreeRow = content;

    // The running research and the queue along the bottom.
    m->runningResearchParent = UiBuild::object(*root, "RunningResearch");
    engine::GameObject* running = m->runningResearchParent;
    m->runningResearchIcon = UiBuild::object(*running, "Icon")->addComponent<engine::Image>();
    m->runningResearchIcon->raycastTarget = false;
    m->runningResearchTimeLeft = SmartText::build(*running, "TimeLeft", "");
    m->runningResearchSlider = UiBuild::object(*running, "Progress")->addComponent<engine::Slider>();
    m->runningResearchSlider->interactable = false;
    m->runningResearchDiaFinishButton = SmartButton::build(*running, "GemFinish");
    m->runningResearchDiaFinishButton->bindEditorListener([m] { m->onGemFinishClicked(); });
    m->runningResearchDiaFinishCosts =
        SmartText::build(m->runningResearchDiaFinishButton->gameObject(), "GemCost", "");
    engine::GameObject* slots = UiBuild::object(*root, "QueueSlots");
    // Three slots for waiting research, in addition to the running one. Their children's order
    // must agree with LOCKED_SLOT, FREE_SLOT and FILLED_SLOT, by which refreshSlots picks them.
    for (int32_t k = 0; k < 3; ++k) {
        engine::GameObject* slot = UiBuild::object(*slots, "Slot" + std::to_string(k));
        SmartButton* locked = SmartButton::build(*slot, "Locked");
        SmartText::build(locked->gameObject(), "Label", "§research-slot-locked§");
        locked->bindEditorListener([m] { m->btn_premiumSlotClicked(); });
        SmartText* free = SmartText::build(*UiBuild::object(*slot, "Free"), "Label", "§research-slot-free§");
        engine::GameObject* filled = UiBuild::object(*slot, "Filled");
        UiBuild::object(*filled, "Icon")->addComponent<engine::Image>()->raycastTarget = false;
        UiBuild::backing(*slot, UiBuild::look::ROW_BACKING);
        UiBuild::tile(*slot);
        free->label()->alignment = engine::RichText::Alignment::CENTER;
        m->queueElements.push_back(slot);
    }

    // The frame lays out the tree, the running research and the queue, a line of tiles.
    UiBuild::listRow(*running);
    UiBuild::grid(*slots);
    UiBuild::menuFrame(*root, "§menu-title-research§", [m] { m->close(); });

    // The detail pop-up, over everything else.
    m->popup = UiBuild::object(*root, "Popup");
    place(m->popup, 0.f, 0.f, 900.f, 700.f);
    engine::GameObject* popup = m->popup;
    popup->addComponent<engine::Image>();
    m->popUpAnimator = popup->addComponent<engine::Animator>();
    // The parameter has to exist before showPopup fires the trigger.
    m->popUpAnimator->addParameter(OPEN_TRIGGER, engine::Animator::ParameterType::TRIGGER);
    auto* close = SmartButton::build(*popup, "Close");
    place(&close->gameObject(), 420.f, 320.f, 60.f, 60.f);
    close->bindEditorListener([m] { m->closePopup(); });
    m->maxxed_out_badge = UiBuild::object(*popup, "MaxedOut");

    m->newUnitShowParent = UiBuild::object(*popup, "UnitHeader");
    engine::GameObject* unitHeader = m->newUnitShowParent;
    m->unitRotatingUnitShow = UiBuild::object(*unitHeader, "Turntable");
    m->unitName = SmartText::build(*unitHeader, "Name", "");
    m->unitClass = SmartText::build(*unitHeader, "Class", "");
    m->unitTier = SmartText::build(*unitHeader, "Tier", "");
    m->unitTierBadge = UiBuild::object(*unitHeader, "TierBadge")->addComponent<engine::Image>();
    m->specialTag = UiBuild::object(*unitHeader, "SpecialTag");

    m->newUnitUnlockParent = UiBuild::object(*popup, "UnitEffect");
    engine::GameObject* unitEffect = m->newUnitUnlockParent;
    m->unitCostsParent = UiBuild::object(*unitEffect, "TrainingCosts");
    m->trainingTimePopUpText = SmartText::build(*unitEffect, "TrainingTime", "");
    // Builds one caption and value row and stores the value label straight into the menu's field.
    // The caption is kept only where showUnitEffect hides the row by unit kind; movement passes
    // null because it is shown for every unit.
    const auto statRow = [unitEffect](const std::string& name, const std::string& caption, SmartText*& label,
                                      SmartText** captionField) {
        engine::GameObject* row = UiBuild::object(*unitEffect, name);
        SmartText* c = SmartText::build(*row, "Caption", caption);
        if (captionField) *captionField = c;
        label = SmartText::build(*row, "Value", "");
    };
    statRow("Melee", "§basedamage§", m->unitMeleeDamagePopupText, &m->meleeDamageTextPopupLa);
    statRow("Ranged", "§rangedamage§", m->unitRangedDamgePopupText, &m->rangedDamageTextPopupLa);
    statRow("AttackRange", "§attackrange§", m->unitAttackRangePopupText, &m->attackRangeTextPopupLa);
    statRow("Health", "§hp§", m->unitHealthPopupText, &m->healthTextPopupLa);
    statRow("Movement", "§movement§", m->unitMovementPopupText, nullptr);
    statRow("Collect", "§collectrate§", m->unitCollectRatePopupText, &m->collectTextPopupLA);
    statRow("Capacity", "§capacity§", m->unitCapacityPopupText, &m->capacityTextPopupLA);

    m->notUnitShowParent = UiBuild::object(*popup, "ResearchHeader");
    engine::GameObject* header = m->notUnitShowParent;
    m->researchNamePopupText = SmartText::build(*header, "Name", "");
    m->researchMiniDescPopupText = SmartText::build(*header, "MiniDesc", "");
    m->researchPopupIcon = UiBuild::object(*header, "Icon")->addComponent<engine::Image>();
    m->researchPopupSlider = UiBuild::object(*header, "Progress")->addComponent<engine::Slider>();
    m->researchPopupSlider->interactable = false;
    m->researchPopupSliderText = SmartText::build(*header, "ProgressText", "");

    m->notUnitUpgradeParent = UiBuild::object(*popup, "ResearchEffect");
    engine::GameObject* effect = m->notUnitUpgradeParent;
    m->researchFullDescPopupText = SmartText::build(*effect, "FullDesc", "");
    m->researchProductionPopupEffectText = SmartText::build(*effect, "EffectName", "");
    m->researchProductionPopupResText = SmartText::build(*effect, "Value", "");
    m->researchProductionPopupResIcon = UiBuild::object(*effect, "Icon")->addComponent<engine::Image>();
    m->researchProductionPopupCurrLevelText = SmartText::build(*effect, "CurrentLevel", "");
    m->researchProductionPopupNextLevelText = SmartText::build(*effect, "NextLevel", "");

    m->missingDepsUpgradeParent = UiBuild::object(*popup, "MissingDependencies");
    place(m->missingDepsUpgradeParent, 0.f, 100.f, 800.f, 300.f);
    SmartText::build(*m->missingDepsUpgradeParent, "Caption", "§missingresearch§");
    m->missingOneDepListParent = UiBuild::object(*m->missingDepsUpgradeParent, "List");

    // Costs and time share this row so that hiding the parent of costParent removes both. The
    // unlock button stands outside it and is switched separately.
    engine::GameObject* costRow = UiBuild::object(*popup, "CostRow");
    place(costRow, 0.f, -200.f, 800.f, 80.f);
    m->costParent = UiBuild::object(*costRow, "Costs");
    m->unlockTime = SmartText::build(*costRow, "Time", "");
    // The two point labels stand on either side of the pop-up and receive the same text from
    // showCosts.
    m->researchPowerUpgrade1 = SmartText::build(*popup, "Points1", "");
    place(&m->researchPowerUpgrade1->gameObject(), -300.f, -250.f, 150.f, 40.f);
    m->researchPowerUpgrade2 = SmartText::build(*popup, "Points2", "");
    place(&m->researchPowerUpgrade2->gameObject(), 300.f, -250.f, 150.f, 40.f);
    m->unlockButton = SmartButton::build(*popup, "Unlock");
    place(&m->unlockButton->gameObject(), 0.f, -300.f, 260.f, 80.f);
    m->unlockButton->bindEditorListener([m] { m->onUnlockClicked(); });
    // Starts closed, so the first showPopup finds it inactive and plays the opening animation.
    popup->setActive(false);

    UiBuild::popUpFrame(*popup, "§menu-title-research§");
    root->setActive(false);
    return m;
}
