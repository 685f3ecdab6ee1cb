/*
 * Keeps the alliances as JSON records in insertion order and answers who leads, belongs to or is
 * invited to them. insert brings a record into a fixed shape, an integer leader and two arrays,
 * and the later methods index those fields without testing them again. Public calls lock the
 * recursive mutex, while entry, clanOfLocked and tellChat rely on it being held. Membership
 * changes are passed to tellChat, which stays silent until joinChat has supplied a server;
 * joinChat then reports the memberships that already exist.
 */
#include "testserver/ClanTable.h"

#include <algorithm>

#include "testserver/ChatServer.h"

namespace testserver {

using json = nlohmann::json;

namespace {

// The type is tested before get, so a text or null in the list is passed over instead of throwing.
bool holds(const json& ids, int64_t playerId) {
    return ids.is_array() && std::any_of(ids.begin(), ids.end(), [&](const json& v) {
               return v.is_number_integer() && v.get<int64_t>() == playerId;
           });
}

// Removes every occurrence of the id: [7, 9, 7] without 7 becomes [9]. The result says whether the
// list got shorter, which removeMember and setLeader use as their membership test.
bool erase(json& ids, int64_t playerId) {
    if (!ids.is_array()) return false;
    const auto before = ids.size();
    for (auto it = ids.begin(); it != ids.end();)
        it = it->is_number_integer() && it->get<int64_t>() == playerId ? ids.erase(it) : it + 1;
    return ids.size() != before;
}

int64_t leaderIn(const json& record) {
    const auto it = record.find("leader");
    return it != record.end() && it->is_number_integer() ? it->get<int64_t>() : -1;
}

// The leader (when there is one) and the members.
std::vector<int64_t> peopleOf(const json& record) {
    // A leader of -1 is left out: insert looks up each id from here with clanOfLocked, where -1
    // would match an alliance that has no leader.
    std::vector<int64_t> out;
    if (leaderIn(record) >= 0) out.push_back(leaderIn(record));
    if (const auto it = record.find("players"); it != record.end() && it->is_array())
        for (const auto& p : *it)
            if (p.is_number_integer()) out.push_back(p.get<int64_t>());
    return out;
}

}  // namespace

// Records that insert rejects are skipped, so the own alliance is the first accepted one. It is
// remembered by tag because a removal shifts the entries behind it.
ClanTable::ClanTable(const json& alliances, int64_t ownPoints) : ownPoints(ownPoints) {
    if (!alliances.is_array()) return;
    for (const auto& a : alliances) insert(a);
    if (!entries.empty()) ownTag = entries.front().record["tag"].get<std::string>();
}

// The pointer leads into the entries vector, so it is good only until the next insert or remove
// and must be used under the same lock. Tags are compared exactly, letter case included.
ClanTable::Entry* ClanTable::entry(const std::string& tag) {
    for (auto& e : entries)
        if (e.record["tag"] == tag) return &e;
    return nullptr;
}

const ClanTable::Entry* ClanTable::entry(const std::string& tag) const {
    for (const auto& e : entries)
        if (e.record["tag"] == tag) return &e;
    return nullptr;
}

std::optional<std::string> ClanTable::clanOfLocked(int64_t playerId) const {
    for (const auto& e : entries)
        if (leaderIn(e.record) == playerId || holds(e.record["players"], playerId))
            return e.record["tag"].get<std::string>();
    return std::nullopt;
}

// A null alliance clears the player's alliance at the chat server.
void ClanTable::tellChat(int64_t playerId, const Entry* alliance) const {
    if (!chat) return;
    chat->setAlliance(playerId, alliance ? std::optional(alliance->number) : std::nullopt);
}

std::optional<json> ClanTable::find(const std::string& tag) const {
    std::lock_guard lock(mutex);
    const Entry* e = entry(tag);
    return e ? std::optional(e->record) : std::nullopt;
}

json ClanTable::all() const {
    std::lock_guard lock(mutex);
    json out = json::array();
    for (const auto& e : entries) out.push_back(e.record);
    return out;
}

bool ClanTable::insert(json record) {
    std::lock_guard lock(mutex);
    if (!record.is_object() || !record.contains("tag") || !record["tag"].is_string()) return false;
    if (entry(record["tag"].get<std::string>())) return false;
    // From here the record gets the shape the other methods count on; the const ones read
    // "players" and "invitedPlayers" with operator[], which must not meet a missing key.
    if (!record.contains("leader") || !record["leader"].is_number_integer()) record["leader"] = -1;
    for (const char* list : {"players", "invitedPlayers"})
        if (!record.contains(list) || !record[list].is_array()) record[list] = json::array();
    const auto people = peopleOf(record);
    // Everybody is checked before anything is stored, so one person placed elsewhere rejects the
    // whole record and leaves the table as it was.
    for (int64_t p : people)
        if (clanOfLocked(p)) return false;
    // The number is used up only on success and not given again after a removal: with 0, 1 and 2
    // in the table and 1 removed, the next alliance gets 3.
    entries.push_back(Entry{std::move(record), nextNumber++});
    for (int64_t p : people) tellChat(p, &entries.back());
    return true;
}

bool ClanTable::remove(const std::string& tag) {
    std::lock_guard lock(mutex);
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.record["tag"] == tag; });
    if (it == entries.end()) return false;
    // Collected before the erase, which destroys the record the ids are read from.
    const auto people = peopleOf(it->record);
    entries.erase(it);
    for (int64_t p : people) tellChat(p, nullptr);
    return true;
}

bool ClanTable::update(const std::string& tag, const std::function<void(json&)>& change) {
    std::lock_guard lock(mutex);
    Entry* e = entry(tag);
    if (!e) return false;
    // The change works on a copy, so if it throws or leaves something other than an object, the
    // stored record is untouched. It runs with the lock held and must not insert or remove
    // alliances, since e points into the vector.
    json copy = e->record;
    change(copy);
    if (!copy.is_object()) return false;
    for (const char* kept : {"tag", "leader", "players", "invitedPlayers"}) copy[kept] = e->record[kept];
    e->record = std::move(copy);
    return true;
}

std::optional<std::string> ClanTable::clanOf(int64_t playerId) const {
    std::lock_guard lock(mutex);
    return clanOfLocked(playerId);
}

std::optional<int64_t> ClanTable::leaderOf(const std::string& tag) const {
    std::lock_guard lock(mutex);
    const Entry* e = entry(tag);
    if (!e || leaderIn(e->record) < 0) return std::nullopt;
    return leaderIn(e->record);
}

bool ClanTable::isLeader(const std::string& tag, int64_t playerId) const {
    // An unknown tag or an alliance without a leader gives an empty optional, which equals no id,
    // not even -1.
    return leaderOf(tag) == playerId;
}

std::optional<size_t> ClanTable::memberCount(const std::string& tag) const {
    std::lock_guard lock(mutex);
    const Entry* e = entry(tag);
    if (!e) return std::nullopt;
    return e->record["players"].size();
}

bool ClanTable::addMember(const std::string& tag, int64_t playerId) {
    std::lock_guard lock(mutex);
    Entry* e = entry(tag);
    // The lookup covers this alliance too, so joining twice fails and the id cannot be listed a
    // second time. Invitations from other alliances stay.
    if (!e || clanOfLocked(playerId)) return false;
    e->record["players"].push_back(playerId);
    erase(e->record["invitedPlayers"], playerId);
    tellChat(playerId, e);
    return true;
}

bool ClanTable::removeMember(const std::string& tag, int64_t playerId) {
    std::lock_guard lock(mutex);
    Entry* e = entry(tag);
    if (!e) return false;
    if (leaderIn(e->record) == playerId) {
        // Nobody moves up here, and an alliance left empty stays in the table; naming a successor
        // or removing the alliance is up to the caller.
        e->record["leader"] = -1;
    } else if (!erase(e->record["players"], playerId)) {
        return false;
    }
    tellChat(playerId, nullptr);
    return true;
}

bool ClanTable::setLeader(const std::string& tag, int64_t playerId) {
    std::lock_guard lock(mutex);
    Entry* e = entry(tag);
    // The erase is both the membership test and the first half of the swap. With leader 5 and
    // players [7, 9], choosing 7 gives leader 7 and players [9, 5]. The current leader is not in
    // "players", so choosing him again returns false. The chat server is not told, as both keep
    // the same alliance.
    if (!e || !erase(e->record["players"], playerId)) return false;
    const int64_t old = leaderIn(e->record);
    if (old >= 0) e->record["players"].push_back(old);
    e->record["leader"] = playerId;
    return true;
}

bool ClanTable::invite(const std::string& tag, int64_t playerId) {
    std::lock_guard lock(mutex);
    Entry* e = entry(tag);
    if (!e || holds(e->record["invitedPlayers"], playerId)) return false;
    e->record["invitedPlayers"].push_back(playerId);
    return true;
}

bool ClanTable::uninvite(const std::string& tag, int64_t playerId) {
    std::lock_guard lock(mutex);
    Entry* e = entry(tag);
    return e && erase(e->record["invitedPlayers"], playerId);
}

bool ClanTable::isInvited(const std::string& tag, int64_t playerId) const {
    std::lock_guard lock(mutex);
    const Entry* e = entry(tag);
    return e && holds(e->record["invitedPlayers"], playerId);
}

std::vector<std::string> ClanTable::invitationsOf(int64_t playerId) const {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (holds(e.record["invitedPlayers"], playerId)) out.push_back(e.record["tag"].get<std::string>());
    return out;
}

bool ClanTable::adoptOwnPlayer(int64_t playerId) {
    std::lock_guard lock(mutex);
    // The id is marked before the other checks, so an attempt that fails below also counts as done
    // and is not repeated.
    if (!adopted.insert(playerId).second) return false;
    Entry* e = ownTag.empty() ? nullptr : entry(ownTag);
    if (!e || clanOfLocked(playerId)) return false;
    if (leaderIn(e->record) < 0)
        e->record["leader"] = playerId;
    else
        e->record["players"].push_back(playerId);
    erase(e->record["invitedPlayers"], playerId);
    // A missing or non-integer value counts as 0. With 500 points in the record and ownPoints 120,
    // the alliance has 620 afterwards.
    const json& points = e->record["rank_points"];
    e->record["rank_points"] = (points.is_number_integer() ? points.get<int64_t>() : 0) + ownPoints;
    tellChat(playerId, e);
    return true;
}

void ClanTable::applyTo(json& playerRecord) const {
    std::lock_guard lock(mutex);  // the alliance and the invitations of one moment
    if (!playerRecord.is_object() || !playerRecord.contains("playerId") ||
        !playerRecord["playerId"].is_number_integer())
        return;
    const int64_t id = playerRecord["playerId"].get<int64_t>();
    // clanOf and invitationsOf lock the mutex again, which works because it is recursive.
    const auto clan = clanOf(id);
    if (clan)
        playerRecord["clan"] = *clan;
    else
        playerRecord.erase("clan");
    playerRecord["invitations"] = invitationsOf(id);
}

void ClanTable::joinChat(ChatServer& server) {
    std::lock_guard lock(mutex);
    // Set before the loop, because tellChat does nothing without a server. Only the pointer is
    // kept, so the server must outlive the table's later changes.
    chat = &server;
    for (const auto& e : entries)
        for (int64_t p : peopleOf(e.record)) tellChat(p, &e);
}

std::optional<int64_t> ClanTable::chatNumber(const std::string& tag) const {
    std::lock_guard lock(mutex);
    const Entry* e = entry(tag);
    return e ? std::optional(e->number) : std::nullopt;
}

}  // namespace testserver
