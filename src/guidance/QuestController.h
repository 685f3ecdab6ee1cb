#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/geometry/Int2D.h"
#include "core/types/WorldEnums.h"
#include "engine/Event.h"
#include "world/actions/DataController.h"
#include "world/rules/ConfigManager.h"

class EntityContext;
class IG;
class IUnit;
class MapViewInputController;
class PlayerEntity;
class SharedCanvasController;
class SmartButton;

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
        std::function<void()> help;  // the guided help the quest screen starts; none for most quests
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

    // ---- selection hints
    // After every selection on the map (entity may be null): for my settler, collecting unit or scout,
    // in play mode and outside the tutorials, a suggested path to a good target.
    void onEntitySelected(PlayerEntity* entity);
    // The targets of the hints on the world map's view and input; (0, 0) means none.
    // The best city site within 5 rings: the nearest, best-scored hex that is unowned, free of map
    // entities, safely enterable and far enough from every city.
    static Int2D findGoodCityPlace(const IUnit& settler, const EntityContext& map,
                                   const MapViewInputController& input);
    // The nearest unowned or enemy hex with a resource that the unit may safely enter.
    static Int2D findCloseResource(const IUnit& unit, const EntityContext& map,
                                   const MapViewInputController& input);
    // The nearest known but never fully seen hex of the scout's terrain.
    static Int2D findCloseFogOfWar(const IUnit& scout, const EntityContext& map,
                                   const MapViewInputController& input);
    // A city site's worth: food, resources and terrain of the hex and its ring-1 neighbours, counting
    // only tiles seen with full vision at some time.
    static int32_t getScore(Int2D hex, const EntityContext& map, const MapViewInputController& input);
    static bool placable(Int2D hex, const IUnit& settler, const MapViewInputController& input);
    // The search key of a candidate: its distance in tile widths times 2,000, truncated, minus its score.
    static int32_t cityPlaceKey(Int2D from, Int2D candidate, int32_t score);

    // ---- help actions
    // The first entity of kind T within rings of start ((0, 0): the hex under the screen centre), of
    // the given type and my diplomacy status towards its owner when given; null when none or outside
    // the map view (reported).
    template <class T>
    T* findCloseEntity(std::optional<PlayerEntityType> type, std::optional<DiplomacyStatus> diplomacy,
                       Int2D start = {0, 0}, int32_t rings = 5) const;
    // Runs help at once on the map; in a city first points at the leave button and runs it once the
    // player is back on the map.
    static void helpAfterCityLeave(std::function<void()> help);
    // The map camera onto my first city and the pointer onto its banner; nothing without a city.
    static void navigateIntoCapital();
    // Selects the stack on the hex with its first entity of that type shown; nothing without one.
    static void selectEntity(PlayerEntityType type, Int2D hex);
    static std::function<void()> genBuildingUpgradeHelper(BuildingType type);
    static std::function<void()> genResearchUpgradeHelper(int32_t researchId);
    // Quest 20: to my settler, to the city training one, else towards the barracks.
    static void settlerHelp();
    // Quest 42 and the settler help without a settler: the city camera onto the barracks, on the
    // map into my capital.
    static void barracksHelp();
    // The button of my city's banner on the map at hex; null when the city is not shown.
    static SmartButton* findBannerButton(Int2D hex);
    // A help action that reports what it raises (a missing pointer step, say) instead of letting it out
    // of the button's click.
    static std::function<void()> reported(const char* name, std::function<void()> help);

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
