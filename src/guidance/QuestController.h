#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/types/WorldEnums.h"
#include "engine/Event.h"
#include "world/actions/DataController.h"
#include "world/rules/ConfigManager.h"

class IG;
class PlayerEntity;
class SharedCanvasController;

// The quests of the world being played: the fixed table of 56 quests, the list of the quests the
// player sees in display order, the HUD's quest queue and claimable counter (rebuilt every 3 s), and
// the stage claims with their answers (applied in request order). One per in-game scene
// (IG::questController); the table is static and shared by the town hall. Main thread.
class QuestController final : public DataController {
public:
    static constexpr int32_t QUEST_COUNT = 56;
    static constexpr float REBUILD_SECONDS = 3.f;
    static constexpr const char* CLAIM_ROUTE = "claimQuest";

    // One quest of the table: how its progress is measured and which city building it is about.
    class QuestTrigger {
    public:
        enum class QuestType : int32_t { STANDARD = 0, REALTIME = 1, CHALLENGE = 2 };

        QuestTrigger(QuestType type, std::function<double()> measuringFunction, std::function<void()> help,
                     std::optional<BuildingType> relatedBuilding);

        int32_t id = 0;  // position in the table
        QuestType type = QuestType::STANDARD;
        std::function<double()> measuringFunction;
        std::function<void()> help;  // the guided help the quest screen starts; none yet
        std::optional<BuildingType> relatedBuilding;

        // My last claimed stage + 1 (0: none claimed); 0 while my record holds no entry for the quest.
        int32_t getNextStageIndex() const;
        // Stages of the quest's configuration; 0 when the configuration has no entry for it, so such
        // a quest counts as fully claimed.
        int32_t getStageCount() const;
        bool claimedAllStages() const;
        // Only while a stage is left to claim.
        const ConfigManager::QuestStageConfig& getNextStageConfig() const;
        // (measure, threshold of the next stage); a measure that fails is reported and counts 0.
        std::pair<double, int64_t> getNextStageProgress() const;
        bool isNextStageClaimable() const;
        // Whether a long description exists for the quest (active language or English).
        bool isMainQuest() const;

    private:
        static inline int32_t idCounter = 0;
    };
    using QuestType = QuestTrigger::QuestType;
    using QuestList = std::vector<std::pair<float, const QuestTrigger*>>;  // ascending keys

    QuestController() : DataController(false) {}

    // Raised after every applied claim answer.
    static inline engine::Event<> questUpdate;

    // The table, made once in id order.
    static const std::array<QuestTrigger, QUEST_COUNT>& questTrigger();
    static const std::array<QuestTrigger, QUEST_COUNT>& getAllQuestTriggers() { return questTrigger(); }

    // Share of the threshold reached: measure / threshold, and 1 for a threshold of 0 or less (a
    // stage that asks nothing is done; the division would give infinity or NaN).
    static double progressOf(double measure, int64_t threshold);
    // The quests whose next stage's dependencies are claimed (dependencies on ids of 56 and more never
    // block), open REALTIME quests first, then the other open ones, each by falling progress, fully
    // claimed ones last; among equal keys the higher id first. Touches no screen.
    static QuestList buildQuestList();
    // The quest list, with the HUD's quest queue and counter refreshed from it.
    QuestList getAvailableQuestTriggers();
    // Rebuilds the HUD's quest queue (a row per open main quest) and the claimable counter from list.
    void updateClaimableQuestIndicator(const QuestList& list);
    // The text of a queue row: the short description, then the progress in brackets, green when the
    // stage can be claimed.
    static std::string queueRowText(const QuestTrigger& trigger);

    // Posts the claim of a stage; the player's state changes only when the answer arrives.
    void requestQuestClaim(int32_t questId, int32_t newQuestLevel);
    // An ApiAnswerQuest: my quest stages, my global storages and the local storages of its city.
    void handleRelevantResponse(const nlohmann::json& res) override;

    // entity may be null.
    void onEntitySelected(PlayerEntity* /*entity*/) {}

    void start() override;
    void update(float dt) override;

    static QuestController* build(engine::GameObject& owner, IG& registry);

    // ---- set when the scene is built
    SharedCanvasController* hud = nullptr;  // the HUD whose quest parts are filled; none in tests
    int32_t layerMask = 0;                  // the "ClickPlane" layer, set at start
    float timeLeft = REBUILD_SECONDS;       // seconds until the next rebuild

private:
    // Reports, once per scene, a configuration or record that holds fewer than 56 quests.
    static void reportShortQuestTables();
};
