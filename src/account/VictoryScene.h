#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/net/JsonRecordReader.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/math/Color.h"
#include "platform/LineChart.h"

class SmartButton;
namespace engine {
class Engine;
class GameObject;
class Image;
class InputField;
class RichText;
}  // namespace engine

// The result of one finished world for the player ("WorldHistoryScene"): victory, survived or defeat,
// the player's final numbers, the final ranking of players and alliances, a searchable player list,
// and a line chart of one statistic over the rounds for up to 5 players, each in a colour slot of its
// own with a removable chip. Published by the scene registry WH.
class VictoryScene final : public ResponsibleBehaviour {
public:
    // One round's numbers of one player.
    struct Statistic {
        int32_t points = 0;
        int32_t rankPlace = 0;
        int32_t currentCityCount = 0;
        int32_t totalUnitsKilled = 0;
        int32_t currentUnits = 0;
        int32_t currentTotalPopulation = 0;
        int32_t currentCitiesDestroyed = 0;
        int32_t currentCitiesCaptured = 0;
    };
    // (round, numbers) in round order; on the wire [{"Item1": round, "Item2": {...}}, ...].
    using StatisticList = std::vector<std::pair<int32_t, Statistic>>;

    struct Clan {
        int32_t rank = -1;  // 0 = first; negative = not ranked
        int32_t points = 0;
        std::string tag;
        std::string name;
    };
    struct Player {
        int32_t rankPlace = 0;  // 0 = first; negative = defeated
        int32_t userId = 0;
        std::string userName;
        std::optional<std::string> clanTag;
    };
    struct User : Player {
        std::optional<Clan> clanResult;
        StatisticList statistic;
    };
    // The answer of "getMatchDetails".
    struct FinishedServerInfo {
        User user;
        std::string serverName;
        std::vector<Clan> clans;
        std::vector<Player> players;

        // Nothing, with the reason in *error, for a text that is not such a document.
        static std::optional<FinishedServerInfo> fromJson(const nlohmann::json& j,
                                                          std::string* error = nullptr);
    };
    // The "statistic" of a "getMatchDetailsForUser" answer.
    static std::optional<StatisticList> readUserStatistic(const nlohmann::json& j,
                                                          std::string* error = nullptr);

    struct EntityLineColors {
        engine::Color color;
        std::string lineMaterial;
    };

    static constexpr int MAX_CHART_PLAYERS = 5;
    static constexpr const char* ConstColorIfMyself = "<color=#FFEC92>";

    // The world to show; set by the history row before the scene loads.
    static inline int32_t oberserver_gameserverID = 0;

    // ---- set when the scene is built
    engine::GameObject* firstWindow = nullptr;
    std::string defeatBg = "defeatBg", survivedBg = "survivedBg", winBg = "winBg";
    engine::Image* background = nullptr;
    engine::RichText* titleText = nullptr;
    engine::RichText* serverNameText = nullptr;
    std::function<engine::GameObject*(engine::GameObject& parent)> gridElement;
    engine::GameObject* playersGridParent = nullptr;
    engine::GameObject* vellmarksGridParent = nullptr;
    std::vector<EntityLineColors> _entityLines;
    std::array<int32_t, MAX_CHART_PLAYERS> _colorsUsed{-1, -1, -1, -1, -1};
    engine::RichText *highestPowerValue = nullptr, *citiesValue = nullptr, *populationValue = nullptr,
                     *unitKillsValue = nullptr, *citiesCapturedValue = nullptr,
                     *citiesDestroyedValue = nullptr, *yourRankValue = nullptr,
                     *yourVellmarkRankValue = nullptr;
    engine::GameObject* graphWindow = nullptr;
    std::vector<std::string> statIcons;
    engine::Image* currentStatIcon = nullptr;
    engine::RichText* currentStatText = nullptr;
    engine::GameObject* selectableEntitiesGrid = nullptr;
    std::function<engine::GameObject*(engine::GameObject& parent)> selectableEntity;  // carries an EEScript
    platform::LineChart::LineStyle category;
    int32_t currentStatValue = 0;
    engine::InputField* searchPlayer = nullptr;
    std::function<engine::GameObject*(engine::GameObject& parent)> playerPrefab;
    engine::GameObject* playersGrid = nullptr;
    SmartButton* searchButton = nullptr;
    std::optional<FinishedServerInfo> _currentFinishedServerInfo;
    platform::LineChart* chart = nullptr;
    std::vector<std::pair<StatisticList, int32_t>> activePlayerStatistics;  // (numbers, colour slot)
    std::vector<Player> _playersInList;  // same positions as activePlayerStatistics

    // ---- buttons
    void swapMode(bool toGraph);
    // Shows the statistic of that index for every player in the chart; an index without a statistic
    // changes nothing.
    void swapGraphStatistic(int32_t index);
    void onSearchButtonPressed(bool empty);
    // Adds the player to the chart (fetched in the background) unless the chart is full, the id is
    // unknown or the player is already in it; checked again when the numbers arrive.
    void onPlayerElementClicked(int32_t userId);
    void onDeletePlayerElementClicked(int32_t userId);
    const Player* getPlayerByID(int32_t userId) const;
    // The first slot that is free or already holds the id, else 0.
    int32_t getFreeColor(int32_t userId) const;
    void removeColor(int32_t userId);
    void btn_leaveScene();

    // ---- rules
    // Equal places compare equal; defeated (negative) after every place; else ascending.
    static void sortPlayers(std::vector<Player>& players);
    static void sortClans(std::vector<Clan>& clans);
    // The value the chart shows for a statistic index; none for an index without one.
    static std::optional<int32_t> statisticValue(const Statistic& s, int32_t index);
    static const char* statisticKey(int32_t index);
    // The chart's vertical size for the largest value shown: at least 20.
    static double chartHeight(int32_t largest);
    // The name at least as long as the search and containing it, letter case ignored (ASCII).
    static bool nameMatches(const std::string& name, const std::string& search);

    void start() override;

    // The scene's objects under root (the registry's object).
    static VictoryScene* build(engine::GameObject& root);

private:
    void onDetails(const WebanswerSmall& answer);
    void onUserStatistic(int32_t userId, StatisticList statistic);
    void fillPlayerRow(engine::GameObject& row, const Player& player) const;
    std::string displayName(const Player& player) const;
    bool isMyself(const Player& player) const;
};

namespace jsonread {
// An alliance result by its field names.
void read(const json& j, VictoryScene::Clan& out, const Path& p);
}  // namespace jsonread
