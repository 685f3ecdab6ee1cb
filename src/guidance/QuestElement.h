#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "guidance/QuestController.h"

class SmartButton;
class SmartText;
namespace engine {
class GameObject;
class Image;
class Slider;
}  // namespace engine

// One card of the quest screen: a quest's texts, progress, rewards, its claim button and, for a main
// quest with guided help, a help button. Made by QuestMenu on every redisplay and living until the
// next one. Main thread.
class QuestElement final : public engine::Component {
public:
    static constexpr const char* MAIN_QUEST_TEMPLATE = "QuestMainCard";
    static constexpr const char* ACHIEVEMENT_TEMPLATE = "QuestAchievementCard";
    static constexpr const char* REWARD_TEMPLATE = "QuestRewardSlot";
    static constexpr float LOCAL_ICONS_PER = 200.f;   // a local reward flies one icon per this amount
    static constexpr float GLOBAL_ICONS_PER = 100.f;  // a global reward one per this amount

    // What a claim has to do first, from the next stage's local rewards and my capital.
    enum class ClaimCheck { CLAIM_NOW, ASK_STORAGE_FULL, NO_CAPITAL };
    static ClaimCheck checkClaim(const ConfigManager::QuestStageConfig& stage);
    // Icons flying for a reward: amount / per rounded half to even (the HUD raises 0 to 1).
    static int32_t flyCount(float amount, float per);
    // The progress text: the measure cut to a whole number, at most the threshold, "/" threshold.
    static std::string progressText(double measure, int64_t threshold);

    // Fills the card with the trigger's next stage.
    void setInfo(const QuestController::QuestTrigger& trigger, bool mainQuest);
    // The claim rules, then claimThatThing.
    void onClaimButtonPressed();
    // Closes the quest screen and starts the quest's help.
    void onStartButtonPressed();
    // Disables the claim button, plays the claim sound, flies the rewards and sends the claim.
    void claimThatThing();

    // Builds a card's objects under root (a template's root).
    static void buildCard(engine::GameObject& root, bool mainQuest);
    static void registerTemplates(engine::Engine& e);

    // ---- set when the card is built
    SmartText *questName = nullptr, *questDesc = nullptr, *progressValue = nullptr;
    engine::Image* questIcon = nullptr;
    engine::Slider* progressSlider = nullptr;
    SmartButton *claimButton = nullptr, *helpButton = nullptr;
    engine::GameObject *rewardsGrid = nullptr, *goldenHyperBorder = nullptr;
    std::string questRewardPrefab = REWARD_TEMPLATE;

    const QuestController::QuestTrigger* questTrigger = nullptr;

private:
    std::vector<engine::GameObject*> rewardSlots;  // local rewards first, then global ones
};
