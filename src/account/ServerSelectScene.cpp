/*
 * Runs the world selection: it shows the account, fetches the worlds, filters them by region and
 * mode, and leads a picked world into the loading scene. refreshServerList sends the request and
 * onServerList rebuilds the rows, clicking one if nothing is selected. A selection is copied into
 * selectedInstance and its spawn status asked for, and the answer reveals either the continue or
 * the spawn buttons. Both ways in send joinServer and hand the answered world and token to
 * NetworkManager before the scene changes. A join answer that cannot be read leads back to a fresh
 * list through standardErrorReaction.
 */
#include "account/ServerSelectScene.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "account/AccountUi.h"
#include "account/GlobalMeManager.h"
#include "account/HistoryElement.h"
#include "account/IAPManager.h"
#include "account/MobileLogin.h"
#include "account/RegisterAccountPopup.h"
#include "account/SystemNotificationManager.h"
#include "account/WorldJoin.h"
#include "core/app/AppUpdateOverlay.h"
#include "core/app/AssetIndex.h"
#include "account/G.h"
#include "core/app/UiStorage.h"
#include "core/geometry/Utils.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SelectableElementFrame.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace {

using GSI = GameServerInstanceElement::GameServerInstance;
constexpr int64_t HOUR_MS = 3'600'000;
constexpr int64_t DAY_MS = 24 * HOUR_MS;

// Completes the text key built in start, for example regionname_EUROPE, so the spelling has to
// match the keys of the language data.
const char* regionName(GSI::Region r) {
    switch (r) {
        case GSI::Region::NORTH_AMERICA:
            return "NORTH_AMERICA";
        case GSI::Region::EUROPE:
            return "EUROPE";
        case GSI::Region::ASIA:
            return "ASIA";
        default:
            return "NONE";
    }
}

// Used for the text key server_mode_ and for the object names of the mode buttons, such as
// Type_SPEED, which layOut looks up again by path. A number outside the known modes reads as
// HARDCORE, so a strange saved setting still gives a usable key.
const char* typeName(GSI::GameServerType t) {
    switch (t) {
        case GSI::GameServerType::CASUAL:
            return "CASUAL";
        case GSI::GameServerType::SPEED:
            return "SPEED";
        default:
            return "HARDCORE";
    }
}

GlobalMeManager* accounts() {
    return G::S ? G::S->globalMeManager : nullptr;
}

// Null while there is no account record. The pointer leads into the live record, so each callback
// asks again instead of capturing it.
const GlobalMeManager::GlobalMe* me() {
    auto* a = accounts();
    return a && a->globalMe ? &*a->globalMe : nullptr;
}

NetworkManager* net() {
    return G::S ? G::S->networkManager : nullptr;
}

std::optional<nlohmann::json> parseObject(const WebanswerSmall& answer) {
    if (!answer.text) return std::nullopt;
    auto doc = nlohmann::json::parse(*answer.text, nullptr, false);
    // One test covers two cases: text that does not parse comes back as a discarded value, which
    // is no object either.
    if (!doc.is_object()) return std::nullopt;
    return doc;
}

// The join answer's world and token: {"Item1": {"access_token": ...}, "Item2": world}.
struct JoinAnswer {
    // Kept whole because the app version check reads the answer itself, not just the world.
    nlohmann::json doc;
    GSI world;
    std::optional<std::string> token;
};

// The world is required and the token is not: a missing Item1, or an access_token that is not a
// string, leaves token empty and the answer still counts as read. A world that cannot be read is
// reported, while a missing Item2 only gives nullopt.
std::optional<JoinAnswer> readJoin(const WebanswerSmall& answer) {
    auto doc = parseObject(answer);
    if (!doc) return std::nullopt;
    auto world = doc->find("Item2");
    if (world == doc->end()) return std::nullopt;
    std::string error;
    auto record = GSI::fromJson(*world, &error);
    if (!record) {
        MyTaskManager::reportException(std::runtime_error("joinServer: " + error));
        return std::nullopt;
    }
    // The document is copied and not moved, since Item1 is still looked up in doc below.
    JoinAnswer out{*doc, std::move(*record), std::nullopt};
    auto creds = doc->find("Item1");
    if (creds != doc->end() && creds->is_object()) {
        auto t = creds->find("access_token");
        if (t != creds->end() && t->is_string()) out.token = t->get<std::string>();
    }
    return out;
}

engine::GameObject* panel(engine::GameObject& parent, const std::string& name, bool active = true) {
    engine::GameObject* obj = parent.engine().createObject(name, &parent);
    obj->addComponent<engine::RectTransform>();
    obj->setActive(active);
    return obj;
}

engine::RichText* label(engine::GameObject& parent, const std::string& name) {
    return SmartText::build(parent, name, "")->label();
}

}  // namespace

namespace jsonread {
// An announced world comes as three numbered parts: region, mode and start time. The time is later
// compared with Utils::Now() in milliseconds.
static void read(const json& j, ServerSelectScene::NextServer& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "Item1", out.region, p);
    field(*o, "Item2", out.type, p);
    field(*o, "Item3", out.at, p);
}
}  // namespace jsonread

// All or nothing: one unreadable world rejects the entire list. Skipping just that world would
// leave its id out of the list, and removeOldWorldFolders would then delete its saved folder.
std::optional<ServerSelectScene::ServerList> ServerSelectScene::readServerList(const nlohmann::json& j,
                                                                               std::string* error) {
    using namespace jsonread;
    try {
        const Path root{};
        const json& o = requireObject(j, root);
        ServerList out;
        // Each path links to its parent by address, so root and worldsPath have to stay in scope
        // while worlds are read. An error in the third world thus carries index 2 below Item1.
        const Path worldsPath{&root, "Item1", 0};
        const json& worlds = requireArray(member(o, "Item1", root), worldsPath);
        size_t i = 0;
        for (const auto& w : worlds) {
            std::string why;
            auto world = GSI::fromJson(w, &why);
            if (!world) fail(Path{&worldsPath, nullptr, i}, why);
            out.worlds.push_back(std::move(*world));
            ++i;
        }
        field(o, "Item2", out.next, root);
        return out;
    } catch (const ReadError& e) {
        if (error) *error = std::string("v1/getServerList: ") + e.what();
        return std::nullopt;
    }
}

// ---- rules

ServerSelectScene::Region ServerSelectScene::chooseRegion(const std::vector<GameServerInstance>& worlds,
                                                          Region deviceRegion) {
    // A joined world beats the device's region, so players land where they already play. With
    // joined worlds in several regions, the first in list order decides.
    for (const auto& w : worlds)
        if (w.isJoined()) return w.region;
    // The device's region counts only if the list has a world there. With a device in ASIA and
    // only NORTH_AMERICA worlds listed, none of them joined, the result is EUROPE, although that
    // region is empty too.
    for (const auto& w : worlds)
        if (w.region == deviceRegion) return deviceRegion;
    return Region::EUROPE;
}

// Deletes the saved folders of worlds that are no longer listed, for all players of this device.
// listedIds has to come from a complete list: an id left out costs its folder, and an empty vector
// makes each real folder with a matching name a candidate.
void ServerSelectScene::removeOldWorldFolders(const std::string& savedWorlds,
                                              const std::vector<int32_t>& listedIds) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Also ends the work quietly when the directory does not exist yet or is itself a link.
    if (!fs::is_directory(fs::symlink_status(savedWorlds, ec))) return;
    fs::directory_iterator it(savedWorlds, ec), end;
    // Opening and advancing both report through ec instead of throwing. An error ends the loop and
    // is reported once behind it.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        std::error_code statusError;
        // A link is never followed, whatever it points to: only real folders are candidates.
        if (!fs::is_directory(fs::symlink_status(path, statusError))) continue;
        // "World_<world id>_<player hash>", nothing else.
        const std::string name = path.filename().string();
        if (name.rfind("World_", 0) != 0) continue;
        const std::string_view rest = std::string_view(name).substr(6);
        int32_t worldId = 0, player = 0;
        // For "World_12_-345" rest is "12_-345": this reads 12 and stops at the underscore, and
        // the second call reads -345 and has to reach the end. "World_12" fails for lack of the
        // underscore, "World_12_34x" for the trailing letter, and an id too large for 32 bits
        // through the error code. In doubt a folder is kept.
        auto [p1, e1] = std::from_chars(rest.data(), rest.data() + rest.size(), worldId);
        if (e1 != std::errc() || p1 == rest.data() || p1 == rest.data() + rest.size() || *p1 != '_') continue;
        const char* playerStart = p1 + 1;
        auto [p2, e2] = std::from_chars(playerStart, rest.data() + rest.size(), player);
        if (e2 != std::errc() || p2 == playerStart || p2 != rest.data() + rest.size()) continue;
        if (std::find(listedIds.begin(), listedIds.end(), worldId) != listedIds.end()) continue;
        std::error_code removeError;
        // A folder that cannot be removed is reported and the loop goes on with the next one.
        fs::remove_all(path, removeError);
        if (removeError)
            MyTaskManager::reportException(std::runtime_error("COULD NOT DELETE OLD WORLD DIR " +
                                                              path.string() + ": " + removeError.message()));
    }
    if (ec)
        MyTaskManager::reportException(std::runtime_error("COULD NOT DELETE OLD WORLD DIR: " + ec.message()));
}

// ---- start

void ServerSelectScene::start() {
    AccountUi::startMenuMusic();
    refreshPlayerInfos();
    // Any change of the account record redraws the page and fetches the list anew, as the slot
    // limit and the joined worlds may differ. The slot offer closes on each such change, not only
    // on one caused by buying a slot.
    globalMeChanged = GlobalMeManager::onGlobalMeChange.subscribe([this] {
        refreshPlayerInfos();
        refreshServerList();
        closeAdditionalServerSlotBuyPopup();
    });
    if (serverListParent)
        selectionChanged = serverListParent->onSelectionChange.subscribe([this] { onServerSelectChange(); });
    if (regionSelectButtonList && regionSelectButtonPrefab) {
        // The order is part of the contract: switchContinentCode compares a button's position with
        // the numeric value of Region, so the buttons have to be created in the order of those
        // values.
        for (Region r : {Region::NORTH_AMERICA, Region::EUROPE, Region::ASIA}) {
            SmartButton* b = regionSelectButtonPrefab(
                *regionSelectButtonList, AccountUi::text(std::string("regionname_") + regionName(r)));
            // A region change asks the server again instead of filtering the last answer, which is
            // not kept.
            b->bindEditorListener([this, r] {
                switchContinentCode(r);
                refreshServerList();
            });
            regionButtons.push_back(b);
        }
    }
    // The region buttons and subscriptions are in place before the first list is requested,
    // because onServerList marks the chosen region and may click a row.
    clearSelection();
    refreshServerList();
    if (campaignTotalStars) {
        const auto* m = me();
        const int32_t stars =
            m ? std::accumulate(m->campaignProgress.begin(), m->campaignProgress.end(), 0) : 0;
        const size_t levels = m ? m->campaignProgress.size() : 0;
        // Counts three stars for each level in the record. A progress of 3, 2 and 0 stars gives "5
        // / 9", and no record gives "0 / 0".
        campaignTotalStars->text = std::to_string(stars) + " / " + std::to_string(levels * 3);
    }
    SystemNotificationManager::ensureNotificationsAllowed();
}

void ServerSelectScene::onDestroy() {
    globalMeChanged.reset();
    selectionChanged.reset();
}

void ServerSelectScene::refreshPlayerInfos() {
    // Without a record the page keeps what it last showed instead of being blanked.
    const auto* m = me();
    if (!m) return;
    // The same pictures as the profile creation offered, by the index the account keeps.
    const UiStorage* ui = G::S ? G::S->uiStorage : nullptr;
    const std::string* picture =
        ui ? AssetIndex::at(ui->playerProfilePictureSprites, m->profilePic, "playerProfilePictureSprites")
           : nullptr;
    if (picture && playerPicture) playerPicture->spriteName = *picture;
    if (picture && playerPicturePopup) playerPicturePopup->spriteName = *picture;
    if (playerNamePopup) playerNamePopup->text = m->username;
    const int64_t now = Utils::Now();
    // At the exact end time premium already counts as over.
    const bool premium = now < m->premiumUntil;
    if (playerPremiumBadge) playerPremiumBadge->setActive(premium);
    if (premiumStatusParent) premiumStatusParent->setActive(premium);
    // Once premium has ended the difference is zero or negative, but the text sits inside
    // premiumStatusParent, which has just been hidden.
    if (premiumExpirationTime)
        premiumExpirationTime->text =
            AccountUi::text("expiresin") + ": <color=green>" + Utils::formatTime(m->premiumUntil - now);
}

void ServerSelectScene::clearSelection() {
    // Returns the page to having nothing picked. All three button groups stay hidden until
    // onSpawnStatus shows one of them, so the player is offered no join before the state on that
    // world is known.
    selectedInstance.reset();
    if (continueButton) continueButton->setActive(false);
    if (spawnButtons) spawnButtons->setActive(false);
    if (joinFriendButtons) joinFriendButtons->setActive(false);
    if (selectedServerNameFront) selectedServerNameFront->text.clear();
}

// ---- the list

void ServerSelectScene::refreshServerList() {
    // The 1 spares the first child, the header that build adds before any row. The old rows go at
    // once, so the list is empty until the answer arrives.
    if (serverListParent) Utils::clearChildren(&serverListParent->gameObject(), 1);
    const auto type = static_cast<GameServerType>(
        SettingsManager::readGlobalDiskSettingAs<int32_t>("preferred_world_type"));
    if (selectedServerMode)
        selectedServerMode->text = AccountUi::text(std::string("server_mode_") + typeName(type));
    if (noServersAvailableInfo) noServersAvailableInfo->setActive(false);
    requestWithCallbackOnMe(true, "v1/getServerList", [this](const WebanswerSmall& a) { onServerList(a); });
}

void ServerSelectScene::onServerList(const WebanswerSmall& answer) {
    if (!answer.asExpected()) return;
    std::string error;
    // A missing text is parsed as an empty one, which gives a discarded value instead of an
    // exception, and readServerList is left to turn it down.
    auto list = readServerList(nlohmann::json::parse(answer.text.value_or(""), nullptr, false), &error);
    if (!list) {
        // Nothing is shown and, above all, no folder is deleted on the word of an unreadable list.
        MyTaskManager::reportException(std::runtime_error(error));
        return;
    }
    // Gathered from the full list before any filter. A world that is still starting, or belongs to
    // another region or mode, is not shown but must keep its saved folder.
    std::vector<int32_t> listedIds;
    for (const auto& w : list->worlds) listedIds.push_back(w.id);

    std::vector<GameServerInstance> remaining;
    for (const auto& w : list->worlds)
        if (w.serverState != GameServerStatus::STARTING) remaining.push_back(w);

    // Counted over all regions and modes, not over the rows shown, because requestSpawnLocation
    // holds this number against the limit of the whole account.
    serversImPlayingOn =
        static_cast<int32_t>(std::count_if(remaining.begin(), remaining.end(), [](const auto& w) {
            return w.joinStatus == RemotePlayerState::SPAWNEDANDALIVE ||
                   w.joinStatus == RemotePlayerState::SELECTINGSPAWNPOINT;
        }));
    const int32_t maxServers = me() ? me()->maxConcurrentServers : 0;
    if (myJoinedServerCount)
        myJoinedServerCount->text = AccountUi::text(
            "my-joined-server-count", {std::to_string(serversImPlayingOn), std::to_string(maxServers)});

    // Only the first list picks a region. Afterwards the player's choice stands, even if it leaves
    // the list empty. This has to come before the filter below, which reads selectedRegion.
    if (selectedRegion == Region::NONE) switchContinentCode(chooseRegion(remaining, Utils::getMyRegion()));

    const auto type = static_cast<GameServerType>(
        SettingsManager::readGlobalDiskSettingAs<int32_t>("preferred_world_type"));
    std::vector<GameServerInstance> shown;
    for (const auto& w : remaining)
        if (w.region == selectedRegion && w.gameServerType == type) shown.push_back(w);
    // Stable, so worlds that compare as equal keep the server's order and do not swap places
    // between refreshes.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.CompareTo(b) < 0; });
    if (noServersAvailableInfo) noServersAvailableInfo->setActive(shown.empty());

    if (serverListParent && serverElementPrefab) {
        std::vector<GameServerInstanceElement*> rows;
        for (const auto& w : shown) {
            GameServerInstanceElement* row = serverElementPrefab(serverListParent->gameObject());
            row->setInfo(w);
            rows.push_back(row);
        }
        // Picks the first joinable row in sorted order, and only when nothing is selected, so a
        // refresh does not override the player's choice. This is why callers that want a new pick
        // call clearSelection before refreshing.
        if (!selectedInstance) {
            for (auto* row : rows) {
                if (row->instance.isJoinable()) {
                    row->onClick();
                    break;
                }
            }
        }
    }

    if (nextServerEstimationParent) {
        // Hidden first and shown again only when no planned world is in the list and an announced
        // one still lies ahead, so an outdated estimate does not linger.
        nextServerEstimationParent->setActive(false);
        const bool anyPlanned =
            std::any_of(shown.begin(), shown.end(), [](const auto& w) { return w.isPlanned(); });
        if (!anyPlanned) {
            for (const auto& n : list->next) {
                if (n.region != selectedRegion || n.type != type) continue;
                // Of the announced worlds only the first with the right region and mode is looked
                // at. With 93,600,000 ms left the text gets 1 day, and the remaining 7,200,000 ms
                // give 2 hours. Minutes are dropped. If that start time has passed, nothing is
                // shown.
                const int64_t left = n.at - Utils::Now();
                if (left > 0) {
                    nextServerEstimationParent->setActive(true);
                    if (nextServerEstimationText)
                        nextServerEstimationText->text = AccountUi::text(
                            "next-server-estimation",
                            {std::to_string(left / DAY_MS), std::to_string((left % DAY_MS) / HOUR_MS)});
                }
                break;
            }
        }
    }

    // Reached only with a list that was read in full. The folder name is appended without a
    // separator, so getHomeDir has to end with one.
    removeOldWorldFolders(DiskUtils::getHomeDir() + "SavedWorlds", listedIds);
}

// Sets the region and redraws the marks that depend on it, without touching the rows: a caller
// that wants the matching worlds refreshes the list itself.
void ServerSelectScene::switchContinentCode(Region region) {
    selectedRegion = region;
    for (size_t i = 0; i < regionButtons.size(); ++i) {
        engine::GameObject& b = regionButtons[i]->gameObject();
        // Child 0 is taken to be the selected mark, which the button factory in build adds ahead
        // of the label.
        if (b.childCount() > 0)
            b.child(0)->setActive(static_cast<int32_t>(i) == static_cast<int32_t>(region));
    }
    if (newServerNotificationSubscribedIcon) {
        const bool subscribed = me() && me()->subscribedNewServer == selectedRegion;
        newServerNotificationSubscribedIcon->color =
            subscribed ? engine::Color(0, 1, 0, 1) : engine::Color::white;
    }
}

void ServerSelectScene::onServerTypeSelected(int32_t worldType) {
    // Saved first, because refreshServerList and onServerList both read the mode back from this
    // setting and not from a member. Clearing the selection then lets the new list pick a world of
    // the new mode.
    SettingsManager::writeGlobalDiskSetting("preferred_world_type", worldType);
    clearSelection();
    if (serverTypeSelectionPopup) serverTypeSelectionPopup->setActive(false);
    refreshServerList();
}

void ServerSelectScene::showPopup(engine::GameObject* popup, engine::Animator* animator) {
    // Activated before the trigger is set, so the opening animation starts on an active object.
    if (popup) popup->setActive(true);
    if (animator) animator->setTrigger(OpenButtonPressed);
}

void ServerSelectScene::openServerTypeSelection() {
    if (serverTypeSelectionPopup) serverTypeSelectionPopup->setActive(true);
}
void ServerSelectScene::openServerList() {
    showPopup(serverListPopup, serverListPopupAnimator);
}
void ServerSelectScene::closeServerList() {
    if (serverListPopup) serverListPopup->setActive(false);
}

// ---- selection and spawn status

void ServerSelectScene::onServerSelectChange() {
    auto* row = serverListParent ? serverListParent->getSelected<GameServerInstanceElement>() : nullptr;
    // Cleared even when a new row follows, so the buttons belonging to the previous world vanish
    // while the status of the new one is on its way.
    clearSelection();
    if (!row) return;
    // A copy of the world, not the row: refreshing the list destroys the rows, while the selection
    // has to outlast them.
    selectedInstance = row->instance;
    if (selectedServerNameFront) selectedServerNameFront->text = row->instance.name;
    if (!net() || !accounts()) return;
    // The world is set before the status request, which is meant for it. No token is passed yet,
    // since only a join answer brings one.
    net()->setGameServer(row->instance, std::nullopt);
    // Each selection gets its own number. Picking one world sends 1 and picking another sends 2.
    // If the answer to 1 arrives late, it no longer equals the counter and is dropped, so it
    // cannot show the buttons of the wrong world.
    const int32_t number = ++checkSpawnStatusRequestCount;
    requestWithCallbackOnMe(
        false, "open/getSpawnStatus", [this, number](const WebanswerSmall& a) { onSpawnStatus(number, a); },
        Utils::encodeSingle(accounts()->getMyPlayerId()), false);
}

// Decides which buttons fit the selected world: result 0 offers spawning, any other integer offers
// continuing. An answer without an integer result counts as a failure, so the selection is dropped
// and the list opened for another pick.
void ServerSelectScene::onSpawnStatus(int32_t requestNumber, const WebanswerSmall& answer) {
    if (requestNumber != checkSpawnStatusRequestCount) return;  // a later selection asked again
    auto doc = answer.asExpected() ? parseObject(answer) : std::nullopt;
    std::optional<int32_t> result;
    if (doc) {
        auto r = doc->find("result");
        if (r != doc->end() && r->is_number_integer()) result = r->get<int32_t>();
    }
    if (!result) {
        clearSelection();
        openServerList();
        return;
    }
    if (*result != 0) {
        if (continueButton) continueButton->setActive(true);
        if (continueOnceSelected) {
            // Lowered before the call, so that it works once and a later selection waits for the
            // player's press.
            continueOnceSelected = false;
            continueOnSelectedInstance();
        }
        return;
    }
    if (spawnButtons) spawnButtons->setActive(true);
    // The spawn button is highlighted only for a player who is not on any world yet.
    if (serversImPlayingOn == 0 && spawnOnWorldButton) spawnOnWorldButton->setHighlighted(true);
}

// ---- joining

void ServerSelectScene::continueOnSelectedInstance() {
    if (!selectedInstance) return;
    // Locked against a second press while the request runs. standardErrorReaction unlocks it
    // again.
    if (continueOnWorldButton) continueOnWorldButton->setInteractable(false);
    requestWithCallbackOnMe(
        true, "joinServer",
        [this](const WebanswerSmall& answer) {
            auto join = answer.asExpected() ? readJoin(answer) : std::nullopt;
            if (!join) {
                standardErrorReaction();
                return;
            }
            // The version check gets the raw answer and comes before the game server is changed,
            // so a refused version leaves the current world setting alone.
            if (G::S && G::S->appUpdateOverlay && !G::S->appUpdateOverlay->isMyGameVersionOkayJoin(join->doc))
                return;
            // Checked on the world from the answer, which is newer than the row the player picked:
            // it may have closed in the meantime.
            if (!join->world.isJoinable()) {
                standardErrorReaction();
                return;
            }
            // Replaces the setting made at selection, which had no token. It has to be done before
            // the loading scene starts.
            net()->setGameServer(join->world, join->token);
            AccountUi::stopMenuMusic();
            engine().loadScene("GameLoadingScene");
        },
        Utils::encodeSingle(selectedInstance->id));
}

// Goes through the checks that need no request, in order: free places, the account's limit, then
// the friend code. Only then does it join, at once for the first world and after a confirmation
// for a further one.
void ServerSelectScene::requestSpawnLocation(bool useCode) {
    if (!selectedInstance) return;
    if (selectedInstance->freeSpawnPlaces <= 0) {
        AccountUi::warning("server-is-full-error");
        return;
    }
    // With a limit of 2, playing on 2 worlds is refused and brings up the slot offer, 1 asks for
    // confirmation and 0 joins directly. Without an account record the limit is 0, so even the
    // first world is refused.
    const int32_t maxServers = me() ? me()->maxConcurrentServers : 0;
    if (serversImPlayingOn >= maxServers) {
        AccountUi::warning("cannot-join-more-servers-error");
        openAdditionalServerSlotBuyPopup();
        return;
    }
    if (useCode && (!spawnNextToFriendCode || spawnNextToFriendCode->text().empty())) {
        if (friendCodeErrorText) friendCodeErrorText->text = AccountUi::text("wrong-code");
        return;
    }
    if (serversImPlayingOn == 0) {
        join(useCode);
        return;
    }
    // The confirmation can be answered after this scene is gone, so the token is tested before
    // this is used.
    auto alive = lifeToken();
    AccountUi::confirm(AccountUi::text("joinworld"),
                       AccountUi::text("dyrwjoinworld", {std::to_string(maxServers)}),
                       [this, alive, useCode] {
                           if (alive.alive()) join(useCode);
                       });
}

void ServerSelectScene::setSpawnButtonsClickable(bool clickable) {
    // Both buttons change together, since either one sends the same joinServer request.
    if (spawnOnWorldButton) spawnOnWorldButton->setInteractable(clickable);
    if (spawnOnWorldFriendButton) spawnOnWorldFriendButton->setInteractable(clickable);
}

void ServerSelectScene::join(bool useCode) {
    if (!selectedInstance) return;
    setSpawnButtonsClickable(false);
    // The code is read now and travels with the request, so editing the field while waiting cannot
    // change which code is checked and stored.
    const std::string code = useCode && spawnNextToFriendCode ? spawnNextToFriendCode->text() : "";
    requestWithCallbackOnMe(
        true, "joinServer",
        [this, useCode, code](const WebanswerSmall& answer) { onJoinForSpawn(useCode, code, answer); },
        Utils::encodeSingle(selectedInstance->id));
}

// Takes the same steps as continueOnSelectedInstance up to setting the game server. A plain spawn
// then loads the scene, while a friend spawn first has its code checked in a second request.
void ServerSelectScene::onJoinForSpawn(bool useCode, const std::string& code, const WebanswerSmall& answer) {
    auto join = answer.asExpected() ? readJoin(answer) : std::nullopt;
    if (!join) {
        standardErrorReaction();
        return;
    }
    if (G::S && G::S->appUpdateOverlay && !G::S->appUpdateOverlay->isMyGameVersionOkayJoin(join->doc)) return;
    if (!join->world.isJoinable()) {
        standardErrorReaction();
        return;
    }
    net()->setGameServer(join->world, join->token);
    if (!useCode) {
        // The code lives outside this component and survives scene changes. Left in place, one
        // from an earlier attempt would still be there for a spawn without a friend.
        WorldJoin::friendSpawnCode.reset();
        if (forgetCivChoice) forgetCivChoice();
        AccountUi::stopMenuMusic();
        engine().loadScene("GameLoadingScene");
        return;
    }
    // Sent only after setGameServer, like the spawn status request, which also passes false as its
    // first argument.
    requestWithCallbackOnMe(
        false, "checkFriendSpawnCode",
        [this, code](const WebanswerSmall& a) {
            auto doc = a.asExpected() ? parseObject(a) : std::nullopt;
            if (!doc) {
                standardErrorReaction();
                return;
            }
            auto rc = doc->find("result_code");
            if (rc == doc->end() || !rc->is_number_integer()) return;
            const int32_t result = rc->get<int32_t>();
            // Result 1 keeps the player on the page and unlocks the buttons, so another code can
            // be tried. Result 0 accepts the code.
            if (result == 1) {
                if (friendCodeErrorText) friendCodeErrorText->text = AccountUi::text("wrong-code");
                setSpawnButtonsClickable(true);
            } else if (result == 0) {
                // Stored before the scene changes, because this component and its input field do
                // not carry the code over to the next one.
                WorldJoin::friendSpawnCode = code;
                AccountUi::stopMenuMusic();
                engine().loadScene("GameLoadingScene");
            }
        },
        Utils::encodeSingle(code));
}

// The common way back after a failed join. The selection is cleared before the refresh, so that
// the new list may pick a joinable world again, and the buttons locked by the join are released.
void ServerSelectScene::standardErrorReaction() {
    clearSelection();
    refreshServerList();
    openServerList();
    if (continueOnWorldButton) continueOnWorldButton->setInteractable(true);
    setSpawnButtonsClickable(true);
}

void ServerSelectScene::switchToJoiningFriendMode() {
    // Swaps the button groups but keeps the selected world, so the code entered next applies to
    // it. A message left from an earlier code is wiped.
    if (spawnButtons) spawnButtons->setActive(false);
    if (joinFriendButtons) joinFriendButtons->setActive(true);
    if (friendCodeErrorText) friendCodeErrorText->text.clear();
}

void ServerSelectScene::exitJoiningFriendMode() {
    // The spawn buttons return without a new status request, as the selected world has not changed
    // in between.
    if (spawnButtons) spawnButtons->setActive(true);
    if (joinFriendButtons) joinFriendButtons->setActive(false);
}

// ---- slot offer, subscription, history, other scenes

void ServerSelectScene::openAdditionalServerSlotBuyPopup() {
    IAPManager* shop = G::S ? G::S->iapManager : nullptr;
    if (!shop || !shop->isAvailable()) {
        MyTaskManager::reportException(std::runtime_error("SHOP WAS NOT INITIALIZED !!!"));
        AccountUi::warning("shop_not_available_error");
        return;
    }
    auto product = shop->getProductByID("additional_server_slot");
    // A shop that is available but does not know the product still opens the offer, with an empty
    // price.
    if (additionalServerSlotPrice) additionalServerSlotPrice->text = product ? product->priceString : "";
    showPopup(additionalServerSlotBuyPopup, additionalServerSlotBuyPopupAnimator);
}

void ServerSelectScene::closeAdditionalServerSlotBuyPopup() {
    if (additionalServerSlotBuyPopup) additionalServerSlotBuyPopup->setActive(false);
}

void ServerSelectScene::confirmBuyAdditionalServerSlot() {
    // The id has to be the one whose price openAdditionalServerSlotBuyPopup shows. The offer is
    // not closed here but by the next account change.
    if (G::S && G::S->iapManager) G::S->iapManager->startPurchasingProcess("additional_server_slot");
}

void ServerSelectScene::swapToNewServerNotification() {
    const auto* m = me();
    // The record holds a single region. Pressing while EUROPE is both subscribed and shown sends
    // NONE and ends the subscription; with ASIA shown it sends ASIA, which takes the place of
    // EUROPE.
    const Region next = m && m->subscribedNewServer == selectedRegion ? Region::NONE : selectedRegion;
    requestWithCallbackOnMe(
        true, "swapNewServerSubscribe",
        [this, next](const WebanswerSmall& a) {
            // The record can have gone while the request ran, so it is looked up again before the
            // write.
            if (!a.asExpected() || !accounts() || !accounts()->globalMe) return;
            // The value captured at the press is written, not the region shown now, which may have
            // changed since. The record is updated in place, and the call below serves only to
            // recolor the icon.
            accounts()->globalMe->subscribedNewServer = next;
            switchContinentCode(selectedRegion);
        },
        Utils::encodeSingle(static_cast<int32_t>(next)));
}

void ServerSelectScene::btn_openMatchHistory() {
    showPopup(matchHistoryParent, matchHistoryParentAnimator);
    // Emptied before the request, so the rows of an earlier visit are not shown while the answer
    // is awaited. The 0 spares nothing, since this list has no header.
    if (matchHistoryListParent) Utils::clearChildren(matchHistoryListParent, 0);
    requestWithCallbackOnMe(true, "getMatchHistory", [this](const WebanswerSmall& a) {
        if (!a.asExpected()) return;
        std::string error;
        auto entries =
            HistoryElement::readHistory(nlohmann::json::parse(a.text.value_or(""), nullptr, false), &error);
        if (!entries) {
            MyTaskManager::reportException(std::runtime_error(error));
            return;
        }
        // Sorted before the rows are built, because they are added in this order and not moved
        // later.
        HistoryElement::sortEntries(*entries);
        if (matchHistoryNoWorldsText) matchHistoryNoWorldsText->setActive(entries->empty());
        if (!matchHistoryListParent) return;
        for (const auto& e : *entries) HistoryElement::build(*matchHistoryListParent)->setInfo(e);
    });
}

void ServerSelectScene::btn_closeMatchHistory() {
    if (matchHistoryParent) matchHistoryParent->setActive(false);
}

void ServerSelectScene::btn_goToEmailLogin() {
    // The flag lies outside this component and so is still set when the start scene runs. It and
    // the saved world id are both written before that scene is loaded.
    MobileLogin::enteredFromServerSelectScene = true;
    SettingsManager::writeGlobalDiskSetting("last_played_server_instance_id", nullptr);
    engine().loadScene("AppStartScene");
}

void ServerSelectScene::btn_openEmailRegistration() {
    if (G::S && G::S->registerAccountPopup) G::S->registerAccountPopup->open();
}

void ServerSelectScene::playCampaign() {
    requestWithCallbackOnMe(true, "startSingleplayer", [this](const WebanswerSmall& a) {
        auto doc = a.asExpected() ? parseObject(a) : std::nullopt;
        if (!doc) return;
        // This answer names its parts server and bearer, where joinServer uses Item2 and Item1, so
        // readJoin does not fit here. A missing or unreadable world ends the attempt, and a
        // missing token does not.
        auto server = doc->find("server");
        if (server == doc->end()) return;
        auto world = GSI::fromJson(*server);
        if (!world || !net()) return;
        std::optional<std::string> token;
        auto bearer = doc->find("bearer");
        if (bearer != doc->end() && bearer->is_object()) {
            auto t = bearer->find("access_token");
            if (t != bearer->end() && t->is_string()) token = t->get<std::string>();
        }
        // Set before the scene loads, as for a normal world, so the campaign starts with its own
        // server and token.
        net()->setGameServer(*world, token);
        engine().loadScene("CampaignScene");
    });
}

// ---- objects

namespace {

// The front page and the world list as full-screen screens, the other panels as pop-ups over them,
// with the captions of their buttons.
void layOut(ServerSelectScene& s) {
    engine::GameObject& root = s.gameObject();
    // The paths repeat the object names given in build. One that is not found is skipped without a
    // message, so renaming an object there costs its caption until the path here follows.
    for (const auto& [path, caption] :
         {std::pair{"Front/OpenServerList", "§worlds-button-list§"},
          {"Front/OpenMatchHistory", "§worlds-button-history§"},
          {"Front/PlayCampaign", "§worlds-button-campaign§"},
          {"Front/EmailLogin", "§signin-button-email§"},
          {"Front/EmailRegistration", "§worlds-button-register§"},
          {"Front/ContinueGroup/Continue", "§worlds-button-continue§"},
          {"Front/SpawnGroup/Spawn", "§worlds-button-spawn§"},
          {"Front/SpawnGroup/JoinFriend", "§worlds-button-joinfriend§"},
          {"Front/FriendGroup/SpawnNextToFriend", "§worlds-button-spawnfriend§"},
          {"Front/FriendGroup/Back", "§worlds-button-back§"},
          {"ServerTypePopup/Type_HARDCORE", "§server_mode_hardcore§"},
          {"ServerTypePopup/Type_CASUAL", "§server_mode_casual§"},
          {"ServerTypePopup/Type_SPEED", "§server_mode_speed§"},
          {"ServerListPopup/OpenServerType", "§worlds-button-type§"},
          {"ServerListPopup/NewServerNotification", "§worlds-button-notify§"},
          {"AdditionalSlotPopup/Buy", "§worlds-button-buyslot§"}})
        if (engine::GameObject* b = root.find(path)) SmartText::build(*b, "Label", caption);
    if (engine::GameObject* none = root.find("ServerListPopup/NoServers")) SmartText::build(*none, "Text", "§worlds-none§");
    if (engine::GameObject* none = root.find("MatchHistoryPopup/NoWorlds")) SmartText::build(*none, "Text", "§worlds-history-none§");
    UiBuild::fill(root);
    const std::pair<const char*, const char*> screens[] = {{"Front", "§worlds-title-front§"},
                                                           {"ServerListPopup", "§worlds-title-list§"},
                                                           {"MatchHistoryPopup", "§worlds-title-history§"}};
    for (const auto& [name, title] : screens)
        if (engine::GameObject* o = root.find(name)) UiBuild::menuFrame(*o, title);
    const std::pair<const char*, const char*> popUps[] = {{"PlayerPopup", "§worlds-title-player§"},
                                                          {"ServerTypePopup", "§worlds-title-type§"},
                                                          {"AdditionalSlotPopup", "§worlds-title-slot§"}};
    for (const auto& [name, title] : popUps)
        if (engine::GameObject* o = root.find(name)) UiBuild::popUpFrame(*o, title);
}

}  // namespace

ServerSelectScene* ServerSelectScene::build(engine::GameObject& parent) {
    // The component goes on parent itself, which makes the canvas object the root for the paths in
    // layOut.
    auto* s = parent.addComponent<ServerSelectScene>();

    engine::GameObject* front = panel(parent, "Front");
    s->playerPicture = panel(*front, "PlayerPicture")->addComponent<engine::Image>();
    s->playerPremiumBadge = panel(*front, "PremiumBadge", false);
    s->campaignTotalStars = label(*front, "CampaignStars");
    s->selectedServerNameFront = label(*front, "SelectedServerName");
    s->myJoinedServerCount = label(*front, "JoinedServerCount");
    s->selectedServerMode = label(*front, "ServerMode");
    SmartButton::build(*front, "OpenServerList")->bindEditorListener([s] { s->openServerList(); });
    SmartButton::build(*front, "OpenMatchHistory")->bindEditorListener([s] { s->btn_openMatchHistory(); });
    SmartButton::build(*front, "PlayCampaign")->bindEditorListener([s] { s->playCampaign(); });
    SmartButton::build(*front, "EmailLogin")->bindEditorListener([s] { s->btn_goToEmailLogin(); });
    SmartButton::build(*front, "EmailRegistration")->bindEditorListener([s] {
        s->btn_openEmailRegistration();
    });

    // The three groups below start hidden and exclude one another: clearSelection hides them all,
    // onSpawnStatus shows the first or the second, and the friend mode swaps the second for the
    // third.
    s->continueButton = panel(*front, "ContinueGroup", false);
    s->continueOnWorldButton = SmartButton::build(*s->continueButton, "Continue");
    s->continueOnWorldButton->bindEditorListener([s] { s->continueOnSelectedInstance(); });
    s->spawnButtons = panel(*front, "SpawnGroup", false);
    s->spawnOnWorldButton = SmartButton::build(*s->spawnButtons, "Spawn");
    s->spawnOnWorldButton->bindEditorListener([s] { s->requestSpawnLocation(false); });
    SmartButton::build(*s->spawnButtons, "JoinFriend")->bindEditorListener([s] {
        s->switchToJoiningFriendMode();
    });
    s->joinFriendButtons = panel(*front, "FriendGroup", false);
    s->spawnNextToFriendCode = panel(*s->joinFriendButtons, "FriendCode")->addComponent<engine::InputField>();
    s->spawnNextToFriendCode->placeholder = "code";
    s->friendCodeErrorText = label(*s->joinFriendButtons, "FriendCodeError");
    s->spawnOnWorldFriendButton = SmartButton::build(*s->joinFriendButtons, "SpawnNextToFriend");
    s->spawnOnWorldFriendButton->bindEditorListener([s] { s->requestSpawnLocation(true); });
    SmartButton::build(*s->joinFriendButtons, "Back")->bindEditorListener([s] {
        s->exitJoiningFriendMode();
    });

    engine::GameObject* player = panel(parent, "PlayerPopup", false);
    s->playerPicturePopup = panel(*player, "Picture")->addComponent<engine::Image>();
    s->playerNamePopup = label(*player, "Name");
    s->premiumStatusParent = panel(*player, "Premium", false);
    s->premiumExpirationTime = label(*s->premiumStatusParent, "Expiration");

    s->serverTypeSelectionPopup = panel(parent, "ServerTypePopup", false);
    // The number t is both cast to a mode for the button's name and saved to disk when it is
    // pressed, to be cast back later. The modes therefore have to keep the values 0 to 2, or saved
    // settings would change their meaning.
    for (int32_t t = 0; t < 3; ++t)
        SmartButton::build(*s->serverTypeSelectionPopup,
                           std::string("Type_") + typeName(static_cast<GameServerType>(t)))
            ->bindEditorListener([s, t] { s->onServerTypeSelected(t); });

    // Starts active, unlike the other pop-ups built here, so the list is open when the scene
    // begins.
    s->serverListPopup = panel(parent, "ServerListPopup");
    s->serverListPopupAnimator = s->serverListPopup->addComponent<engine::Animator>();
    SmartButton::build(*s->serverListPopup, "OpenServerType")->bindEditorListener([s] {
        s->openServerTypeSelection();
    });
    SmartButton::build(*s->serverListPopup, "Close")->bindEditorListener([s] { s->closeServerList(); });
    SmartButton::build(*s->serverListPopup, "NewServerNotification")->bindEditorListener([s] {
        s->swapToNewServerNotification();
    });
    s->newServerNotificationSubscribedIcon =
        panel(*s->serverListPopup, "SubscribedIcon")->addComponent<engine::Image>();
    s->regionSelectButtonList = panel(*s->serverListPopup, "Regions");
    s->regionSelectButtonPrefab = [](engine::GameObject& p, const std::string& text) {
        SmartButton* b = SmartButton::build(p, "Region");
        // Has to be the first child added here, ahead of the label, because switchContinentCode
        // shows and hides child 0.
        panel(b->gameObject(), "SelectedMark", false);
        label(b->gameObject(), "Label")->text = text;
        UiBuild::listRow(b->gameObject());
        return b;
    };
    engine::GameObject* rows = panel(*s->serverListPopup, "ServerList");
    s->serverListParent = SelectableElementFrame::build(*rows);
    label(*rows, "Header")->text = "worlds";  // the first child stays when the list is rebuilt
    s->serverElementPrefab = [](engine::GameObject& p) { return GameServerInstanceElement::build(p); };
    s->noServersAvailableInfo = panel(*s->serverListPopup, "NoServers", false);
    s->nextServerEstimationParent = panel(*s->serverListPopup, "NextServer", false);
    s->nextServerEstimationText = label(*s->nextServerEstimationParent, "Estimation");

    s->matchHistoryParent = panel(parent, "MatchHistoryPopup", false);
    s->matchHistoryParentAnimator = s->matchHistoryParent->addComponent<engine::Animator>();
    s->matchHistoryListParent = panel(*s->matchHistoryParent, "Rows");
    s->matchHistoryNoWorldsText = panel(*s->matchHistoryParent, "NoWorlds", false);
    SmartButton::build(*s->matchHistoryParent, "Close")->bindEditorListener([s] {
        s->btn_closeMatchHistory();
    });

    s->additionalServerSlotBuyPopup = panel(parent, "AdditionalSlotPopup", false);
    s->additionalServerSlotBuyPopupAnimator =
        s->additionalServerSlotBuyPopup->addComponent<engine::Animator>();
    s->additionalServerSlotPrice = label(*s->additionalServerSlotBuyPopup, "Price");
    SmartButton::build(*s->additionalServerSlotBuyPopup, "Buy")->bindEditorListener([s] {
        s->confirmBuyAdditionalServerSlot();
    });
    SmartButton::build(*s->additionalServerSlotBuyPopup, "Close")->bindEditorListener([s] {
        s->closeAdditionalServerSlotBuyPopup();
    });
    // Comes last, since it finds the finished objects by path and would skip any that did not
    // exist yet.
    layOut(*s);
    return s;
}
