#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/PointerHandlers.h"

class SmartText;
namespace engine {
class GameObject;
class Image;
}  // namespace engine

// A flag pack of the world's rules in the shop, paid in gems: its price, the highest flag tier it can
// hold, and while the card is held down the chance of each tier. Buying asks the world server to open
// a pack and shows the won flags in the flag-pack window.
class FlagPackCard final : public engine::Component,
                           public engine::PointerDownHandler,
                           public engine::PointerUpHandler {
public:
    // ---- set when the scene is built
    int32_t id = 0;  // index into the world's flag packs
    SmartText* gemPrice = nullptr;
    engine::Image* highestFlagIcon = nullptr;
    SmartText* highestFlagTier = nullptr;
    engine::GameObject* infoParent = nullptr;  // the chances
    std::string infoPointText;                 // template of one chance line (a label)

    // The highest tier with a positive weight, searched from the last; -1 when no weight is positive.
    static int32_t highestTier(const std::vector<int32_t>& weights);
    // Tier i's chance x 100, single precision: weight / sum of the weights; 0 for a sum of 0.
    static float percent(const std::vector<int32_t>& weights, size_t tier);
    // The line of tier i: the tier's name, ":     ", the chance x 100 as MenuText::decimal writes it,
    // "%".
    static std::string infoLine(const std::vector<int32_t>& weights, size_t tier);

    // Hides the card in a world without flag packs (or without this one, reported); else the price,
    // the highest tier and the chance lines.
    void start() override;
    // Too few gems open the shop at the gem packs; else, once the player confirms, the pack is opened.
    void buyPack();
    void showInfo();
    void hideInfo();
    // A press on the card (not on its buy button) shows the chances until the pointer lets go.
    void onPointerDown(const engine::PointerEventData& event) override;
    void onPointerUp(const engine::PointerEventData& event) override;

    static FlagPackCard* build(engine::GameObject& parent, int32_t packIndex);
};
