/*
 * Reads the player's match history and shows one finished world per row. The server's list goes
 * through readHistory and sortEntries; build then creates an empty row with its labels and
 * trophies, and setInfo fills it, so build has to come first. The row keeps the world's id from
 * setInfo, and a click hands that id to the result scene through a static field.
 */
#include "account/HistoryElement.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "account/AccountUi.h"
#include "account/GlobalMeManager.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace jsonread {

static void read(const json& j, HistoryElement::HistoryInfoElement::UserStats& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "rankPlace", out.rankPlace, p);
    field(*o, "userName", out.userName, p);
    field(*o, "clanResult", out.clanResult, p);
}

static void read(const json& j, HistoryElement::HistoryInfoElement& out, const Path& p) {
    const json& o = requireObject(j, p);
    field(o, "serverID", out.serverID, p);
    field(o, "finishedAt", out.finishedAt, p);
    field(o, "name", out.name, p);
    field(o, "userStats", out.userStats, p);
    field(o, "type", out.type, p);
}

}  // namespace jsonread

namespace {

engine::RichText* label(engine::GameObject& parent, const std::string& name) {
    return SmartText::build(parent, name, "")->label();
}

engine::GameObject* panel(engine::GameObject& parent, const std::string& name) {
    engine::GameObject* obj = parent.engine().createObject(name, &parent);
    obj->addComponent<engine::RectTransform>();
    return obj;
}

// `place` counts from 0 and is shown from 1. Places 0 to 2 show the trophy of the same index and
// hide the number; place 3 shows "4." and no trophy.
void showPlace(engine::RichText* number, const std::vector<engine::GameObject*>& trophies, int32_t place) {
    number->text = std::to_string(place + 1) + ".";
    number->gameObject().setActive(place > 2);
    for (size_t i = 0; i < trophies.size(); ++i) trophies[i]->setActive(static_cast<int32_t>(i) == place);
}

}  // namespace

// One unreadable entry refuses the whole list: the ReadError ends the loop and the caller gets
// nothing, with the reason in `error` when it was given.
std::optional<std::vector<HistoryElement::HistoryInfoElement>> HistoryElement::readHistory(
    const nlohmann::json& j, std::string* error) {
    using namespace jsonread;
    try {
        std::vector<HistoryInfoElement> out;
        const Path root{};
        read(requireArray(j, root), out, root);
        return out;
    } catch (const ReadError& e) {
        if (error) *error = std::string("getMatchHistory: ") + e.what();
        return std::nullopt;
    }
}

void HistoryElement::sortEntries(std::vector<HistoryInfoElement>& entries) {
    // A stable sort keeps worlds that ended in the same millisecond in the order the server sent
    // them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.finishedAt > b.finishedAt; });
}

void HistoryElement::setInfo(const HistoryInfoElement& entry) {
    serverID = entry.serverID;
    yourVellmarkLA->text = AccountUi::text("your_vellmark");
    yourRankLA->text = AccountUi::text("your_rank");
    serverName->text = entry.name;
    finishTime->text = Utils::getDaysAgo(entry.finishedAt);
    const auto* accounts = G::S ? G::S->globalMeManager : nullptr;
    // The loaded account's current name wins over the one stored with the match; the stored name
    // is used while no record is loaded.
    username->text = accounts && accounts->globalMe ? accounts->globalMe->username : entry.userStats.userName;
    showPlace(userPlace, userPlaceTrophies, entry.userStats.rankPlace);
    const auto& clan = entry.userStats.clanResult;
    // Set both ways, so a row filled a second time shows or hides the alliance part correctly.
    // Without a result the old alliance texts stay in the hidden part.
    clanParent->setActive(clan.has_value());
    if (!clan) return;
    clanname->text = clan->name + " [" + clan->tag + "]";
    showPlace(clanPlace, clanPlaceTrophies, clan->rank);
}

void HistoryElement::btn_onClick() {
    // Must be set before the scene is loaded, as it is how the chosen world is passed on.
    VictoryScene::oberserver_gameserverID = serverID;
    engine().loadScene("WorldHistoryScene");
}

HistoryElement* HistoryElement::build(engine::GameObject& parent) {
    engine::GameObject* obj = panel(parent, "HistoryElement");
    auto* row = obj->addComponent<HistoryElement>();
    obj->addComponent<engine::Image>();
    auto* button = obj->addComponent<engine::Button>();
    // The handler holds a bare pointer to the row, so the subscription is stored in the row itself
    // and does not outlive it.
    row->clicked = button->onClick.subscribe([row] { row->btn_onClick(); });
    row->serverName = label(*obj, "ServerName");
    row->finishTime = label(*obj, "FinishTime");
    row->username = label(*obj, "Username");
    row->yourRankLA = label(*obj, "YourRankLabel");
    row->userPlace = label(*obj, "UserPlace");
    engine::GameObject* trophies = panel(*obj, "UserTrophies");
    // Creation order matters: showPlace matches a trophy's index with the place, so index 0 has to
    // be the one for first place.
    for (int i = 0; i < 3; ++i)
        row->userPlaceTrophies.push_back(panel(*trophies, "Trophy" + std::to_string(i)));
    // The alliance labels and trophies below hang under this object, so setInfo can hide them
    // together by switching it off.
    row->clanParent = panel(*obj, "Clan");
    row->yourVellmarkLA = label(*row->clanParent, "YourVellmarkLabel");
    row->clanname = label(*row->clanParent, "ClanName");
    row->clanPlace = label(*row->clanParent, "ClanPlace");
    engine::GameObject* clanTrophies = panel(*row->clanParent, "ClanTrophies");
    for (int i = 0; i < 3; ++i)
        row->clanPlaceTrophies.push_back(panel(*clanTrophies, "Trophy" + std::to_string(i)));
    UiBuild::listRow(*obj);
    return row;
}
