#include "guidance/TutorialManager.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/lang/LanguageStorage.h"
#include "core/storage/SettingsManager.h"

namespace {

constexpr const char* STAGES_KEY = "v1-tutorialStages";
constexpr const char* OLD_STAGES_KEY = "tutorialStages";

int32_t stageOf(const nlohmann::json& v) {
    if (!v.is_number_integer()) return 0;
    const int64_t stage = v.get<int64_t>();
    if (stage < 0) return 0;
    return stage > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(stage);
}

}  // namespace

void TutorialManager::init() {
    std::vector<int32_t> stages;
    const nlohmann::json stored = SettingsManager::readWorldRemoteSetting(STAGES_KEY);
    if (stored.is_array())
        for (const auto& v : stored) stages.push_back(stageOf(v));
    if (stages.size() < static_cast<size_t>(TUTORIAL_COUNT)) stages.resize(TUTORIAL_COUNT, 0);

    if (!SettingsManager::readWorldRemoteSetting(OLD_STAGES_KEY).is_null()) {
        // A player of the older tutorials has seen them all.
        for (auto& s : stages) s = DONE_STAGE;
        SettingsManager::writeWorldRemoteSetting(STAGES_KEY, stages);
    }
    tutorialStages = std::move(stages);
}

bool TutorialManager::tutorialFinished(int32_t tutorialId) {
    if (tutorialId < 0 || tutorialId >= TUTORIAL_COUNT ||
        static_cast<size_t>(tutorialId) >= tutorialStages.size())
        return false;
    return tutorialStages[static_cast<size_t>(tutorialId)] >= stageCounts[static_cast<size_t>(tutorialId)];
}

TutorialManager::Gates TutorialManager::gates;

bool TutorialManager::isBuildingAllowed(BuildingType type) {
    return !gates.running || !gates.buildings || gates.buildings->count(type) != 0;
}

bool TutorialManager::isResearchAllowed(int32_t researchId) {
    return !gates.running || !gates.researches || gates.researches->count(researchId) != 0;
}

bool TutorialManager::isUnitTrainAllowed(PlayerEntityType type) {
    return !gates.running || !gates.units || gates.units->count(type) != 0;
}

void TutorialManager::showTutorialBlockedFeatureWarning() {
    if (!G::S || !G::S->toastManager) return;
    const LanguageStorage* lang = G::S->languageStorage;
    G::S->toastManager->postWarningMessage(lang ? lang->getText("finish_tutorial_first")
                                                : "finish_tutorial_first");
}
