#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ui/SelectableElement.h"

class SmartText;
namespace engine {
class Engine;
}

// A stack of unopened chests of one tier in an inventory list; the forge flies its chest picture away
// when the chests are opened.
class InvChest final : public SelectableElement {
public:
    // ---- set when the tile is built
    SmartText* amount = nullptr;
    engine::GameObject* chestChild = nullptr;  // children 0, 1 glow and shadow, child 3 the chest picture
    SmartText* chestName = nullptr;

    int32_t amountInt = 0;
    int32_t tier = 0;

    // The tier with my unopened chests of it.
    void setInfo(int32_t chestTier);
    // The tier with a count of its own (rewards shown before they are mine).
    void overrideInfo(int32_t chestTier, int32_t count);
    std::pair<int32_t, int32_t> getInfo() const { return {tier, amountInt}; }

    void onClick() override;

    // Fills a template's root with the tile.
    static void buildTile(engine::GameObject& root);
    // Registers the tile under each of these template names not yet registered.
    static void registerTemplates(engine::Engine& e, const std::vector<std::string>& names);
};
