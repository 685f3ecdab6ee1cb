/*
 * Fills an overlay with the figures of the loaded world each time it is enabled: the attack limit
 * as a percentage in three texts, and the round count and win rule in a fourth. build() creates
 * the widgets once and leaves the root inactive, and onEnable() later writes the numbers, so
 * reopening picks up changed values.
 */
#include "menus/home/CasualWorldInfo.h"

#include <string>

#include "core/geometry/Utils.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "menus/city/MenuText.h"
#include "world/model/LoadedWorld.h"
#include "world/rules/ConfigManager.h"

namespace {

// A fraction as a whole percentage, computed in float and rounded half to even: 0.125 reads 12.
int64_t percent(float fraction) {
    // The product is taken in float and only then widened for rounding. 0.375 gives 37.5 and reads
    // 38, its even neighbour.
    return static_cast<int64_t>(Utils::roundHalfEven(static_cast<double>(fraction * 100.f)));
}

}  // namespace

void CasualWorldInfo::onEnable() {
    OverlayMenu::onEnable();
    auto* state = LoadedWorld::state();
    // One value feeds the three texts below, so they cannot disagree. With no world loaded it is 0
    // and the menu still opens.
    const int64_t p = percent(state ? state->minPointFractionToBeAttackable : 0.f);
    UiBuild::writeText(beginnerExplanationText, MenuText::get("casualexpl_beginner_protection", {p}));
    UiBuild::writeText(lessThanPowerDiffText, MenuText::get("casualexpl_lessthandiff", {p}));
    UiBuild::writeText(moreThanPowerDiffText, MenuText::get("casualexpl_morethandiff", {p}));
    const auto& rules = ConfigManager::tables();
    UiBuild::writeText(casualWorldDuration,
                       MenuText::get("casualexpl_worldduration", {state ? state->lastServerRound : 0,
                                                                  percent(rules.vellmarkWinPercentage),
                                                                  rules.vellmarkWinDurationinRounds}));
}

CasualWorldInfo* CasualWorldInfo::build(engine::GameObject& parent) {
    engine::GameObject* root = parent.engine().createObject("CasualWorldInfo", &parent);
    root->addComponent<engine::RectTransform>();
    // Switched off before the component is added, so the menu starts closed and its text fields
    // are set before it is first shown.
    root->setActive(false);
    auto* m = root->addComponent<CasualWorldInfo>();
    m->beginnerExplanationText = SmartText::build(*root, "BeginnerProtection", "");
    m->lessThanPowerDiffText = SmartText::build(*root, "LessThanPowerDiff", "");
    m->moreThanPowerDiffText = SmartText::build(*root, "MoreThanPowerDiff", "");
    m->casualWorldDuration = SmartText::build(*root, "WorldDuration", "");
    SmartButton::build(*root, "Close")->bindEditorListener([m] { m->close(); });
    UiBuild::popUpFrame(*root, "§popup-title-casual-world§");
    return m;
}
