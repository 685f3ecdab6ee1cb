#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/ui/OverlayMenu.h"
#include "engine/Event.h"
#include "world/rules/ConfigManager.h"

class ResearchNode;
class SmartButton;
class SmartText;
namespace engine {
class Animator;
class GameObject;
class Image;
class ScrollRect;
class Slider;
}  // namespace engine

// The research screen: the world's research tree as a horizontally scrolling grid of nodes joined by
// connector pieces, the running research with its time left and gem price, the queue slots, and the
// detail pop-up of the tapped research with its costs, duration, effect and start button. The tree
// is laid out once per in-game scene (rebuild); research rules live in the research controller,
// whose change event redisplays the menu. One per in-game scene (IG::researchMenu). Main thread.
class ResearchMenu final : public OverlayMenu {
public:
    using ResearchConfig = ConfigManager::ResearchConfig;

    // One connector cell of the grid: the directions it joins (up = row - 1, down = row + 1,
    // left = column - 1, right = column + 1).
    struct TreeNode {
        bool isResearchNode = false;
        bool down = false, right = false, up = false, left = false;

        static TreeNode r() { return {false, false, true, false, false}; }
        static TreeNode l() { return {false, false, false, false, true}; }
        static TreeNode u() { return {false, false, false, true, false}; }
        static TreeNode d() { return {false, true, false, false, false}; }
        // ORs b's four directions into this node and returns it.
        TreeNode& operator+(const TreeNode& b);
    };
    // [column][row]; an empty cell holds none. Lives only during rebuild.
    using Grid = std::vector<std::vector<std::optional<TreeNode>>>;
    using Path = std::vector<std::pair<Int2D, TreeNode>>;

    // The largest tree laid out: grid columns (the nodes stand in the even ones) and rows. A research
    // positioned outside is reported and left out with its lines, so a damaged configuration can
    // neither write outside the grid nor make it huge.
    static constexpr int32_t MAX_COLUMNS = 400, MAX_ROWS = 100;

    // Where rebuild puts the tree's pieces, worked out from the configuration alone.
    struct Layout {
        int32_t columns = 0, rows = 0;  // the grid's size; 0 when no research lies inside the bounds
        std::vector<std::pair<size_t, Int2D>> nodes;  // list position and cell of each node, in list order
        Grid grid;                                    // the nodes and the routed lines' pieces
    };

    // A connector piece that rebuild placed: grid cell, and its shape (-1 in even columns, whose
    // piece is the straight one, and for a pattern without a shape).
    struct ConnectorCell {
        Int2D cell;
        int32_t shape = -1;
    };

    // What the menu asks of the tutorials, installed by the scene builder. Unset: every research
    // allowed.
    struct Hooks {
        std::function<bool(int32_t)> isResearchAllowed;
        std::function<void()> showTutorialBlockedFeatureWarning;
    };
    static inline Hooks hooks;

    // Children of a queue slot and of a missing-dependency entry.
    enum SlotChild : int32_t { LOCKED_SLOT = 0, FREE_SLOT = 1, FILLED_SLOT = 2 };
    static constexpr int32_t CONNECTOR_SHAPES = 11;
    static constexpr float SNAP_DISTANCE = 10.f;

    ResearchMenu();

    // Lays out the tree of the loaded world configuration: columns, nodes, connector pieces.
    void rebuild();
    // Refreshes the running research block and every node; hides the pop-up.
    void redisplay();
    // Opens or refreshes the detail pop-up of that research.
    void onResearchItemClicked(const ResearchConfig& rc);
    // Queues the level after everything already queued of the pop-up's research.
    void onUnlockClicked();
    // Finishes the running research for gems, or opens the gem offers when DIAMOND does not cover it.
    void onGemFinishClicked();
    void btn_premiumSlotClicked();
    void closePopup();
    // Closes the pop-up and scrolls to the column of that research's node; openDirectly also opens
    // its pop-up.
    void scrollToMissingResearch(int32_t researchId, bool openDirectly);
    // The node of that research; null before rebuild and for a research without a node.
    ResearchNode* getResearchNode(int32_t researchId) const;

    // The grid, nodes and lines of the tree of these researches. Two researches at one cell end the
    // layout there, before any line; that, a position outside the bounds and a line that cannot be
    // routed are reported.
    static Layout layOut(const std::vector<ResearchConfig>& configs);
    // The route of the line from one research to another over the grid; none (reported) when it
    // cannot be routed or either end lies outside the grid.
    static std::optional<Path> buildPath(const Grid& grid, const ResearchConfig& from,
                                         const ResearchConfig& to);
    // The connector shape of a cell's directions (0..10); -1, reported, for a pattern without one.
    static int32_t getEncoding(const TreeNode& node);

    // ---- set when the scene is built
    engine::GameObject* researchTreeRow = nullptr;
    std::string researchTreeColumnPrefab, researchTreeHalfColumnPrefab, researchTreeResearchNodePrefab,
        researchTreeConnectionPrefab, researchTreeHalfConnectionPrefab;
    std::vector<std::string> researchTreeConnectionSprites;
    engine::ScrollRect* researchScroll = nullptr;

    engine::GameObject* runningResearchParent = nullptr;
    engine::Image* runningResearchIcon = nullptr;
    SmartText* runningResearchTimeLeft = nullptr;
    SmartText* runningResearchDiaFinishCosts = nullptr;
    SmartButton* runningResearchDiaFinishButton = nullptr;
    engine::Slider* runningResearchSlider = nullptr;
    std::vector<engine::GameObject*> queueElements;

    // The detail pop-up.
    engine::GameObject* popup = nullptr;
    engine::Animator* popUpAnimator = nullptr;
    SmartButton* unlockButton = nullptr;
    SmartText* unlockTime = nullptr;
    engine::GameObject* costParent = nullptr;  // its parent is the whole cost row
    engine::GameObject* maxxed_out_badge = nullptr;
    SmartText* researchPowerUpgrade1 = nullptr;
    SmartText* researchPowerUpgrade2 = nullptr;

    engine::GameObject* newUnitShowParent = nullptr;
    engine::GameObject* newUnitUnlockParent = nullptr;
    engine::GameObject* unitRotatingUnitShow = nullptr;
    SmartText* unitName = nullptr;
    SmartText* unitClass = nullptr;
    SmartText* unitTier = nullptr;
    engine::Image* unitTierBadge = nullptr;
    engine::GameObject* specialTag = nullptr;
    engine::GameObject* unitCostsParent = nullptr;
    SmartText* trainingTimePopUpText = nullptr;
    SmartText* unitMeleeDamagePopupText = nullptr;
    SmartText* unitRangedDamgePopupText = nullptr;
    SmartText* unitAttackRangePopupText = nullptr;
    SmartText* unitHealthPopupText = nullptr;
    SmartText* unitMovementPopupText = nullptr;
    SmartText* unitCollectRatePopupText = nullptr;
    SmartText* unitCapacityPopupText = nullptr;
    // Captions; the parent of each is the whole stat row.
    SmartText* meleeDamageTextPopupLa = nullptr;
    SmartText* rangedDamageTextPopupLa = nullptr;
    SmartText* attackRangeTextPopupLa = nullptr;
    SmartText* healthTextPopupLa = nullptr;
    SmartText* collectTextPopupLA = nullptr;
    SmartText* capacityTextPopupLA = nullptr;

    engine::GameObject* notUnitShowParent = nullptr;
    engine::GameObject* notUnitUpgradeParent = nullptr;
    SmartText* researchNamePopupText = nullptr;
    SmartText* researchMiniDescPopupText = nullptr;
    engine::Image* researchPopupIcon = nullptr;
    engine::Slider* researchPopupSlider = nullptr;
    SmartText* researchPopupSliderText = nullptr;
    SmartText* researchFullDescPopupText = nullptr;
    SmartText* researchProductionPopupEffectText = nullptr;
    SmartText* researchProductionPopupResText = nullptr;
    engine::Image* researchProductionPopupResIcon = nullptr;
    SmartText* researchProductionPopupCurrLevelText = nullptr;
    SmartText* researchProductionPopupNextLevelText = nullptr;

    engine::GameObject* missingDepsUpgradeParent = nullptr;
    std::string missingOneDepPrefab;
    engine::GameObject* missingOneDepListParent = nullptr;

    // ---- state
    int32_t waitingForResourcesCount = 0;
    int32_t selectedResearchId = -1;
    std::optional<std::map<int32_t, ResearchNode*>> researchNodes;  // none before rebuild
    int32_t scrollToResOnOpen = -1;
    bool isInAutoScroll = false;
    engine::GameObject* researchToSnapTo = nullptr;
    float snappingForce = 0.f;

    // What the last rebuild and pop-up made.
    const std::vector<ConnectorCell>& connectorCells() const { return connectors; }
    const std::vector<engine::GameObject*>& popupCostElements() const { return costObjects; }
    const std::vector<engine::GameObject*>& unitCostElements() const { return unitCostObjects; }
    const std::vector<engine::GameObject*>& missingEntries() const { return missingObjects; }

    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

    // The menu (closed) under parent, its templates registered.
    static ResearchMenu* build(engine::GameObject& parent);

private:
    struct Levels {
        int32_t L = -1, q = 0, E = -1, N = 0, size = 0, S = 0, P = -1;
    };
    static Levels levelsOf(const ResearchConfig& rc);

    void showPopup(const ResearchConfig& rc);
    void showUnitHeader(const ResearchConfig& rc, const Levels& lv);
    void showEconomyHeader(const ResearchConfig& rc, const Levels& lv);
    void showMissing(const ResearchConfig& rc);
    void showCosts(const ResearchConfig& rc, const Levels& lv);
    void showEffect(const ResearchConfig& rc, const Levels& lv);
    void showUnitEffect(const ResearchConfig& rc, const Levels& lv);
    void refreshPopup();
    void autoScroll(float dt);
    void refreshRunning();
    void refreshSlots();
    // Whether the engine has these templates; the first it lacks is reported.
    bool templatesKnown(std::initializer_list<const std::string*> names) const;

    std::vector<ConnectorCell> connectors;
    std::vector<engine::GameObject*> costObjects, unitCostObjects, missingObjects;
    engine::Event<>::Subscription researchUpdate;  // held while enabled
};
