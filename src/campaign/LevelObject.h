#pragma once

#include <string>

#include "core/ui/IndexedSelectableElement.h"

class SmartText;
namespace engine {
class GameObject;
class Image;
}  // namespace engine

// The button of one campaign level in the level menu; its index is the level id (shown as id + 1).
// Shows the level's stars and whether it is reached; a button beyond the configured levels shows
// nothing.
class LevelObject final : public IndexedSelectableElement {
public:
    void onEnable() override;
    // Shows the level of the index as the account record and the rules have it now.
    void refresh();

    // ---- set when the scene is built
    SmartText* level = nullptr;
    engine::Image* bannerBackground = nullptr;
    engine::Image* ground = nullptr;
    engine::GameObject* starsParent = nullptr;  // one child per star
    std::string bannerBackgroundReachedSprite = "campaign/banner_reached";
    std::string bannerBackgroundNotReachedSprite = "campaign/banner_notreached";
    std::string bannerBackgroundNotReachedHyperLevelSprite = "campaign/banner_notreached_hyper";
    std::string groundReachedSprite = "campaign/ground_reached";
    std::string groundNotReachedSprite = "campaign/ground_notreached";

    // Every fifth level (shown as 5, 10, ...) has its own locked banner.
    static constexpr int32_t HYPER_LEVEL_EVERY = 5;
    static constexpr int32_t STARS = 3;

    // The button of level id under parent (a page of the menu, inside its level frame).
    static LevelObject* build(engine::GameObject& parent, int32_t id);
};
