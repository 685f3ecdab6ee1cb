#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/ui/OverlayMenu.h"

namespace engine {
class GameObject;
class Image;
class ScrollRect;
class Transform;
}  // namespace engine
class SmartText;

// The civilisation menu of a player choosing a spawn point (InGameInteraction::S->civSelectMenu): one card
// per civilisation of the world's rules in a row that snaps to the opened card, and the summary of the chosen
// one. Choosing a card keeps the civilisation for the spawn confirmation and closes the menu. Main thread.
class CivSelectMenu final : public OverlayMenu {
public:
    // The civilisation picked for spawning in the current world; -1 none. The world selection
    // forgets it before a join without a friend code.
    static inline int32_t selectedCiv = -1;

    // What the cards ask of the layers above; installLayerHooks fills them.
    struct Hooks {
        // The shop on its gem packs (stacked on top or not).
        std::function<void(bool stackOnTop)> openToBuyGems;
    };
    static inline Hooks hooks;

    // The special unit's bonuses and the ages its levels come from, and the economic bonuses, as
    // sentences; also shown by the player profile.
    static std::string getMilitCivText(int32_t civID);
    static std::string getEcoCivText(int32_t civID);

    // One card per civilisation between two placeholders, laid out in a row.
    void setUp();
    // The summary shows civilisation civID.
    void setSSCivInfo(int32_t civID);
    // Closes every other card and snaps the row to the opened one.
    void openCard(int32_t id, engine::Transform& position);

    void update(float dt) override;

    // The menu, closed, under parent.
    static CivSelectMenu* build(engine::GameObject& parent);

    static constexpr float CARD_SPACING = 400.f;  // the row's layout, in canvas units

    // ---- set when the scene is built
    std::string cardPrefab, comingSoonCard;
    engine::GameObject* cardsGrid = nullptr;
    engine::Transform* contentTransform = nullptr;
    engine::ScrollRect* cardsScrollRect = nullptr;
    engine::Image *iconbackground = nullptr, *icon = nullptr;
    SmartText *civNameText = nullptr, *specialUnitName = nullptr, *specialUnitDesc = nullptr;
    engine::Image* specialUnitIcon = nullptr;
    SmartText *ecobonusName = nullptr, *ecobonusDec = nullptr;
    engine::Image* ecobonusIcon = nullptr;

    // ---- state
    bool isSnapped = true;
    engine::Transform* currentCard = nullptr;
    float snappingForce = 0.f;  // screen width x 30 / screen height, fixed when built
    float snapSpeed = 0.f;
};
