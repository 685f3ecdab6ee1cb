/*
 * Builds the tile of one research and fills it from a research configuration and the levels held
 * by the scene's research controller. The template builder creates the child widgets, stores
 * pointers to them in the node and wires the button to the node's select. setInfo later writes
 * through those pointers, so it has to run again whenever levels change, as nothing here listens
 * for changes. The prerequisite test reads the same levels and decides the icon set, the border
 * and the shine together.
 */
#include "menus/city/ResearchNode.h"

#include <algorithm>
#include <array>

#include "core/app/AssetIndex.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "menus/city/InGameCityMenus.h"
#include "world/actions/ResearchController.h"

namespace {

using RC = ConfigManager::ResearchConfig;

// Only membership counts, not order. Keep the array size equal to the number of entries: with too
// few, the rest would be filled with 0 and research id 0 would count as special.
constexpr std::array<int32_t, 11> SPECIAL_IDS = {
    RC::ARMYSIZEID,           RC::TUPPESSIZEID,         RC::TRAININGTIMECOSTS1ID, RC::BUILDINGSPEED1ID,
    RC::NEWAGERESEARCH1,      RC::TRAININGTIMECOSTS2ID, RC::BUILDINGSPEED2ID,     RC::NEWAGERESEARCH2,
    RC::TRAININGTIMECOSTS3ID, RC::BUILDINGSPEED3ID,     RC::TRAININGTIMECOSTS4ID};

// Levels are zero-based, so -1 means nothing finished. The same -1 is returned while there is no
// menu object or controller, which makes each research look unresearched.
int32_t levelOf(int32_t id) {
    return InGameCityMenus::S && InGameCityMenus::S->researchController
               ? InGameCityMenus::S->researchController->getScienceLevel(id)
               : -1;
}

}  // namespace

bool ResearchNode::isSpecialResearch(int32_t id) {
    return std::find(SPECIAL_IDS.begin(), SPECIAL_IDS.end(), id) != SPECIAL_IDS.end();
}

bool ResearchNode::dependenciesMet(const ResearchConfig& r) {
    for (int32_t d : r.one_dependencies)
        if (levelOf(d) < 0) return false;
    const auto& all = ConfigManager::getResearchConfigs();
    for (int32_t d : r.full_dependencies) {
        // The dependency id serves as an index into the configuration list, and a null result
        // makes the prerequisite unmet.
        const RC* dep = AssetIndex::at(all, d, "research full_dependencies");
        // With 3 levels the last index is 2, so level 1 fails and level 2 passes. The cast comes
        // before the subtraction because an unsigned size of 0 minus 1 would wrap to a huge
        // number.
        if (!dep || levelOf(d) < static_cast<int32_t>(dep->levels.size()) - 1) return false;
    }
    return true;
}

void ResearchNode::setInfo(const ResearchConfig& r) {
    // Turns the zero-based level into a count: level 1 of 5 levels gives 2, shown as "2/5" with
    // the slider at 0.4, and -1 gives 0.
    const int32_t finished = levelOf(r.id) + 1;
    const auto size = static_cast<int32_t>(r.levels.size());
    if (researchLvl && researchLvl->label())
        researchLvl->label()->text = std::to_string(finished) + "/" + std::to_string(size);
    if (researchName && researchName->label()) researchName->label()->text = r.getTranslatedName();
    if (progressSlider)
        progressSlider->setValue(size > 0 ? static_cast<float>(finished) / static_cast<float>(size) : 0.f);

    const bool met = dependenciesMet(r);
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    if (researchIcon && ui) {
        const std::string* icon =
            AssetIndex::at(met ? ui->researchIcons : ui->researchIconsGrey, r.id, "researchIcons");
        researchIcon->spriteName = icon ? *icon : "";
    }
    if (borderIcon) borderIcon->spriteName = met ? goldenBorder : greyBorder;
    if (reachedShine) reachedShine->setActive(met);

    if (!typeIcon) return;
    // The unit category is tested first, so a unit research whose id is also special gets the unit
    // badge. Each branch sets the active state, so a refilled tile keeps no old badge.
    if (r.category == RC::ResearchCategory::UNIT) {
        typeIcon->gameObject().setActive(true);
        typeIcon->spriteName = ifUnitTech;
    } else if (isSpecialResearch(r.id)) {
        typeIcon->gameObject().setActive(true);
        typeIcon->spriteName = ifSpecialTech;
    } else {
        typeIcon->gameObject().setActive(false);
    }
}

void ResearchNode::select() {
    if (onSelectCallback) onSelectCallback();
}

void ResearchNode::registerTemplate(engine::Engine& e, const std::string& name) {
    if (e.templates().has(name)) return;
    e.templates().registerTemplate(name, [](engine::GameObject& root) {
        root.addComponent<engine::RectTransform>()->sizeDelta = {SIZE, SIZE};
        auto* node = root.addComponent<ResearchNode>();
        node->borderIcon = root.addComponent<engine::Image>();
        node->reachedShine = UiBuild::object(root, "Shine");
        node->researchIcon = UiBuild::object(root, "Icon")->addComponent<engine::Image>();
        node->researchIcon->raycastTarget = false;
        node->typeIcon = UiBuild::object(root, "Type")->addComponent<engine::Image>();
        node->typeIcon->raycastTarget = false;
        node->progressSlider = UiBuild::object(root, "Progress")->addComponent<engine::Slider>();
        node->progressSlider->interactable = false;
        node->researchLvl = SmartText::build(root, "Level", "");
        node->researchLvl->label()->raycastTarget = false;
        node->researchName = SmartText::build(root, "Name", "");
        node->researchName->label()->raycastTarget = false;
        SmartButton* button = SmartButton::build(root, "Button");
        // The callback is looked up at click time, so onSelectCallback can be assigned after the
        // tile is built.
        button->bindEditorListener([node] { node->select(); });
        // The whole node is the button; over it the icon, the level on top and the name below.
        namespace look = UiBuild::look;
        namespace anchor = UiBuild::anchor;
        const float line = look::SMALL_FONT + look::GAP, inner = SIZE - 2.f * look::GAP;
        // The border's sprite (golden once the prerequisites are met) frames the tile's backing.
        constexpr float border = 3.f;
        UiBuild::fill(button->gameObject(), border, border, border, border);
        UiBuild::backing(button->gameObject(), look::ROW_BACKING);
        // The button was created after the other children, so it moves to the front of the sibling
        // order to lie behind them.
        button->gameObject().setSiblingIndex(0);
        UiBuild::fill(*node->reachedShine);
        UiBuild::fill(node->researchIcon->gameObject(), look::MARGIN, 2.f * line, look::MARGIN, line);
        UiBuild::place(node->typeIcon->gameObject(), anchor::TOP_RIGHT, {-look::GAP, -look::GAP}, {20.f, 20.f});
        UiBuild::place(node->progressSlider->gameObject(), anchor::BOTTOM, {0.f, line}, {inner, look::GAP});
        for (SmartText* label : {node->researchLvl, node->researchName}) {
            UiBuild::styleText(label, look::SMALL_FONT, engine::RichText::Alignment::CENTER);
            label->label()->wordWrapping = false;
            label->label()->overflowMode = engine::RichText::OverflowMode::ELLIPSIS;
        }
        // The 40 units leave 20 on either side of the centred label, the width of the type badge
        // in the top right corner, so the two don't overlap.
        UiBuild::place(node->researchLvl->gameObject(), anchor::TOP, {0.f, -look::GAP * 0.5f}, {inner - 40.f, line});
        UiBuild::place(node->researchName->gameObject(), anchor::BOTTOM, {0.f, look::GAP * 0.5f}, {inner, line});
    });
}
