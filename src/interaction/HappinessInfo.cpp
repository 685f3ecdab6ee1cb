/*
 * Fills a window that tells the player what the current morale does to production, research,
 * building, collecting and training. The window and its child objects are made once by build,
 * which leaves the labels empty. The first start reads the morale and the happiness factors, turns
 * each effect into coloured text through the two static formatters, and places the indicator,
 * smiley and effect. Nothing refreshes the values afterwards, so they are those of that first
 * start.
 */
#include "interaction/HappinessInfo.h"

#include <cstdlib>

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
#include "interaction/MapText.h"
#include "world/model/LoadedWorld.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/rules/ConfigManager.h"
#include "world/rules/RuleMath.h"

namespace {

// Above this morale the smiley is golden, below 0 angry.
constexpr int32_t GOLDEN_MORALE = 700;

}  // namespace

// The sign decides colour and plus: 12 gives "<color=green>+12", while -5 gives "<color=red>-5",
// its minus coming from the number itself. The misfit flag is required by format and is not looked
// at here.
std::string HappinessInfo::colouredBonus(int32_t v) {
    bool misfit = false;
    if (v > 0) return LanguageStorage::format("<color=green>+{0}", {v}, misfit);
    if (v < 0) return LanguageStorage::format("<color=red>{0}", {v}, misfit);
    return LanguageStorage::format("+<color=white>{0}", {0}, misfit);
}

// The shown sign is the reverse of n, because n counts rounds saved: 3 gives "<color=green>-3",
// and -3 gives "<color=red>+3".
std::string HappinessInfo::trainingRounds(int32_t n) {
    if (n > 0) return "<color=green>-" + std::to_string(n);
    if (n < 0) return "<color=red>+" + std::to_string(std::abs(n));
    return "<color=white>+0";
}

void HappinessInfo::start() {
    OverlayMenu::start();
    // Without a loaded world there is no morale to read, so the labels keep the empty text from
    // build.
    if (!LoadedWorld::state()) return;
    const int32_t h = PlayerManager::getMyself().happiness;
    const auto& config = ConfigManager::tables().happinessConfig;
    const float morale = static_cast<float>(h);
    // perPoint is a fraction per morale point and the label shows whole percent: 0.0005 at morale
    // 500 is 0.25, shown as "+25". Exact halves round to the even neighbour, so 2.5 becomes 2.
    auto bonus = [&](SmartText* label, const char* key, float perPoint) {
        UiBuild::writeText(
            label, MapText::get(key, {colouredBonus(rulemath::roundHalfEven(perPoint * morale * 100.0f))}));
    };
    bonus(resourceProductionBonus, "productionbonusmoral", config.resourceProduction);
    bonus(researchSpeedBonus, "researchspeedbonusmoral", config.researchSpeed);
    bonus(buildingSpeedBonus, "buildingspeedbonusmoral", config.buildingSpeed);
    // Collecting takes the same factor as production, so both lines show the same number.
    bonus(hunterProductionBonus, "collectingspeedbonusmoral", config.resourceProduction);

    if (moralStatusIndicator)
        moralStatusIndicator->localPosition = {
            // With the default factors, morale 0 stands at -229 and morale 700 at about 234. The
            // result is not clamped to the scale.
            moralMappingFactors.first * morale + static_cast<float>(moralMappingFactors.second), 0.0f, 0.0f};

    // Morale 0 falls to the increase factor, but the product is 0 either way. With a positive
    // factor, negative morale gives a negative count, which trainingRounds shows as extra rounds:
    // 0.01 at -300 is -3, shown as "+3".
    const float perPoint = h < 1 ? config.unitTrainRoundIncrease : config.unitTrainRoundReduction;
    UiBuild::writeText(
        trainingTimeReductionBonus,
        MapText::get("trainingtimebonusmoral", {trainingRounds(rulemath::roundHalfEven(perPoint * morale))}));

    UiBuild::writeText(moralValue, std::to_string(h));
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    // 0 is golden, 1 neutral, 2 angry; both limits belong to neutral, so 700 and 0 are neutral
    // while 701 is golden and -1 angry. The same number indexes moralColors, whose order must
    // match.
    const int kind = h > GOLDEN_MORALE ? 0 : h < 0 ? 2 : 1;
    if (moralSmiley && ui)
        moralSmiley->spriteName = kind == 0   ? ui->goldenSmiley
                                  : kind == 2 ? ui->angrySmiley
                                              : ui->neutralSmiley;
    // A colour list too short for this kind leaves the label's colour as it is.
    if (moralValue && moralValue->label() && ui && static_cast<size_t>(kind) < ui->moralColors.size())
        moralValue->label()->color = ui->moralColors[static_cast<size_t>(kind)];
    if (goldenMoralSmileyEffect) goldenMoralSmileyEffect->setActive(kind == 0);
}

HappinessInfo* HappinessInfo::build(engine::GameObject& menus) {
    engine::Engine& e = menus.engine();
    engine::GameObject* root = e.createObject("HappinessInfo", &menus);
    root->setActive(false);
    root->addComponent<engine::RectTransform>();
    auto* info = root->addComponent<HappinessInfo>();
    info->moralValue = SmartText::build(*root, "MoralValue", "");
    engine::GameObject* smiley = e.createObject("MoralSmiley", root);
    smiley->addComponent<engine::RectTransform>();
    info->moralSmiley = smiley->addComponent<engine::Image>();
    info->goldenMoralSmileyEffect = e.createObject("GoldenMoralSmileyEffect", smiley);
    info->goldenMoralSmileyEffect->setActive(false);
    engine::GameObject* scale = e.createObject("MoralScale", root);
    scale->addComponent<engine::RectTransform>();
    engine::GameObject* indicator = e.createObject("MoralStatusIndicator", scale);
    indicator->addComponent<engine::RectTransform>();
    info->moralStatusIndicator = &indicator->transform();
    info->resourceProductionBonus = SmartText::build(*root, "ResourceProductionBonus", "");
    info->researchSpeedBonus = SmartText::build(*root, "ResearchSpeedBonus", "");
    info->hunterProductionBonus = SmartText::build(*root, "HunterProductionBonus", "");
    info->buildingSpeedBonus = SmartText::build(*root, "BuildingSpeedBonus", "");
    info->trainingTimeReductionBonus = SmartText::build(*root, "TrainingTimeReductionBonus", "");
    // The raw pointer is captured by a button that sits under the same root as the window
    // component.
    SmartButton::build(*root, "CloseButton")->bindEditorListener([info] { info->close(); });
    return info;
}
