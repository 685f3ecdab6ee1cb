#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "core/ui/SelectableElement.h"
#include "engine/Event.h"
#include "engine/math/Color.h"
#include "world/loading/GameStateLoader.h"
#include "world/rules/JsonRecordReader.h"

namespace engine {
class Button;
class GameObject;
class Image;
class RichText;
}  // namespace engine

// One row of the world list: the record of one world as the main server lists it (with the tests of
// its state, its round schedule and the list's order) and the row that shows it: name, mode, round
// times, status and background. A planned world's row counts down to its start and reloads the list
// when the world has started.
class GameServerInstanceElement : public SelectableElement {
public:
    struct GameServerInstance {
        using Region = ServerRegion;
        enum class GameServerType : int32_t { HARDCORE = 0, CASUAL = 1, SPEED = 2 };

        int32_t id = 0;
        int64_t startedAt = 0;  // Unix ms; in the future for a planned world
        std::string ip;         // the world server's address
        std::string name;
        std::string roundTimer;  // "second minute hour,hour,...", hours in UTC
        int32_t round = 0;
        int32_t freeSpawnPlaces = 0;
        int32_t emergencyDataClearCounter = 0;
        int32_t port = 0;      // HTTPS port of the world server's API
        int32_t chatPort = 0;  // TCP port of the world's chat channel
        float serverSpeedMultiplikator = 1.f;
        GameStateLoader::GameServerStatus serverState = GameStateLoader::GameServerStatus::STARTING;
        Region region = Region::NONE;
        GameServerType gameServerType = GameServerType::HARDCORE;
        GameStateLoader::RemotePlayerState joinStatus = GameStateLoader::RemotePlayerState::NOTSPAWNED;

        // STARTING or STARTUPERROR.
        bool isInMaintenance() const;
        // Utils::Now() < startedAt.
        bool isPlanned() const;
        // The player has a standing here: anything but NOTSPAWNED.
        bool isJoined() const;
        // Not in maintenance, not planned, and a free place or a standing of the player.
        bool isJoinable() const;
        // (hour, minute) in UTC for each hour of roundTimer, in text order. A text that does not read
        // as three blank-separated parts with a minute 0..59 and hours 0..23 is reported once and
        // gives nothing.
        std::optional<std::vector<std::pair<int32_t, int32_t>>> roundTimes_utc0() const;
        // The world list's order: planned worlds first, then worlds the player joined, then the newest
        // start first. Negative when this one comes before other, 0 for equal standing.
        int CompareTo(const GameServerInstance& other) const;

        // The record from a JSON object; nothing, with the reason in *error, when it does not fit.
        static std::optional<GameServerInstance> fromJson(const nlohmann::json& j,
                                                          std::string* error = nullptr);
    };

    // ---- the row, set when it is built
    engine::RichText* serverName = nullptr;
    engine::RichText* nightTimeInfo = nullptr;
    engine::RichText* roundIntervalDesc = nullptr;
    engine::RichText* startedWhenText = nullptr;
    engine::RichText* youHaveBeenDefeatedText = nullptr;
    engine::RichText* gameModeText = nullptr;
    engine::Image* background = nullptr;
    std::string serverNotStartedBackground = "server_not_started", serverJoinedBackground = "server_joined",
                serverStartedBackground = "server_started";
    engine::Image* statusIcon = nullptr;
    std::string maintenanceIcon = "icon_maintenance", plannedIcon = "icon_planned",
                runningIcon = "icon_running";
    engine::Button* button = nullptr;
    GameServerInstance instance;

    // Shows the world; the row can be selected only when the world is joinable.
    void setInfo(const GameServerInstance& world);
    // "HH:mm-HH:mm" of the first and last round of today (UTC date) in local time, and the hours
    // between the first two rounds; "" and 1 when the schedule does not read or has one round only.
    static std::pair<std::string, int32_t> roundTimeText(const GameServerInstance& world, int64_t nowMs,
                                                         int32_t timeZoneOffsetMinutes);
    // The colour of the running icon by free places: 0 red, 100 or more green, else yellow.
    static engine::Color freePlacesColor(int32_t freeSpawnPlaces);

    void update(float dt) override;

    // A row under parent (its frame is the nearest SelectableElementFrame above).
    static GameServerInstanceElement* build(engine::GameObject& parent);

private:
    bool listRefreshAsked = false;
    engine::Event<>::Subscription clicked;  // the row's button selects the row
};

namespace jsonread {
// The world record's fields by their names; a missing field keeps its default.
void read(const json& j, GameServerInstanceElement::GameServerInstance& out, const Path& p);
}  // namespace jsonread
