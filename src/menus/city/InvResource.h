#pragma once

#include <cstdint>
#include <optional>

#include "core/ui/SelectableElement.h"
#include "world/rules/ConfigManager.h"

class SmartText;
namespace engine {
class Image;
}

// One crafting resource with my stored amount in the forge's resource list; greyed while I hold none.
class InvResource final : public SelectableElement {
public:
    // ---- set when the tile is built
    engine::Image* background = nullptr;
    engine::Image* icon = nullptr;
    SmartText* amount = nullptr;

    int32_t resource = 0;  // CraftingResource

    void setInfos(int32_t craftingResource);
    int32_t getInfo() const { return resource; }
    // The first exchange that takes this resource; none for the highest tier.
    std::optional<ConfigManager::CraftingResourceExchange> getExchange() const;

    void onClick() override;

    static void buildTile(engine::GameObject& root);
};
