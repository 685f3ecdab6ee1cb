#pragma once

#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "world/model/Ruine.h"

namespace engine {
class GameObject;
}
class IndexedSelectableElement;
class SelectableElementFrame;
class SmartButton;
class SmartText;
class TuppesElement;

// The world-space panel over a tapped ruin (InGameInteraction::S->ruinenMenu): what each chest kind of the
// ruin's preset may hold, and my explorers to pick one and send it there. Not a menu of the stack: the map
// input shows and hides it as a scene object. open rebuilds everything; close and sendTuppes only hide
// it. Main thread.
class RuinenMenu final : public engine::Component {
public:
    // Where the panel stands above the ruin's hex.
    static constexpr float PANEL_HEIGHT = 15.0f;

    // ---- set when the scene is built
    engine::GameObject* lootViewParent = nullptr;      // the loot page
    engine::GameObject* tuppesSelectParent = nullptr;  // the explorer page
    SelectableElementFrame* chestElementFrame = nullptr;
    IndexedSelectableElement* woodChestSelectableElement = nullptr;  // index 0 of chestElementFrame
    SmartText* presetName = nullptr;
    engine::GameObject* lootParent = nullptr;
    std::string lootPrefab = "RuinenMenu/Loot";          // child 0 icon, child 1 minimum, child 2 chance
    std::string lootItemPrefab = "RuinenMenu/LootItem";  // the closing row that stands for items
    engine::GameObject* canStart = nullptr;
    engine::GameObject* cannotStart = nullptr;
    SmartButton* goToTuppesSelectButton = nullptr;
    SmartText* ruinTooFarAwayLA = nullptr;
    TuppesElement* alreadyInUseTuppes = nullptr;
    SelectableElementFrame* tuppesListParent = nullptr;
    std::string tuppesPrefab = "TuppesElement";  // the name of each explorer card
    SmartButton* sendTuppesButton = nullptr;
    SmartText* selectedRouteTimeText = nullptr;
    SmartText* selectedRouteFactorText = nullptr;
    SmartText* noTuppesResearchedHint = nullptr;

    bool inRange = false;
    std::optional<Ruine> selectedRuine;

    // Shows the panel above the ruin, rebuilt for it. A preset index the rules do not know gives an
    // empty loot page (reported).
    void open(const Ruine& ruine);
    // The panel is shown.
    bool isOpen() const;
    // Hides the panel.
    void close();

    // ---- bound in the scene
    void onChestSelectionChange();
    void onTuppesSelectionChange();
    void onStartClicked();
    void sendTuppes();

    // The panel's lists follow their selections for as long as it lives.
    void awake() override;

    // A hidden panel under parent with its pages, lists and buttons bound, and its row templates.
    static RuinenMenu* build(engine::GameObject& parent);

private:
    engine::Event<>::Subscription chestSelection;
    engine::Event<>::Subscription tuppesSelection;
};
