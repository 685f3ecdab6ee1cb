#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/TouchReader.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "guidance/AdvisorOutput.h"
#include "world/model/UnitCommand.h"

class SmartText;

// The campaign scene's tutorial (CS::S->tutorialManager): the scripted walk through the player's first
// fight, campaign level 0. A twin of the in-game tutorials with the same advisor output, typewriter,
// voice lines, least stage time and touch trigger, but chosen by the level in play: each frame an
// idle component starts the first tutorial of that level, ends a stage once its finish condition holds
// (at least STAGE_MIN_DURATION after it began) and starts the next. Progress lives only in memory:
// enabling the component again restarts at stage 0. While a stage runs only its order type may be
// given. It also replaces the orders of level 0 by the script's before each round is sent, so that the
// first level plays out the same whatever the player drew. Main thread.
class CampaignTutorialManager final : public engine::Component {
public:
    // Held after a failing stage action: the frame step does not restart until the next enabling.
    static constexpr int32_t BLOCKED_STAGE = 100'000;
    static constexpr int64_t STAGE_MIN_DURATION = 500;  // ms
    static constexpr int32_t IDLE = -1, DONE = -2;      // activeTutorial besides a config index

    struct TutorialConfig {
        struct TutorialStage {
            enum class Positioning : int32_t {
                NONE = -1,
                LEFT_WOMAN = 0,
                RIGHT_WOMAN = 1,
                LEFT_MAN = 2,
                RIGHT_MAN = 3,
                LEFT_BARBARIAN = 4
            };
            Positioning positioning = Positioning::NONE;
            std::optional<std::string> lang_storage_tag;  // none: a silent stage
            std::function<bool()> finishTrigger;
            std::function<void()> onStart;   // may be empty
            std::function<void()> onFinish;  // may be empty
            bool allowCamMovement = true;

            TutorialStage(Positioning positioning, std::optional<std::string> tag,
                          std::function<bool()> finishTrigger, std::function<void()> onStart,
                          std::function<void()> onFinish, bool allowCamMovement);
        };

        int32_t campaignLevelId = 0;
        std::vector<TutorialStage> stages;

        explicit TutorialConfig(int32_t campaignLevelId) : campaignLevelId(campaignLevelId) {}
        TutorialConfig& addStage(TutorialStage stage);
    };
    using Positioning = TutorialConfig::TutorialStage::Positioning;
    using VoiceLine = AdvisorOutput::VoiceLine;  // the in-game tutorials' TutorialManager::VoiceLine

    // The tutorials by index: index 0 is level 0's, with its 19 stages. Built at the first use.
    static std::vector<TutorialConfig>& tutorialConfigs();
    // The global remote key of a tutorial's highest finished stage.
    static std::string progressKey(int32_t tutorialIndex);

    // ---- the gates the campaign input, panels and view ask
    bool inAnyTutorial() const { return activeTutorial >= 0; }
    // The warning toast "finish_tutorial_first".
    void showTutorialBlockedFeatureWarning() const;
    // True without a running tutorial, without an allowed type or for an order of the allowed type;
    // otherwise warns with "campaign-use-" + the allowed type's name + "-command-warning".
    bool isCampaignCommandAllowed(const UnitCommand& command) const;
    // Before a round is sent: in level 0 replaces the orders of the scripted units by the script's
    // for the round count. A scripted unit missing from the level is reported; the orders already
    // replaced stay replaced.
    void ensureCampaignCommandCorrect();

    // ---- the stage machine
    void startTutorialStage();
    void cancelTutorial();
    // The current stage of the running tutorial, or null.
    const TutorialConfig::TutorialStage* getActiveTutorialStage() const;
    void slowWrite(std::string message, Positioning positioning);
    void onTouch(const TouchReader::MyTouch& touch);

    // ---- set when the scene is built: five panels by Positioning 0 to 4, labels and voice lines
    AdvisorOutput advisor;

    // ---- state of this scene
    int32_t activeTutorial = IDLE;
    int32_t activeTutorialStage = -1;
    std::optional<UnitCommand::CommandType> currentlyAllowedCommandType;  // none: any
    bool justTouched = false;  // a touch ended since the last frame step
    int64_t stageStartTimestamp = 0;

    void awake() override;
    void onEnable() override;
    void start() override;
    void update(float dt) override;
    void onDestroy() override;

private:
    void reportFailure(const char* what, int32_t stage, const std::exception& error) const;
    // Cancels and holds the stage at BLOCKED_STAGE.
    void block();

    engine::Event<const TouchReader::MyTouch&>::Subscription touchEnded;
};
