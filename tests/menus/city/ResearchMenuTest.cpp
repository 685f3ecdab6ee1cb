/*
 * Checks the research menu: the layout of its tree, the pop-up of one research, the running queue,
 * the automatic scroll and the pop-up for a finished research. For the layout, the configuration
 * tables go through rebuild(), where each dependency is routed over a grid and every crossing gets
 * a shape number. For the pop-up and queue, a record and stored resources go in, and texts,
 * colours and requests to the server come out. useTree() feeds the first path, useResearch() and
 * setStorage() the second. Reports pile up during a test, so most checks compare their number
 * before and after a step.
 */
#include "menus/city/ResearchMenu.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "TownHallFixture.h"
#include "core/ui/SmartButton.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "menus/city/ResearchFinishedPopUp.h"
#include "menus/city/ResearchNode.h"
#include "world/model/ResourceManager.h"
#include "support/TutorialStages.h"

namespace {

using RC = ConfigManager::ResearchConfig;
using TreeNode = ResearchMenu::TreeNode;
using Entry = std::tuple<int32_t, int64_t, int32_t>;  // (research id, finish, level)
constexpr int64_t DAY = 86'400'000;

// The town hall's scene with the research menu on the screen canvas and the tree of the fixture laid out.
class ResearchMenuTest : public TownHallFixture {
protected:
    void SetUp() override {
        TownHallFixture::SetUp();
        ig->researchMenu = ResearchMenu::build(*canvas);
        // The hooks are static and outlive the menu, so TearDown empties them again; otherwise
        // they would carry over into the next test.
        ResearchMenu::hooks = {TutorialManager::Live::isResearchAllowed,
                               TutorialManager::Live::showTutorialBlockedFeatureWarning};
        menu().rebuild();
        eng->step(0);
    }
    void TearDown() override {
        ResearchMenu::hooks = {};
        TownHallFixture::TearDown();
    }

    ResearchMenu& menu() const { return *ig->researchMenu; }
    // My record with these research levels and queue, on the client and on the server.
    void useResearch(const std::vector<std::pair<int32_t, int32_t>>& levels,
                     const std::vector<Entry>& queue = {}) {
        // Each call starts from a fresh record, so levels and queue entries of an earlier call do
        // not remain. Levels count from 0, and -1 means never researched.
        auto record = myRecord(eng->nowMs());
        for (const auto& [id, lvl] : levels) record["scienceLevel"][static_cast<size_t>(id)] = lvl;
        for (const auto& [id, finish, lvl] : queue)
            record["runningResearch"].push_back({{"Item1", id}, {"Item2", finish}, {"Item3", lvl}});
        useRecord(record);
        claimBuildingQuests();
        research->updateCachesAfter();
    }
    // A tree of (id, grid column, row, one-dependencies) laid out anew.
    struct NodeEntry {
        int32_t column, row;
        std::vector<int32_t> deps;
    };
    // An entry's id is its position in the list, so deps name other entries by index: in {{0, 1,
    // {}}, {1, 1, {0}}} the second node depends on the first.
    void useTree(const std::vector<NodeEntry>& entries) {
        ConfigManager::editTables([&](ConfigManager::Tables& t) {
            std::vector<RC> list;
            for (const NodeEntry& s : entries) {
                RC r;
                r.id = static_cast<int32_t>(list.size());
                r.category = RC::ResearchCategory::ECONOMY;
                r.levels.resize(1);
                // Nodes stand in the even grid columns and leave the odd ones to the connectors:
                // entry column 1 becomes grid column 2, with column 1 free for the line.
                r.column = s.column * 2;
                r.row = s.row;
                r.one_dependencies = s.deps;
                r.full_dependencies.clear();
                list.push_back(r);
            }
            t.researchConfigs = list;
        });
        // The tables alone change nothing on the screen; the tree is laid out from them only here.
        menu().rebuild();
        eng->step(0);
    }
    // Each connector as "(column, row) shape", "straight" for the even columns' piece.
    std::set<std::string> connectors() const {
        std::set<std::string> out;
        for (const auto& c : menu().connectorCells())
            out.insert("(" + std::to_string(c.cell.x) + ", " + std::to_string(c.cell.y) + ") " +
                       (c.cell.x % 2 == 0 ? std::string("straight") : std::to_string(c.shape)));
        return out;
    }
    // All messages reported so far, oldest first. Callers cut off the ones that were there before
    // their own step.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& r : reports()) out.push_back(r.message);
        return out;
    }
    void setStorage(GlobalResource r, float amount) {
        me().playerResources.global_resource_storage[static_cast<size_t>(r)] = amount;
        // Moving the time of the last update to now keeps production since an earlier update from
        // being added to the amount.
        me().playerResources.last_update_realtime = eng->nowMs();
    }
    // Opens the pop-up of one research as a press on its node does. The menu itself is opened by
    // menu().open().
    void open(int32_t id) { menu().onResearchItemClicked(ConfigManager::getResearchConfig(id)); }
    bool shown(const engine::GameObject* o) const { return o && o->activeInHierarchy(); }
    bool unlockInteractable() const { return menu().unlockButton->button()->interactable; }
    std::string costText(size_t i) const {
        // at() throws when there is no such cost, so a missing element fails the test instead of
        // reading past the end.
        return menu().popupCostElements().at(i)->getComponentInChildren<engine::RichText>(true)->text;
    }
};

TEST_F(ResearchMenuTest, ShapesOfEveryPatternAndTheErrorForTheRest) {
    // Up, right, down, left.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"URDL", 0}, {"-RDL", 1}, {"U-DL", 2}, {"UR-L", 3},  {"URD-", 4},  {"--DL", 5},  {"-R-L", 6},
        {"-RD-", 7}, {"U--L", 8}, {"U-D-", 9}, {"UR--", 10}, {"----", -1}, {"U---", -1}, {"---L", -1}};
    // A letter means that the cell has an arm on that side. The eleven patterns with two or more
    // arms have the shapes 0 to 10; with one arm or none there is nothing to join, and the result
    // is -1.
    for (const auto& [pattern, shape] : cases) {
        SCOPED_TRACE(pattern);
        TreeNode n;
        // TreeNode takes its flags as node, down, right, up, left, so the letters are picked out
        // of the pattern in that order. The sum is not used because + changes n itself.
        n + TreeNode{false, pattern[2] == 'D', pattern[1] == 'R', pattern[0] == 'U', pattern[3] == 'L'};
        const size_t before = reports().size();
        EXPECT_EQ(ResearchMenu::getEncoding(n), shape);
        // A pattern without a shape is reported exactly once, the others not at all.
        EXPECT_EQ(reports().size(), before + (shape < 0 ? 1 : 0));
        if (shape < 0) {
            EXPECT_EQ(reports().back().message, "ERROR");
        }
    }
    // The sum changes its left side in place and keeps its node flag.
    TreeNode a{true};
    TreeNode& sum = a + TreeNode::r() + TreeNode::u();
    EXPECT_EQ(&sum, &a);
    EXPECT_TRUE(a.isResearchNode && a.right && a.up && !a.down && !a.left);
}

TEST_F(ResearchMenuTest, RoutesConnectorsAroundTheNodes) {
    struct Case {
        const char* name;
        std::vector<NodeEntry> tree;
        std::set<std::string> cells;
        std::string error;  // the one error reported, if any
    };
    // Cells are given in grid columns, nodes in entry columns. In "upwards" the line from grid (0,
    // 2) to (2, 0) enters column 1 at row 2 from the left and turns up (8), passes row 1 (9), and
    // leaves row 0 to the right (7). In "around a node in the end row" the node at grid (2, 2)
    // keeps the line in row 0 until column 3, where it goes down. With row 0 blocked as well, no
    // line is drawn.
    const Case cases[] = {
        {"same row", {{0, 1, {}}, {1, 1, {0}}}, {"(1, 1) 6"}, ""},
        {"upwards", {{0, 2, {}}, {1, 0, {0}}}, {"(1, 2) 8", "(1, 1) 9", "(1, 0) 7"}, ""},
        {"around a node in the end row",
         {{0, 0, {}}, {3, 2, {0}}, {1, 2, {}}},
         {"(1, 0) 6", "(2, 0) straight", "(3, 0) 5", "(3, 1) 9", "(3, 2) 10", "(4, 2) straight", "(5, 2) 6"},
         ""},
        {"blocked in the start row",
         {{0, 0, {}}, {3, 2, {0}}, {1, 2, {}}, {1, 0, {}}},
         {},
         "RESEARCH NODE: 0 1"},
        {"target left of the source", {{1, 0, {}}, {0, 0, {0}}}, {}, "RESEARCH NODE2: 0 1"},
        {"three branches",
         {{0, 1, {}}, {1, 0, {0}}, {1, 2, {0}}, {1, 1, {0}}},
         {"(1, 0) 7", "(1, 1) 0", "(1, 2) 10"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = reports().size();
        useTree(c.tree);
        EXPECT_EQ(connectors(), c.cells);
        const std::vector<std::string> all = errors();
        // Only the messages this case added, since the reports of earlier cases are still in the
        // list.
        const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(added, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        // A dependency that cannot be drawn costs only its line; the nodes are all placed.
        EXPECT_EQ(menu().researchNodes->size(), c.tree.size());
    }
}

// An odd column's piece draws its shape as lines from the middle of its cell to each side it joins.
TEST_F(ResearchMenuTest, ConnectorPiecesDrawTheArmsOfTheirShape) {
    useTree({{0, 1, {}}, {1, 0, {0}}, {1, 2, {0}}, {1, 1, {0}}});
    const auto arms = [this](int32_t row) {
        std::set<std::string> out;
        // From the tree to the piece: grid column 1, the cell of that row, and the connector
        // inside the cell.
        engine::GameObject* piece = menu().researchTreeRow->child(1)->child(row)->child(0);
        for (engine::GameObject* arm : piece->children())
            if (arm->activeSelf()) out.insert(arm->name());
        return out;
    };
    // Row 0 has shape 7 (right and down), row 1 shape 0 (all four sides) and row 2 shape 10 (up
    // and right).
    EXPECT_EQ(arms(0), (std::set<std::string>{"Down", "Right"}));
    EXPECT_EQ(arms(1), (std::set<std::string>{"Down", "Left", "Right", "Up"}));
    EXPECT_EQ(arms(2), (std::set<std::string>{"Right", "Up"}));
}

TEST_F(ResearchMenuTest, TheFixtureTreeAndTheMendsOfBrokenTrees) {
    // 68 nodes, one straight connector per one-dependency.
    EXPECT_EQ(menu().researchNodes->size(), 68u);
    EXPECT_EQ(menu().connectorCells().size(), 59u);
    // Shape 6 joins left and right only, as every line here runs along a single row.
    for (const auto& c : menu().connectorCells()) EXPECT_EQ(c.shape, 6);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(menu().researchTreeRow->childCount(), 15);  // columns 0 to 14

    // A dependency naming no research is reported and draws no line.
    useTree({{0, 0, {}}, {1, 0, {0, 99}}});
    // The valid dependency of the same research keeps its line.
    EXPECT_EQ(connectors(), (std::set<std::string>{"(1, 0) 6"}));
    EXPECT_FALSE(reports().empty());

    // Two researches in one cell: the nodes so far, no connectors, and the menu still works.
    useTree({{0, 0, {}}, {1, 0, {0}}, {1, 0, {}}, {2, 0, {1}}});
    EXPECT_EQ(errors().back(), "DOUBLE RESEARCH: 2");
    EXPECT_TRUE(menu().connectorCells().empty());
    // Researches 0, 1 and 2 have nodes. The layout stops at the clash, so research 3 gets none,
    // and a scroll to it must not start.
    EXPECT_EQ(menu().researchNodes->size(), 3u);
    EXPECT_EQ(menu().getResearchNode(3), nullptr);
    menu().redisplay();
    menu().scrollToMissingResearch(3, true);
    EXPECT_FALSE(menu().isInAutoScroll);
}

TEST_F(ResearchMenuTest, PositionsOutsideTheTreeAreReportedAndDrawNeitherNodeNorLine) {
    // Grid positions as the configuration reader leaves them (columns already doubled, saturated).
    struct Case {
        const char* name;
        int32_t column, row;  // of research 1, which depends on research 0 at (0, 0)
        bool sourceOutside;   // research 1 is the source of the line instead
    };
    const Case cases[] = {
        {"target at row -1", 2, -1, false},
        {"source at row -1", 0, -1, true},
        {"target at column -2", -2, 0, false},
        {"source far right", 4000, 0, true},
        {"target far down", 2, 2000, false},
        {"target far right", 3000, 0, false},
        {"target at the smallest row", 2, std::numeric_limits<int32_t>::min(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigManager::editTables([&](ConfigManager::Tables& t) {
            RC fixed, outside;
            fixed.id = 0;
            outside.id = 1;
            // Takes the addresses so that the loop fills the two objects themselves and not
            // copies.
            for (RC* r : {&fixed, &outside}) {
                r->category = RC::ResearchCategory::ECONOMY;
                r->levels.resize(1);
            }
            outside.column = c.column;
            outside.row = c.row;
            // The dependency is turned round here: the research inside moves to grid column 2 and
            // depends on the one outside, so that the line would have to start beyond the grid.
            if (c.sourceOutside) {
                fixed.column = 2;
                fixed.one_dependencies = {1};
            } else {
                outside.one_dependencies = {0};
            }
            t.researchConfigs = {fixed, outside};
        });
        const size_t before = reports().size();
        menu().rebuild();
        eng->step(0);
        const std::vector<std::string> all = errors();
        const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        ASSERT_FALSE(added.empty());
        // rfind() from position 0 that returns 0 means "starts with". Only the first message is
        // checked, as others may follow it.
        EXPECT_EQ(added.front().rfind("research 1: position", 0), 0u) << added.front();
        EXPECT_TRUE(menu().connectorCells().empty());
        EXPECT_EQ(menu().researchNodes->size(), 1u);
        EXPECT_EQ(menu().getResearchNode(1), nullptr);
        // The grid holds the research inside it, no more.
        EXPECT_EQ(menu().researchTreeRow->childCount(), c.sourceOutside ? 3 : 1);
        EXPECT_EQ(menu().researchTreeRow->child(0)->childCount(), 10);  // the template's rows
    }
}

TEST_F(ResearchMenuTest, TheRoutingKeepsItsLinesInsideTheGrid) {
    // Called with a grid that does not reach the ends: no line, reported, nothing written outside.
    ResearchMenu::Grid grid(3, std::vector<std::optional<TreeNode>>(2));
    RC from, to;
    from.id = 0;
    to.id = 1;
    to.column = 2;
    to.row = -1;
    const size_t before = reports().size();
    // The grid has the rows 0 and 1, so -1 lies above it and 5 below it. Row 1 is the last one
    // inside, and the path to it is found.
    EXPECT_FALSE(ResearchMenu::buildPath(grid, from, to));
    EXPECT_EQ(reports().size(), before + 1);
    to.row = 5;
    EXPECT_FALSE(ResearchMenu::buildPath(grid, from, to));
    to.row = 1;
    const auto path = ResearchMenu::buildPath(grid, from, to);
    ASSERT_TRUE(path);
    EXPECT_FALSE(path->empty());
}

TEST_F(ResearchMenuTest, MissingTemplatesAreReportedAndLeaveTheirPiecesOut) {
    struct Case {
        const char* name;
        // A pointer to the member that holds the template's name, so that the loop can replace one
        // name at a time.
        std::string ResearchMenu::*prefab;
        size_t nodes, connectors;
        int columns;
    };
    // Without either kind of column there is no place for anything. Without the node template the
    // lines remain, and without either connection template no connector is kept, while all the
    // nodes stay.
    const Case cases[] = {
        {"column", &ResearchMenu::researchTreeColumnPrefab, 0, 0, 0},
        {"half column", &ResearchMenu::researchTreeHalfColumnPrefab, 0, 0, 0},
        {"node", &ResearchMenu::researchTreeResearchNodePrefab, 0, 59, 15},
        {"straight connection", &ResearchMenu::researchTreeConnectionPrefab, 68, 0, 15},
        {"half connection", &ResearchMenu::researchTreeHalfConnectionPrefab, 68, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The menu is shared by the cases, so each name is put back before the next one is
        // replaced.
        const std::string kept = menu().*c.prefab;
        menu().*c.prefab = "NoSuchTemplate";
        const size_t before = reports().size();
        menu().rebuild();
        eng->step(0);
        // One report for the missing template, not one for each of the 68 nodes or 59 lines that
        // needed it.
        EXPECT_EQ(reports().size(), before + 1) << "reported once";
        EXPECT_EQ(menu().researchNodes->size(), c.nodes);
        EXPECT_EQ(menu().connectorCells().size(), c.connectors);
        EXPECT_EQ(menu().researchTreeRow->childCount(), c.columns);
        menu().*c.prefab = kept;
    }
    menu().rebuild();
    // With all names restored, a rebuild brings the full tree back, so a failed layout leaves
    // nothing behind that blocks the next.
    EXPECT_EQ(menu().researchNodes->size(), 68u);

    // The pop-up without its cost and missing-research templates: the rest of it, reported.
    g->uiStorage->resourceCostElement = "NoSuchCost";
    useResearch({{1, 0}});
    size_t before = reports().size();
    open(2);
    EXPECT_TRUE(menu().popup->activeSelf());
    EXPECT_TRUE(menu().popupCostElements().empty());
    EXPECT_EQ(text(menu().researchPopupSliderText), "0 / 3");
    EXPECT_EQ(reports().size(), before + 1);
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        // Makes research 9 a settler research whose limit 0 points at the unit's first level, so
        // the pop-up has unit costs to show.
        RC& unit = t.researchConfigs.at(9);
        unit.unitType = PlayerEntityType::SETTLER;
        unit.levels.at(0).limit = 0;
        t.unitConfigs.at(0).levels.at(0).costs = {{GlobalResource::GOLD, 100}};
    });
    useResearch({{8, 0}});
    before = reports().size();
    open(9);
    EXPECT_TRUE(menu().newUnitShowParent->activeSelf());
    EXPECT_TRUE(menu().unitCostElements().empty());
    // Only an increase is asked for, because the research's own costs and the unit's costs both
    // lack their element.
    EXPECT_GT(reports().size(), before);
    menu().missingOneDepPrefab = "NoSuchEntry";
    useResearch({});
    before = reports().size();
    // Nothing is researched in this record, so research 16 has a prerequisite to list, and its
    // entry has no template.
    open(16);
    EXPECT_TRUE(menu().missingDepsUpgradeParent->activeSelf());
    EXPECT_TRUE(menu().missingEntries().empty());
    EXPECT_EQ(reports().size(), before + 1);
}

TEST_F(ResearchMenuTest, NodesShowLevelsPrerequisitesAndBadges) {
    // Research 0 at level 0 of 1; research 2 (one-dependency 1) and 16 (full dependency 8) wait on theirs.
    useResearch({{1, 0}, {8, 1}});
    menu().redisplay();
    struct Case {
        int32_t id;
        std::string level;
        float progress;
        bool met;
        std::string badge;  // "" hidden
    };
    // The badge names are read from a node, and one node serves for all the cases.
    const ResearchNode& any = *menu().getResearchNode(0);
    // The text shows levels reached, one more than the stored level: level 0 of one gives "1/1"
    // and a full slider, and -1 of three gives "0/3".
    const Case cases[] = {
        {0, "1/1", 1.f, true, any.ifSpecialTech},  // special, in the list
        {2, "0/3", 0.f, true, any.ifSpecialTech},  // its one-dependency at level 0
        {16, "0/2", 0.f, false, ""},               // full dependency 8 at 1 of 3; economy
        {9, "0/1", 0.f, true, any.ifUnitTech},     // unit
        {10, "0/2", 0.f, false, ""},               // economy, one-dependency 9 not researched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ResearchNode& n = *menu().getResearchNode(c.id);
        EXPECT_EQ(text(n.researchLvl), c.level);
        EXPECT_FLOAT_EQ(n.progressSlider->value(), c.progress);
        // The shine, the golden border and the coloured icon follow the prerequisites and not the
        // research's own level: research 2 has them at 0/3 because research 1 is at level 0.
        EXPECT_EQ(n.reachedShine->activeSelf(), c.met);
        EXPECT_EQ(n.borderIcon->spriteName, c.met ? n.goldenBorder : n.greyBorder);
        EXPECT_EQ(n.researchIcon->spriteName,
                  (c.met ? "research/icon/" : "research/icon_grey/") + std::to_string(c.id));
        EXPECT_EQ(n.typeIcon->gameObject().activeSelf(), !c.badge.empty());
        if (!c.badge.empty()) {
            EXPECT_EQ(n.typeIcon->spriteName, c.badge);
        }
    }
    useResearch({{1, 0}, {8, 2}});
    menu().redisplay();
    // Level 2 is the last of research 8's three levels, and only that satisfies a full dependency.
    EXPECT_TRUE(menu().getResearchNode(16)->reachedShine->activeSelf());
}

TEST_F(ResearchMenuTest, PopupLevelsQueueAndUnlock) {
    const int64_t now = eng->nowMs();
    routes->setSettings({[] { return ActionFixtureClock::now(); }, true});
    setAccount({{"premiumUntil", now + DAY}});
    // Research 2 (3 levels, a count research) never researched, levels 0 and 1 queued.
    useResearch({{1, 0}}, {{2, now + 60'000, 0}, {2, now + 120'000, 1}});
    menu().open(false);
    eng->step(0);
    open(2);
    EXPECT_TRUE(menu().popup->activeSelf());
    EXPECT_EQ(menu().selectedResearchId, 2);
    // Queued levels count as reached: none is researched, but levels 0 and 1 are queued, so the
    // slider stands at 2 of 3 and the pop-up offers the third.
    EXPECT_EQ(text(menu().researchPopupSliderText), "2 / 3");
    EXPECT_EQ(text(menu().researchProductionPopupNextLevelText), "<color=green>3</color>");
    EXPECT_EQ(costText(0), "450");
    EXPECT_TRUE(unlockInteractable());
    tap(menu().unlockButton->gameObject());
    // The pop-up closes and the selection is cleared at the press, before the server's answer is
    // waited for.
    EXPECT_FALSE(menu().popup->activeSelf());
    EXPECT_EQ(menu().selectedResearchId, -1);
    ASSERT_TRUE(waitForAnswers("research", 1));
    // Research 2 at level 2, the first level after the two already queued.
    EXPECT_EQ(bodies("research"), (std::vector<nlohmann::json>{{{"Item1", 2}, {"Item2", 2}}}));

    // Now maxed out: badge, no costs, no button, the last level's values as gains.
    open(2);
    EXPECT_TRUE(menu().maxxed_out_badge->activeSelf());
    EXPECT_FALSE(menu().unlockButton->gameObject().activeSelf());
    EXPECT_FALSE(menu().costParent->parent()->activeSelf());
    EXPECT_TRUE(menu().popupCostElements().empty());
    EXPECT_EQ(text(menu().researchPopupSliderText), "3 / 3");
    EXPECT_EQ(plain(text(menu().researchProductionPopupResText)), "+ 3");
}

TEST_F(ResearchMenuTest, PopupEffectTextsAndCosts) {
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        // A settler research whose tier 1 costs 120 gold after 100 for tier 0, at cost factor 2.
        RC& unit = t.researchConfigs.at(9);
        unit.unitType = PlayerEntityType::SETTLER;
        unit.levels.at(0).limit = 1;
        auto& settler = t.unitConfigs.at(0);
        settler.levels.resize(1);
        settler.levels[0].costs = {{GlobalResource::GOLD, 100}};
        // A second level is copied from the first, so that only its tier and costs need to differ.
        settler.levels.push_back(settler.levels[0]);
        settler.levels[1].tier = 1;
        settler.levels[1].costs = {{GlobalResource::GOLD, 120}};
        t.settlerCostFactors.assign(10, 2);
        // Research 10 normally waits on 9, which stays unresearched here; waiting on 8 instead
        // opens both for the test.
        t.researchConfigs.at(10).one_dependencies = {8};
        // A count research of limits 3 and 5.
        t.researchConfigs.at(43).levels.at(0).limit = 3;
        t.researchConfigs.at(43).levels.at(1).limit = 5;
    });
    // 8 researched (the prerequisite of 9 and 10), 10 at level 0 of 0.05 -> 0.1, 43 at level 0.
    useResearch({{8, 0}, {9, -1}, {10, 0}, {42, 0}, {43, 0}});
    struct Case {
        int32_t id;
        SmartText* ResearchMenu::*label;
        std::string want;
    };
    // The texts show the present value and the gain: 0.05 to 0.1 reads 5% + 5%, and limits 3 to 5
    // read 3 + 2. Research 9 comes last so that its pop-up is still open for the checks after the
    // loop.
    const Case cases[] = {
        {10, &ResearchMenu::researchProductionPopupResText, "5% + 5%"},
        {43, &ResearchMenu::researchProductionPopupResText, "3 + 2"},
        {9, &ResearchMenu::trainingTimePopUpText, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        open(c.id);
        if (!c.want.empty()) {
            EXPECT_EQ(plain(text(menu().*c.label)), c.want);
        }
    }
    // Research 9 shows the settler's tier 1 against tier 0.
    ASSERT_EQ(menu().unitCostElements().size(), 1u);
    // At cost factor 2, tier 0 costs 200 gold and tier 1 costs 240. The pop-up shows the old price
    // and the 40 on top.
    EXPECT_EQ(menu().unitCostElements()[0]->getComponentInChildren<engine::RichText>(true)->text,
              "200\n <color=red>+40");
    // Tiers are stored from 0 and shown from 1.
    EXPECT_EQ(text(menu().unitTier), "TIER 2");
    EXPECT_TRUE(menu().newUnitShowParent->activeSelf());
    EXPECT_FALSE(menu().notUnitShowParent->activeSelf());

    // A unit level the configuration does not hold is reported and shows nothing.
    menu().closePopup();
    ConfigManager::editTables(
        [](ConfigManager::Tables& t) { t.researchConfigs.at(9).levels.at(0).limit = 99; });
    const size_t before = reports().size();
    open(9);
    EXPECT_EQ(reports().size(), before + 1);
    EXPECT_FALSE(menu().popup->activeSelf());
    // The refusal also leaves no research selected, just as closing the pop-up does.
    EXPECT_EQ(menu().selectedResearchId, -1);
}

TEST_F(ResearchMenuTest, MissingPrerequisitesFullQueueAndWaitingCosts) {
    // Research 16 waits on full dependency 8 (3 levels); 10 on one-dependency 9.
    ConfigManager::editTables(
        [](ConfigManager::Tables& t) { t.researchConfigs.at(16).one_dependencies = {9}; });
    // The dependencies have changed, so the tree is laid out again before the pop-up is used.
    menu().rebuild();
    open(16);
    ASSERT_EQ(menu().missingEntries().size(), 2u);
    // The one-dependency 9 comes first and asks for its first level. The full dependency 8 asks
    // for its last, the third.
    EXPECT_EQ(text(menu().missingEntries()[0]->child(2)), "Lvl. 1");
    EXPECT_EQ(text(menu().missingEntries()[1]->child(2)), "Lvl. 3");
    EXPECT_FALSE(menu().unlockButton->gameObject().activeSelf());
    EXPECT_TRUE(menu().missingDepsUpgradeParent->activeSelf());
    // The checks so far read the pop-up directly, but the tap below goes through the screen, so
    // the menu has to be open.
    menu().open(false);
    eng->step(0);
    open(16);
    // The list of what is missing lies below the pop-up's fold: the player scrolls down to it.
    eng->step(0);
    ASSERT_TRUE(menu().popup->find("Panel/Body"));
    menu().popup->find("Panel/Body")->getComponent<engine::ScrollRect>()->setNormalizedPosition({0.f, 0.f});
    tap(*menu().missingEntries()[1]);
    EXPECT_TRUE(menu().isInAutoScroll);
    // The scroll aims at the column, two parents above the node: the node's cell, then the column
    // that holds the cell.
    EXPECT_EQ(menu().researchToSnapTo, menu().getResearchNode(8)->gameObject().parent()->parent());
    // The tap also selects the missing research.
    EXPECT_EQ(menu().selectedResearchId, 8);

    // A full queue greys the button.
    const int64_t now = eng->nowMs();
    ConfigManager::editTables([](ConfigManager::Tables& t) { t.nonPremiumResearchQueueLength = 1; });
    useResearch({}, {{1, now + 60'000, 0}});
    open(8);
    EXPECT_TRUE(menu().unlockButton->gameObject().activeSelf());
    // With a queue length of 1, the one running research fills the queue. The button stays visible
    // but greyed, unlike with missing prerequisites, which hide it.
    EXPECT_FALSE(unlockInteractable());

    // A cost that turns affordable reopens the pop-up in normal colours.
    useResearch({});
    // 10 science against a price of 450, so the one cost is waited for.
    setStorage(GlobalResource::SCIENCE, 10);
    open(8);
    EXPECT_EQ(menu().waitingForResourcesCount, 1);
    EXPECT_FALSE(unlockInteractable());
    EXPECT_EQ(menu().popupCostElements().at(0)->getComponentInChildren<engine::RichText>(true)->color,
              g->uiStorage->cannotAffordCostColor);
    setStorage(GlobalResource::SCIENCE, 5000);
    // No new press is needed: the open pop-up notices in its update that the amount has been
    // reached.
    eng->step(0);
    EXPECT_EQ(menu().waitingForResourcesCount, 0);
    EXPECT_TRUE(unlockInteractable());
    EXPECT_NE(menu().popupCostElements().at(0)->getComponentInChildren<engine::RichText>(true)->color,
              g->uiStorage->cannotAffordCostColor);
    EXPECT_EQ(costText(0), "450");

    // A tutorial that refuses: the toast only.
    menu().closePopup();
    TutorialAllowances{.research = 1}.install(*eng);
    open(8);
    // The pop-up was closed beforehand, so that it is inactive here shows that the press did not
    // open it.
    EXPECT_FALSE(menu().popup->activeSelf());
    EXPECT_EQ(warningText(), "finish_tutorial_first");
}

TEST_F(ResearchMenuTest, RunningResearchQueueSlotsAndGemFinish) {
    const int64_t now = eng->nowMs();
    ConfigManager::editTables([](ConfigManager::Tables& t) {
        t.nonPremiumResearchQueueLength = 2;
        t.premiumResearchQueueLength = 4;
    });
    useResearch({}, {{1, now + 50'000, 0}, {3, now + 300'000, 0}});
    menu().open(false);
    eng->step(0);
    EXPECT_TRUE(menu().runningResearchParent->activeSelf());
    // The head of the queue has its own panel, and the slots show what comes after it.
    EXPECT_EQ(menu().runningResearchIcon->spriteName, "research/icon/1");
    // Level 0 of research 1 lasts 100 s in the fixture... whatever it lasts, half is left or less.
    const int64_t duration = ConfigManager::getResearchConfig(1).levels[0].duration;
    // One less the share of time that is left, kept between 0 and 1. With 50 s left of 100 s this
    // is 0.5.
    EXPECT_FLOAT_EQ(menu().runningResearchSlider->value(),
                    std::clamp(1.f - 50'000.f / static_cast<float>(duration), 0.f, 1.f));
    // Each slot has one child for each state, in the order of the names. Two active children in
    // one slot would run their names together and fail the comparison.
    const auto slots = [this] {
        std::string out;
        for (engine::GameObject* slot : menu().queueElements) {
            if (!out.empty()) out += ",";
            const char* names[] = {"locked", "free", "filled"};
            for (int32_t c = 0; c < 3; ++c)
                if (slot->child(c)->activeSelf()) out += names[c];
        }
        return out;
    };
    // A queue length of 2 is the head and one waiting research, so only the first slot is open,
    // and research 3 fills it. Premium's length of 4 opens the other two, which are empty.
    EXPECT_EQ(slots(), "filled,locked,locked");
    EXPECT_EQ(menu().queueElements[0]->child(2)->child(0)->getComponent<engine::Image>()->spriteName,
              "research/icon/3");
    setAccount({{"premiumUntil", now + DAY}});
    eng->step(0);
    EXPECT_EQ(slots(), "filled,free,free");

    // A level of 0 ms reads 1; a level beyond the configuration shows no slider.
    ConfigManager::editTables(
        [](ConfigManager::Tables& t) { t.researchConfigs.at(1).levels[0].duration = 0; });
    eng->step(0);
    // The length of the level is the divisor of the progress, so zero needs a value of its own:
    // finished.
    EXPECT_FLOAT_EQ(menu().runningResearchSlider->value(), 1.f);
    useResearch({{1, 1}}, {{1, now + 50'000, 2}});
    eng->step(0);
    EXPECT_FALSE(menu().runningResearchSlider->gameObject().activeSelf());

    // Too few gems open the gem packs; enough finish the head.
    useResearch({}, {{1, now + 50'000, 0}});
    setStorage(GlobalResource::DIAMOND, 0);
    tap(menu().runningResearchDiaFinishButton->gameObject());
    EXPECT_TRUE(ig->shopMenu->isOpen());
    // The route's name ends in a space, here and in the wait below. Under another name this check
    // would pass without proving anything.
    EXPECT_TRUE(servers->worldServer().requests("finishResearch ").empty());
    OverlayMenu::closeAll();
    setStorage(GlobalResource::DIAMOND, 5000);
    menu().onGemFinishClicked();
    // The level is already raised on the client before the server's answer is waited for.
    EXPECT_EQ(research->getScienceLevel(1), 0);
    ASSERT_TRUE(waitForAnswers("finishResearch ", 1));
}

TEST_F(ResearchMenuTest, ScrollsToTheResearchOnOpenThenStops) {
    menu().scrollToResOnOpen = 63;  // column 14
    menu().open(false);
    eng->step(0);
    // The request is used up by the opening, so a later one does not scroll there again.
    EXPECT_EQ(menu().scrollToResOnOpen, -1);
    EXPECT_TRUE(menu().isInAutoScroll);
    // The column's middle: columns stand from the content's left edge.
    const auto* column = menu().researchToSnapTo->getComponent<engine::RectTransform>();
    // The content moves left by the distance to the column's middle, hence the minus: a column at
    // 1000 with a width of 200 gives -1100.
    const float target = -(column->anchoredPosition.x + column->sizeDelta.x * 0.5f);
    auto& content = *menu().researchScroll->content.get();
    // At most 200 frames of a sixtieth of a second, so a scroll that never ends fails the next
    // check instead of hanging the test.
    for (int i = 0; i < 200 && menu().isInAutoScroll; ++i) eng->step(1.f / 60.f);
    EXPECT_FALSE(menu().isInAutoScroll);
    // The scroll may stop as soon as it is within the snap distance; it need not meet the target
    // exactly.
    EXPECT_LT(std::fabs(content.anchoredPosition.x - target), ResearchMenu::SNAP_DISTANCE);
    // It stays where the scroll stopped.
    const float stopped = content.anchoredPosition.x;
    eng->step(1.f / 60.f);
    EXPECT_EQ(content.anchoredPosition.x, stopped);
}

TEST_F(ResearchMenuTest, FinishedPopUpAtTheLastLevelAndBefore) {
    ResearchFinishedPopUp* popUp = ResearchFinishedPopUp::build(*canvas);
    // The id is set before the pop-up opens, so that it is there when the texts are filled in.
    ig->eventBar->showResearchFinishedPopUp = [popUp](int32_t id) {
        popUp->researchID = id;
        popUp->open(false);
    };
    useResearch({{2, 2}, {5, 0}});
    struct Case {
        int32_t id;
        std::string level, progress;
    };
    // Research 2 stands at level 2, the last of three, and reads as maxed out. Research 5 at level
    // 0 has reached one of three.
    const Case cases[] = {{2, "<color=#FFDE00>maxedout", "3 / 3"}, {5, "<color=#19FF00>+1 level", "1 / 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A tap on the bar's button for that research opens the pop-up.
        ig->eventBar->showResearchFinishedEvent(c.id);
        SmartButton* tap = ig->eventBar->findButton({EventBar::EventKind::RESEARCH_FINISHED, c.id});
        ASSERT_TRUE(tap);
        tap->button()->click();
        eng->step(0);
        EXPECT_TRUE(popUp->isOpen());
        EXPECT_EQ(text(popUp->newLevelText), c.level);
        EXPECT_EQ(text(popUp->techProgressText), c.progress);
        EXPECT_EQ(text(popUp->techDescText), "RESEARCH" + std::to_string(c.id) + "_desc");
        EXPECT_EQ(popUp->techIcon->spriteName, "research/icon/" + std::to_string(c.id));
        // Closed again, so that the next case's isOpen() check proves a new opening.
        popUp->close();
        eng->step(0);
    }
}

}  // namespace
