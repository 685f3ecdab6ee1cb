// The row half of GameServerInstanceElement: how one world of the list is shown.
#include <cstdio>
#include <cstdlib>

#include "account/AccountUi.h"
#include "account/GameServerInstanceElement.h"
#include "account/SS.h"
#include "account/ServerSelectScene.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace {

constexpr int64_t DAY_MS = 86'400'000;

// Takes any offset from midnight and wraps it into one day. The second modulo is needed because %
// keeps the sign in C++: -30 minutes becomes 1410, shown as "23:30".
std::string hhmm(int64_t msOfDay) {
    const int64_t minutes = ((msOfDay / 60'000) % 1440 + 1440) % 1440;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(minutes / 60),
                  static_cast<int>(minutes % 60));
    return buf;
}

// Builds an empty text object under parent and hands back its inner label, which the row writes to
// directly.
engine::RichText* label(engine::GameObject& parent, const std::string& name) {
    return SmartText::build(parent, name, "")->label();
}

}  // namespace

// Rounds at 18:00, 20:00 and 22:00 UTC with an offset of 120 minutes give "20:00-00:00" and 2: the
// last round passes midnight and wraps, while the interval comes from the UTC hours alone.
std::pair<std::string, int32_t> GameServerInstanceElement::roundTimeText(const GameServerInstance& world,
                                                                         int64_t nowMs,
                                                                         int32_t timeZoneOffsetMinutes) {
    const auto times = world.roundTimes_utc0();
    // Two entries are the least that works, since the interval below reads the second one.
    if (!times || times->size() < 2) return {"", 1};
    const auto [firstHour, firstMinute] = times->front();
    const auto [lastHour, lastMinute] = times->back();
    const int32_t interval = std::abs((*times)[1].first - firstHour);
    // Rounds now down to midnight UTC; the double modulo keeps this right for negative times too.
    const int64_t todayUtc = nowMs - ((nowMs % DAY_MS) + DAY_MS) % DAY_MS;
    const int64_t offset = int64_t{timeZoneOffsetMinutes} * 60'000;
    const int64_t first = todayUtc + (int64_t{firstHour} * 60 + firstMinute) * 60'000 + offset;
    const int64_t last = todayUtc + (int64_t{lastHour} * 60 + lastMinute) * 60'000 + offset;
    return {hhmm(first % DAY_MS) + "-" + hhmm(last % DAY_MS), interval};
}

// Just 0 counts as full, so a single free place already turns the icon yellow, and so does 99.
engine::Color GameServerInstanceElement::freePlacesColor(int32_t freeSpawnPlaces) {
    if (freeSpawnPlaces == 0) return engine::Color(1, 0, 0, 1);
    if (freeSpawnPlaces >= 100) return engine::Color(0, 1, 0, 1);
    return engine::Color(1, 0.92156863f, 0.015686275f, 1);
}

// Needs the labels and images that build() creates, as it writes to them unchecked; only the
// button may be absent. The record is copied because update() goes on reading it in later frames.
void GameServerInstanceElement::setInfo(const GameServerInstance& world) {
    instance = world;
    // A row that is given another world may ask for a reload again.
    listRefreshAsked = false;
    serverName->text = world.name;
    gameModeText->text = AccountUi::text(
        world.gameServerType == GameServerInstance::GameServerType::CASUAL ? "casual" : "intensive");
    const auto& eng = engine();
    const auto [times, interval] = roundTimeText(world, Utils::Now(), eng.app().timeZoneOffsetMinutes);
    nightTimeInfo->text = AccountUi::text("turnphase") + "\n" + times;
    // One hour has a text of its own without a number; an interval of 2 fills the other text with
    // "2".
    roundIntervalDesc->text = interval == 1 ? AccountUi::text("roundfrequency1")
                                            : AccountUi::text("roundfrequency2", {std::to_string(interval)});
    youHaveBeenDefeatedText->gameObject().setActive(world.joinStatus == RemotePlayerState::DEFEAT);
    if (button) button->interactable = world.isJoinable();

    // Joined is tested first, so a joined world that has not started keeps the joined background.
    // The status icon is chosen separately below and can still be the planned one.
    if (world.isJoined()) {
        background->spriteName = serverJoinedBackground;
    } else if (world.isPlanned()) {
        background->spriteName = serverNotStartedBackground;
    } else {
        background->spriteName = serverStartedBackground;
    }

    // Removes what an earlier world left here. Maintenance keeps it empty, and a planned world
    // gets its countdown from update().
    startedWhenText->text.clear();
    // Maintenance comes before planned, so such a world shows no countdown even if it has yet to
    // start.
    if (world.isInMaintenance()) {
        statusIcon->spriteName = maintenanceIcon;
        // White takes away the tint that a running world may have left on the icon.
        statusIcon->color = engine::Color::white;
    } else if (world.isPlanned()) {
        statusIcon->spriteName = plannedIcon;
        statusIcon->color = engine::Color::white;
    } else {
        statusIcon->spriteName = runningIcon;
        startedWhenText->text = Utils::getDaysAgo(world.startedAt);
        statusIcon->color = freePlacesColor(world.freeSpawnPlaces);
    }
}

void GameServerInstanceElement::update(float) {
    // The icon's name serves as the row's state: only a row that setInfo() marked as planned goes
    // on. The planned icon must therefore differ in name from the other two.
    if (!statusIcon || statusIcon->spriteName != plannedIcon) return;
    if (!instance.isPlanned()) {
        // Once per row: the list is rebuilt, which removes this row.
        if (!listRefreshAsked && SS::S && SS::S->serverSelectScene) {
            // Set before the call, so the following frames do not ask again while the list is
            // loading. With no scene registered it stays false, and the next frame tries again.
            listRefreshAsked = true;
            SS::S->serverSelectScene->refreshServerList();
        }
        return;
    }
    // Worked out from the clock each frame instead of summing up frame times, so the countdown
    // cannot drift.
    startedWhenText->text =
        AccountUi::text("startsin", {Utils::formatTime(instance.startedAt - Utils::Now())});
}

GameServerInstanceElement* GameServerInstanceElement::build(engine::GameObject& parent) {
    engine::GameObject* obj = parent.engine().createObject("ServerElement", &parent);
    obj->addComponent<engine::RectTransform>();
    auto* row = obj->addComponent<GameServerInstanceElement>();
    row->background = obj->addComponent<engine::Image>();
    row->button = obj->addComponent<engine::Button>();
    // The handler holds the bare row pointer, and its subscription is kept in that same row.
    row->clicked = row->button->onClick.subscribe([row] { row->onClick(); });
    // All the labels are made here, before the row is returned, because setInfo() relies on them.
    row->serverName = label(*obj, "ServerName");
    row->gameModeText = label(*obj, "GameMode");
    row->nightTimeInfo = label(*obj, "NightTimeInfo");
    row->roundIntervalDesc = label(*obj, "RoundInterval");
    row->startedWhenText = label(*obj, "StartedWhen");
    row->youHaveBeenDefeatedText = label(*obj, "Defeated");
    engine::GameObject* icon = parent.engine().createObject("StatusIcon", obj);
    icon->addComponent<engine::RectTransform>();
    row->statusIcon = icon->addComponent<engine::Image>();
    engine::GameObject* mark = parent.engine().createObject("SelectIndicator", obj);
    // A new row is not selected, so its mark starts hidden; the base class gets it through the
    // handle.
    mark->setActive(false);
    row->selectIndicator = engine::Handle<engine::GameObject>(mark);
    UiBuild::listRow(*obj);
    return row;
}
