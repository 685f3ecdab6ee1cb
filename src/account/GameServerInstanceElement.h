#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/Utils.h"
#include "core/net/GameServerInstance.h"
#include "core/ui/SelectableElement.h"
#include "engine/Event.h"
#include "engine/math/Color.h"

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
    using GameServerInstance = ::GameServerInstance;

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
