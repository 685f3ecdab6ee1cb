#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "world/rules/ConfigManager.h"

class SmartText;
namespace engine {
class GameObject;
class Image;
class Slider;
}  // namespace engine

// The tile of one research in the research tree: name, icon, finished levels, whether its
// prerequisites are met, and its type badge. A tap runs the tree menu's callback. Made by the tree
// menu from its node template, one per research. Main thread.
class ResearchNode final : public engine::Component {
public:
    using ResearchConfig = ConfigManager::ResearchConfig;

    // Fills the tile from that research and my levels; queued levels are not counted.
    void setInfo(const ResearchConfig& r);
    // The node button's click: runs onSelectCallback when one is set.
    void select();

    // Whether every prerequisite of that research is met at my levels: each one-dependency researched,
    // each full dependency at its last level. A dependency the tree does not hold is not met.
    static bool dependenciesMet(const ResearchConfig& r);
    // Whether the id names one of the special researches that carry the special badge.
    static bool isSpecialResearch(int32_t id);

    std::function<void()> onSelectCallback;

    // ---- set when the template is built
    engine::Image* researchIcon = nullptr;
    engine::Slider* progressSlider = nullptr;
    SmartText* researchLvl = nullptr;
    SmartText* researchName = nullptr;
    engine::GameObject* reachedShine = nullptr;
    engine::Image* typeIcon = nullptr;
    engine::Image* borderIcon = nullptr;
    std::string ifUnitTech = "research/badge_unit", ifSpecialTech = "research/badge_special";
    std::string goldenBorder = "research/border_golden", greyBorder = "research/border_grey";

    // The side of the square tile, in canvas units.
    static constexpr float SIZE = 160.f;

    // Registers the node template (with its SmartButton) under that name once.
    static void registerTemplate(engine::Engine& e, const std::string& name);
};
