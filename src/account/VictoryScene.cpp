/*
 * Shows the result of a finished match and compares the statistics of chosen players in a line
 * chart. build creates both windows and wires the buttons; start requests the match details, and
 * onDetails sorts and stores them, fills the result window, lists the players and puts the user
 * into the chart. A clicked player goes through a background request to onUserStatistic, which
 * adds a line and redraws through swapGraphStatistic. activePlayerStatistics and _playersInList
 * run in parallel, one position per charted player, and _colorsUsed records which user holds which
 * colour slot.
 */
#include "account/VictoryScene.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "account/AccountUi.h"
#include "account/EEScript.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace jsonread {

static void read(const json& j, VictoryScene::Statistic& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    // A null record is accepted and leaves out as it was, unlike a player entry, which has to be
    // an object.
    if (!o) return;
    field(*o, "points", out.points, p);
    field(*o, "rankPlace", out.rankPlace, p);
    field(*o, "currentCityCount", out.currentCityCount, p);
    field(*o, "totalUnitsKilled", out.totalUnitsKilled, p);
    field(*o, "currentUnits", out.currentUnits, p);
    field(*o, "currentTotalPopulation", out.currentTotalPopulation, p);
    field(*o, "currentCitiesDestroyed", out.currentCitiesDestroyed, p);
    field(*o, "currentCitiesCaptured", out.currentCitiesCaptured, p);
}

void read(const json& j, VictoryScene::Clan& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "rank", out.rank, p);
    field(*o, "points", out.points, p);
    field(*o, "tag", out.tag, p);
    field(*o, "name", out.name, p);
}

// Shared by both readers below: a User is a Player with a clan result and a statistic list on top.
static void readPlayerFields(const json& o, VictoryScene::Player& out, const Path& p) {
    field(o, "rankPlace", out.rankPlace, p);
    field(o, "userId", out.userId, p);
    field(o, "userName", out.userName, p);
    field(o, "clanTag", out.clanTag, p);
}

static void read(const json& j, VictoryScene::Player& out, const Path& p) {
    readPlayerFields(requireObject(j, p), out, p);
}

static void read(const json& j, VictoryScene::User& out, const Path& p) {
    const json& o = requireObject(j, p);
    readPlayerFields(o, out, p);
    field(o, "clanResult", out.clanResult, p);
    field(o, "statistic", out.statistic, p);
}

}  // namespace jsonread

namespace {

// The position in this table is the statistic's number everywhere: in statisticValue, in statIcons
// and in the button listeners. Position 4 is a gap and gets no button, so the entries after it
// keep their numbers. A change of order here has to be made in those places too.
const char* const STAT_KEYS[] = {"power", "cities",         "units",    "population",
                                 nullptr, "citiescaptured", "unitkills"};

engine::RichText* label(engine::GameObject& parent, const std::string& name, const std::string& text = "") {
    return SmartText::build(parent, name, text)->label();
}

// The RectTransform is added at once, so that the object can take part in the UI layout.
engine::GameObject* panel(engine::GameObject& parent, const std::string& name) {
    engine::GameObject* obj = parent.engine().createObject(name, &parent);
    obj->addComponent<engine::RectTransform>();
    return obj;
}

// A ranking row: child 0 the place number, child 1 the four trophies (first, second, third, defeat),
// child 2 the name.
engine::GameObject* buildRankRow(engine::GameObject& parent, const std::string& name) {
    engine::GameObject* row = panel(parent, name);
    label(*row, "Place");
    engine::GameObject* trophies = panel(*row, "Trophies");
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* t = panel(*trophies, "Trophy" + std::to_string(i));
        t->addComponent<engine::Image>()->spriteName =
            i == 3 ? "trophy_defeat" : "trophy_" + std::to_string(i);
    }
    label(*row, "Name");
    return row;
}

// Place 0..2: that trophy; negative (defeat mark only when `defeatMark`): trophy 3; else the number.
void setPlace(engine::GameObject& row, int32_t place, bool defeatMark) {
    engine::GameObject* number = row.child(0);
    engine::GameObject* trophies = row.child(1);
    // A new row has its four trophies active, so all are switched off before one is chosen.
    for (int i = 0; i < trophies->childCount(); ++i) trophies->child(i)->setActive(false);
    // Places count from 0: place 1 lights the second trophy, place 4 writes "5.". Clan rows pass
    // false for defeatMark, and onDetails leaves out clans with a negative rank before they get
    // here.
    if (place < 0 && defeatMark) {
        trophies->child(3)->setActive(true);
        number->setActive(false);
    } else if (place >= 0 && place <= 2) {
        trophies->child(place)->setActive(true);
        number->setActive(false);
    } else {
        number->setActive(true);
        number->getComponent<engine::RichText>()->text = std::to_string(place + 1) + ".";
    }
}

std::string lowerAscii(std::string s) {
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for bytes beyond ASCII.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// ---- records

std::optional<VictoryScene::FinishedServerInfo> VictoryScene::FinishedServerInfo::fromJson(
    const nlohmann::json& j, std::string* error) {
    using namespace jsonread;
    // The readers throw on a wrong shape; the catch turns that into an empty result plus a
    // message, so callers need no exception handling for it.
    try {
        const Path root{};
        const json& o = requireObject(j, root);
        FinishedServerInfo info;
        // The user is the one mandatory part, because the title, the own numbers and the
        // highlighting are all derived from it.
        required(o, "user", info.user, root);
        field(o, "serverName", info.serverName, root);
        field(o, "clans", info.clans, root);
        field(o, "players", info.players, root);
        return info;
    } catch (const ReadError& e) {
        if (error) *error = std::string("match details: ") + e.what();
        return std::nullopt;
    }
}

std::optional<VictoryScene::StatisticList> VictoryScene::readUserStatistic(const nlohmann::json& j,
                                                                           std::string* error) {
    using namespace jsonread;
    try {
        const Path root{};
        const json& o = requireObject(j, root);
        StatisticList list;
        // The path links back to root so that an error can tell where in the document it arose.
        read(requireArray(member(o, "statistic", root), Path{&root, "statistic", 0}), list,
             Path{&root, "statistic", 0});
        return list;
    } catch (const ReadError& e) {
        if (error) *error = std::string("player statistic: ") + e.what();
        return std::nullopt;
    }
}

// ---- rules

void VictoryScene::sortPlayers(std::vector<Player>& players) {
    // A negative place marks a defeated player and is treated as the largest number, so places 2,
    // -1, 0 become 0, 2, -1. The stable sort keeps the received order among equals, for example
    // among several defeated players.
    auto key = [](const Player& p) { return p.rankPlace < 0 ? INT_MAX : p.rankPlace; };
    std::stable_sort(players.begin(), players.end(),
                     [&](const Player& a, const Player& b) { return key(a) < key(b); });
}

void VictoryScene::sortClans(std::vector<Clan>& clans) {
    // Negative ranks are not moved to the end here as they are for players; they come first, and
    // onDetails skips them when it builds the rows.
    std::stable_sort(clans.begin(), clans.end(),
                     [](const Clan& a, const Clan& b) { return a.rank < b.rank; });
}

const char* VictoryScene::statisticKey(int32_t index) {
    // Null stands for an index outside the table and also for the gap at 4; callers treat both as
    // no such statistic.
    if (index < 0 || index >= static_cast<int32_t>(std::size(STAT_KEYS))) return nullptr;
    return STAT_KEYS[index];
}

std::optional<int32_t> VictoryScene::statisticValue(const Statistic& s, int32_t index) {
    // The cases follow STAT_KEYS, so 4 falls to the default. An index for which statisticKey gives
    // a key has a value here.
    switch (index) {
        case 0:
            return s.points;
        case 1:
            return s.currentCityCount;
        case 2:
            return s.currentUnits;
        case 3:
            return s.currentTotalPopulation;
        case 5:
            return s.currentCitiesCaptured;
        case 6:
            return s.totalUnitsKilled;
        default:
            return std::nullopt;
    }
}

double VictoryScene::chartHeight(int32_t largest) {
    // Adds two percent of headroom above the highest point: 1000 becomes 1020 before the rounding.
    const float scaled = static_cast<float>(largest) * 1.02f;
    const double rounded = Utils::roundNumber(Utils::roundHalfEven(scaled), 3, true);
    // The minimum of 20 gives the axis a height even when no line is shown or all values are 0.
    return std::max(20.0, rounded);
}

bool VictoryScene::nameMatches(const std::string& name, const std::string& search) {
    if (name.size() < search.size()) return false;
    // Finds the text anywhere in the name, ignoring ASCII case: "ann" matches "Joanna". An empty
    // search matches every name, which is how the full list is shown.
    return lowerAscii(name).find(lowerAscii(search)) != std::string::npos;
}

// ---- scene

bool VictoryScene::isMyself(const Player& player) const {
    // Before the match details are stored, nobody counts as the user.
    return _currentFinishedServerInfo && player.userId == _currentFinishedServerInfo->user.userId;
}

std::string VictoryScene::displayName(const Player& player) const {
    // The colour prefix stands in front of the whole text; a player with a clan tag reads like
    // "Ann [ABC]", and an empty tag is treated like none.
    std::string name = (isMyself(player) ? ConstColorIfMyself : "") + player.userName;
    if (player.clanTag && !player.clanTag->empty()) name += " [" + *player.clanTag + "]";
    return name;
}

void VictoryScene::fillPlayerRow(engine::GameObject& row, const Player& player) const {
    // Child 2 is the name label in the order set by buildRankRow; a row from another factory must
    // keep that order.
    row.child(2)->getComponent<engine::RichText>()->text = displayName(player);
    setPlace(row, player.rankPlace, true);
}

void VictoryScene::start() {
    if (selectableEntitiesGrid) Utils::clearChildren(selectableEntitiesGrid, 0);
    // Searching reads the stored match details, so the button stays off until onDetails has them.
    // After a failed answer it remains off.
    if (searchButton) searchButton->setInteractable(false);
    // The server id goes into this request, so it has to be set before the scene starts.
    requestWithCallbackOnMe(
        true, "getMatchDetails", [this](const WebanswerSmall& a) { onDetails(a); },
        Utils::encodeSingle(oberserver_gameserverID));
}

void VictoryScene::onDetails(const WebanswerSmall& answer) {
    if (!answer.asExpected()) return;
    std::string error;
    // Exceptions are switched off for parsing: broken text yields a discarded value, which is not
    // an object and is therefore refused by fromJson with a message.
    auto doc = nlohmann::json::parse(answer.text.value_or(""), nullptr, false);
    auto info = FinishedServerInfo::fromJson(doc, &error);
    if (!info) {
        MyTaskManager::reportException(std::runtime_error(error));
        return;
    }
    // Sorted before being stored, because the result grids and the later search list both follow
    // the stored order.
    sortPlayers(info->players);
    sortClans(info->clans);
    _currentFinishedServerInfo = std::move(*info);
    const auto& data = *_currentFinishedServerInfo;
    const User& user = data.user;
    if (searchButton) searchButton->setInteractable(true);
    if (serverNameText) serverNameText->text = data.serverName;

    std::string title;
    std::string sprite;
    // The clan's win is tested first, so a player with place -1 in the clan of rank 0 still sees
    // the victory title. Without that win a negative place means defeat, and anything else means
    // survived.
    if (user.clanResult && user.clanResult->rank == 0) {
        title = "<color=#FFE37C>" + AccountUi::text("victory");
        sprite = winBg;
    } else if (user.rankPlace < 0) {
        title = "<color=#FF0C00>" + AccountUi::text("defeat");
        sprite = defeatBg;
    } else {
        title = "<color=#81FF77>" + AccountUi::text("survived");
        sprite = survivedBg;
    }
    if (titleText) titleText->text = title;
    if (background) background->spriteName = sprite;

    // The figures come from the last entry of the list; with an empty list the labels keep their
    // built text.
    if (!user.statistic.empty()) {
        const Statistic& last = user.statistic.back().second;
        auto set = [](engine::RichText* l, int32_t v) {
            if (l) l->text = std::to_string(v);
        };
        set(highestPowerValue, last.points);
        set(citiesValue, last.currentCityCount);
        set(populationValue, last.currentTotalPopulation);
        set(unitKillsValue, last.totalUnitsKilled);
        set(citiesCapturedValue, last.currentCitiesCaptured);
        set(citiesDestroyedValue, last.currentCitiesDestroyed);
    }
    // Ranks count from 0, so rank 0 is shown as 1; a user without a clan result gets a text
    // instead of a number.
    if (yourVellmarkRankValue)
        yourVellmarkRankValue->text =
            user.clanResult ? std::to_string(user.clanResult->rank + 1) : AccountUi::text("notinavellmark");
    if (yourRankValue) yourRankValue->text = std::to_string(user.rankPlace + 1);

    if (playersGridParent && gridElement) {
        // Old rows are removed first, so a second answer would replace the list and not extend it.
        Utils::clearChildren(playersGridParent, 0);
        for (const auto& p : data.players) fillPlayerRow(*gridElement(*playersGridParent), p);
    }
    if (vellmarksGridParent && gridElement) {
        Utils::clearChildren(vellmarksGridParent, 0);
        for (const auto& c : data.clans) {
            if (c.rank < 0) continue;
            engine::GameObject* row = gridElement(*vellmarksGridParent);
            // Clans are matched by tag, since the clan records read here carry no id.
            const bool mine = user.clanResult && user.clanResult->tag == c.tag;
            std::string name =
                mine ? ConstColorIfMyself + c.name + " [" + c.tag + "]" : c.name + "[" + c.tag + "]";
            name += " " + Utils::roundValue(static_cast<float>(c.points), false);
            row->child(2)->getComponent<engine::RichText>()->text = name;
            setPlace(*row, c.rank, false);
        }
    }
    // Both calls need the stored details. The first lists every player whatever the search field
    // holds; the second charts the user, provided the user is in the player list.
    onSearchButtonPressed(true);
    onPlayerElementClicked(user.userId);
}

void VictoryScene::onSearchButtonPressed(bool empty) {
    if (!_currentFinishedServerInfo || !playersGrid || !playerPrefab) return;
    // The flag overrides the field, so the initial list does not depend on text typed earlier.
    const std::string search = empty || !searchPlayer ? "" : searchPlayer->text();
    Utils::clearChildren(playersGrid, 0);
    for (const auto& p : _currentFinishedServerInfo->players) {
        if (!nameMatches(p.userName, search)) continue;
        engine::GameObject* row = playerPrefab(*playersGrid);
        fillPlayerRow(*row, p);
        // The id is copied for the listener, which outlives this loop and must not hold a
        // reference into the player list.
        const int32_t id = p.userId;
        if (auto* button = row->getComponent<SmartButton>())
            button->bindEditorListener([this, id] { onPlayerElementClicked(id); });
    }
}

// The pointer leads into the stored player list and is valid until the details are replaced; null
// when they are absent or the id is unknown.
const VictoryScene::Player* VictoryScene::getPlayerByID(int32_t userId) const {
    if (!_currentFinishedServerInfo) return nullptr;
    for (const auto& p : _currentFinishedServerInfo->players)
        if (p.userId == userId) return &p;
    return nullptr;
}

void VictoryScene::onPlayerElementClicked(int32_t userId) {
    // Refuses when the chart is full, the player is unknown or is already shown. It runs once
    // before the request and again when the answer arrives, since several requests can be under
    // way together.
    auto refused = [this](int32_t id) {
        if (static_cast<int>(activePlayerStatistics.size()) >= MAX_CHART_PLAYERS) return true;
        if (!getPlayerByID(id)) return true;
        return std::any_of(_playersInList.begin(), _playersInList.end(),
                           [id](const Player& p) { return p.userId == id; });
    };
    if (refused(userId) || !G::S || !G::S->networkManager || !G::S->myTaskManager) return;
    NetworkManager* net = G::S->networkManager;
    // Taken here: the pool task must not reach through this component or the registry.
    auto queues = G::S->myTaskManager->callbackQueues();
    const std::string body = Utils::encodeTuple(oberserver_gameserverID, userId);
    // The token travels with the task: it is checked before the request starts and again before
    // the queued callback touches this component.
    auto alive = lifeToken();
    MyTaskManager::startAsync([this, net, queues, body, userId, alive, refused] {
        if (!alive.alive()) return;
        WebanswerSmall answer = net->request(true, "getMatchDetailsForUser", body);
        // Prepared for an unexpected answer, for example "getMatchDetailsForUser: status 500";
        // when the answer is fine but unreadable, readUserStatistic replaces it with its own
        // message.
        std::string error = "getMatchDetailsForUser: status " + std::to_string(answer.responseCode);
        std::optional<StatisticList> statistic;
        if (answer.asExpected())
            statistic = readUserStatistic(nlohmann::json::parse(*answer.text, nullptr, false), &error);
        if (!statistic) throw std::runtime_error(error);
        // The result is handed over through the callback queues, because the chart and its lists
        // are not to be changed from the pool task.
        queues->addInstant(
            [this, userId, refused, statistic = std::move(*statistic)]() mutable {
                // Clicks made while this answer was on its way may have filled the chart or added the
                // same player: the checks hold for what is in the chart now.
                if (refused(userId)) return;
                onUserStatistic(userId, std::move(statistic));
            },
            [alive] { return alive.alive(); });
    });
}

void VictoryScene::onUserStatistic(int32_t userId, StatisticList statistic) {
    // Not checked for null: the caller has just passed refused(), which guarantees a known player
    // and room in the chart.
    const Player* player = getPlayerByID(userId);
    const int32_t slot = getFreeColor(userId);
    // Both lists grow together, since onDeletePlayerElementClicked uses one position for the two.
    // The slot is stored with the statistic so that a line keeps its colour when another player is
    // removed.
    activePlayerStatistics.emplace_back(std::move(statistic), slot);
    _playersInList.push_back(*player);
    _colorsUsed[static_cast<size_t>(slot)] = userId;
    if (selectableEntitiesGrid && selectableEntity) {
        engine::GameObject* chip = selectableEntity(*selectableEntitiesGrid);
        // Child 1 is the chip's name and child 0 its colour field, in the order in which build
        // creates them.
        chip->child(1)->getComponent<engine::RichText>()->text = displayName(*player);
        if (static_cast<size_t>(slot) < _entityLines.size())
            chip->child(0)->getComponent<engine::Image>()->color =
                _entityLines[static_cast<size_t>(slot)].color;
        // The chip carries the user id, so a click on it can be traced to its player.
        if (auto* ee = chip->getComponent<EEScript>()) ee->userID = userId;
    }
    swapGraphStatistic(currentStatValue);
}

int32_t VictoryScene::getFreeColor(int32_t userId) const {
    // Takes the first slot that is free (-1) or already this user's. With slots 7, -1, 9 a new
    // user gets 1; when others hold every slot the answer is 0.
    for (size_t i = 0; i < _colorsUsed.size(); ++i)
        if (_colorsUsed[i] == -1 || _colorsUsed[i] == userId) return static_cast<int32_t>(i);
    return 0;
}

void VictoryScene::removeColor(int32_t userId) {
    // Frees the slot for the next player. The other slots do not move, so the remaining lines keep
    // their colours.
    for (auto& slot : _colorsUsed)
        if (slot == userId) slot = -1;
}

void VictoryScene::onDeletePlayerElementClicked(int32_t userId) {
    auto it = std::find_if(_playersInList.begin(), _playersInList.end(),
                           [userId](const Player& p) { return p.userId == userId; });
    if (it != _playersInList.end()) {
        // The position is taken before erasing, because erase invalidates the iterator and the
        // same position is needed for the statistics.
        const auto pos = it - _playersInList.begin();
        _playersInList.erase(it);
        activePlayerStatistics.erase(activePlayerStatistics.begin() + pos);
    }
    // Runs even for an id that is not in the chart; then nothing changes and the chart is merely
    // redrawn. The chip in the grid is not touched here.
    removeColor(userId);
    swapGraphStatistic(currentStatValue);
}

void VictoryScene::swapMode(bool toGraph) {
    if (firstWindow) firstWindow->setActive(!toGraph);
    if (graphWindow) graphWindow->setActive(toGraph);
    // Opening the graph always starts with statistic 0, power; going back leaves the chart as it
    // is.
    if (toGraph) swapGraphStatistic(0);
}

void VictoryScene::swapGraphStatistic(int32_t index) {
    const char* key = statisticKey(index);
    // Leaves before currentStatValue changes, so a bad index keeps the present statistic, and the
    // later redraws can rely on the stored one.
    if (!key) return;
    currentStatValue = index;
    if (currentStatIcon && static_cast<size_t>(index) < statIcons.size())
        currentStatIcon->spriteName = statIcons[static_cast<size_t>(index)];
    if (currentStatText) currentStatText->text = AccountUi::text(key);
    if (!chart) return;
    // The chart is rebuilt from nothing on every call, whether the statistic or the set of players
    // changed; the batch encloses all steps up to the axis size.
    chart->startBatch();
    chart->clear();
    int32_t largest = 0;
    for (size_t n = 0; n < activePlayerStatistics.size(); ++n) {
        const auto& [list, slot] = activePlayerStatistics[n];
        // A copy for each line, so one player's material does not carry over to the next; a slot
        // beyond the colour table keeps the general style.
        platform::LineChart::LineStyle style = category;
        if (static_cast<size_t>(slot) < _entityLines.size())
            style.material = _entityLines[static_cast<size_t>(slot)].lineMaterial;
        // Named by position and not by user: names shift after a removal, which the clear above
        // allows.
        const std::string name = "player" + std::to_string(n);
        chart->addCategory(name, style);
        for (const auto& [round, s] : list) {
            // Read without a check because the key test at the top has already excluded the
            // indices that have no value.
            const int32_t v = *statisticValue(s, index);
            chart->addPointToCategory(name, round, v);
            largest = std::max(largest, v);
        }
    }
    chart->setVerticalViewOrigin(0);
    // Set after the loop, since the height depends on the largest value across all lines.
    chart->setVerticalViewSize(chartHeight(largest));
    chart->endBatch();
}

void VictoryScene::btn_leaveScene() {
    engine().loadScene("ServerSelectScene");
}

// ---- objects

VictoryScene* VictoryScene::build(engine::GameObject& root) {
    // The listeners below capture this pointer directly; their buttons sit under root, the object
    // that carries the component.
    auto* v = root.addComponent<VictoryScene>();

    engine::GameObject* first = panel(root, "ResultWindow");
    v->firstWindow = first;
    v->background = first->addComponent<engine::Image>();
    v->titleText = label(*first, "Title");
    v->serverNameText = label(*first, "ServerName");
    engine::GameObject* numbers = panel(*first, "Numbers");
    v->highestPowerValue = label(*numbers, "HighestPower");
    v->citiesValue = label(*numbers, "Cities");
    v->populationValue = label(*numbers, "Population");
    v->unitKillsValue = label(*numbers, "UnitKills");
    v->citiesCapturedValue = label(*numbers, "CitiesCaptured");
    v->citiesDestroyedValue = label(*numbers, "CitiesDestroyed");
    v->yourRankValue = label(*numbers, "YourRank");
    v->yourVellmarkRankValue = label(*numbers, "YourVellmarkRank");
    v->playersGridParent = panel(*first, "PlayersGrid");
    v->vellmarksGridParent = panel(*first, "VellmarksGrid");
    // A factory instead of a finished row: onDetails calls it once per player and clan. These rows
    // have no button, so they do not react to clicks.
    v->gridElement = [](engine::GameObject& parent) {
        engine::GameObject* row = buildRankRow(parent, "GridElement");
        UiBuild::listRow(*row);
        return row;
    };
    SmartButton::build(*first, "ShowGraph")->bindEditorListener([v] { v->swapMode(true); });
    SmartButton::build(*first, "Leave")->bindEditorListener([v] { v->btn_leaveScene(); });

    engine::GameObject* graph = panel(root, "GraphWindow");
    v->graphWindow = graph;
    v->currentStatIcon = panel(*graph, "StatIcon")->addComponent<engine::Image>();
    v->currentStatText = label(*graph, "StatText");
    // Same numbering as STAT_KEYS, with an empty name at the gap so that the later icons stay
    // aligned.
    v->statIcons = {"stat_power", "stat_cities",         "stat_units",    "stat_population",
                    "",           "stat_citiescaptured", "stat_unitkills"};
    engine::GameObject* statButtons = panel(*graph, "StatButtons");
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(STAT_KEYS)); ++i) {
        // The gap gets no button, and the loop index is captured by value as the statistic's
        // number.
        if (!STAT_KEYS[i]) continue;
        SmartButton::build(*statButtons, std::string("Stat_") + STAT_KEYS[i])->bindEditorListener([v, i] {
            v->swapGraphStatistic(i);
        });
    }
    v->chart = platform::LineChart::build(*graph, "Chart");
    // The style shared by all lines; its material is empty because swapGraphStatistic fills it in
    // for each player's slot.
    v->category = platform::LineChart::LineStyle{"", 3.f, false, 6.f};
    // Indexed by colour slot: the colour marks the chip and the material draws the line, so the
    // two in one entry have to match for a player to be recognised.
    v->_entityLines = {
        {engine::Color(0.95f, 0.26f, 0.21f, 1), "line_red"},
        {engine::Color(0.13f, 0.59f, 0.95f, 1), "line_blue"},
        {engine::Color(0.30f, 0.69f, 0.31f, 1), "line_green"},
        {engine::Color(1.f, 0.76f, 0.03f, 1), "line_yellow"},
        {engine::Color(0.61f, 0.15f, 0.69f, 1), "line_purple"},
    };
    v->selectableEntitiesGrid = panel(*graph, "Chips");
    v->selectableEntity = [](engine::GameObject& parent) {
        // onUserStatistic relies on the order of the children, colour first and name second, and
        // on the EEScript on the chip itself.
        engine::GameObject* chip = panel(parent, "Chip");
        panel(*chip, "Colour")->addComponent<engine::Image>();
        label(*chip, "Name");
        auto* ee = chip->addComponent<EEScript>();
        auto* button = chip->addComponent<engine::Button>();
        // The subscription is kept in the component that it calls, so both belong to the same
        // chip.
        ee->clicked = button->onClick.subscribe([ee] { ee->onClick(); });
        return chip;
    };
    engine::GameObject* search = panel(*graph, "Search");
    engine::GameObject* field = panel(*search, "SearchField");
    v->searchPlayer = field->addComponent<engine::InputField>();
    v->searchPlayer->placeholder = "name";
    v->searchButton = SmartButton::build(*search, "SearchButton");
    v->searchButton->bindEditorListener([v] { v->onSearchButtonPressed(false); });
    v->playersGrid = panel(*search, "SearchResults");
    v->playerPrefab = [](engine::GameObject& parent) {
        engine::GameObject* row = buildRankRow(parent, "PlayerRow");
        row->addComponent<engine::Image>();
        row->addComponent<engine::Button>();
        // onSearchButtonPressed looks for this SmartButton to attach the click that adds a player;
        // without it the row would only display the name.
        row->addComponent<SmartButton>();
        UiBuild::listRow(*row);
        return row;
    };
    SmartButton::build(*graph, "BackToResult")->bindEditorListener([v] { v->swapMode(false); });

    // Captions are added by path, so a button renamed above must be renamed here as well; a path
    // that is not found is passed over and the button has no caption.
    for (const auto& [path, caption] : {std::pair{"ResultWindow/ShowGraph", "§victory-button-graph§"},
                                        {"ResultWindow/Leave", "§victory-button-leave§"},
                                        {"GraphWindow/Search/SearchButton", "§victory-button-search§"},
                                        {"GraphWindow/BackToResult", "§victory-button-back§"}})
        if (engine::GameObject* b = root.find(path)) SmartText::build(*b, "Label", caption);
    // The same loop as for the buttons, gap included, so a caption is sought only where a button
    // was made; for "power" it is "§power§".
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(STAT_KEYS)); ++i)
        if (STAT_KEYS[i])
            if (engine::GameObject* b = statButtons->find(std::string("Stat_") + STAT_KEYS[i]))
                SmartText::build(*b, "Label", std::string("§") + STAT_KEYS[i] + "§");
    UiBuild::fill(root);
    UiBuild::menuFrame(*first, "");
    UiBuild::menuFrame(*graph, "§victory-title-graph§");
    // Hidden only after it is completely built, so the scene opens with the result and swapMode
    // shows the graph on demand.
    graph->setActive(false);
    return v;
}
