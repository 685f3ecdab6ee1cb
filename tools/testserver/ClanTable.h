#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testserver {

class ChatServer;

// The world server's one table of alliances: every route that lists, reads or changes an alliance, its
// members or its invitations goes through it ("getAllClans", "getClan", the players' "clan" and
// "invitations" in "getAllPlayers", the membership and invitation routes), and the chat server files
// alliance messages by it once joined. Records have the alliance form: "tag", "name", "leader" (-1
// none), "players" (the members without the leader), "invitedPlayers", "rank_points" and the rest as
// they were inserted. A player is in at most one alliance. Safe to call from any thread; a route that
// checks before it changes runs its checks and changes in one step (inOneStep).
class ClanTable {
public:
    ClanTable() = default;
    // The generated alliances, in their order; the first is the own player's alliance (adoptOwnPlayer),
    // whose rank grows by ownPoints for each player adopted into it.
    ClanTable(const nlohmann::json& alliances, int64_t ownPoints);

    // Runs `step` with the table locked, so the checks and changes it makes through this table's calls
    // are one step that no other thread's call comes between; its answer is step's. The calls inside
    // take the lock again (it is recursive). A step may send to the chat server (the table does so
    // itself) but must not wait for another thread that uses the table.
    template <class Step>
    decltype(auto) inOneStep(Step&& step) const {
        std::lock_guard lock(mutex);
        return step();
    }

    // ---- alliances
    std::optional<nlohmann::json> find(const std::string& tag) const;
    // Every record, in the order inserted.
    nlohmann::json all() const;
    // False for a record without a string "tag", a tag already held, or a leader or member who is in
    // an alliance already; else the record is added (missing "players" and "invitedPlayers" as empty).
    bool insert(nlohmann::json record);
    // Its members leave with it; false for an unknown tag.
    bool remove(const std::string& tag);
    // Changes fields other than the membership ("tag", "leader", "players", "invitedPlayers" are kept
    // as they were); false for an unknown tag.
    bool update(const std::string& tag, const std::function<void(nlohmann::json& record)>& change);

    // ---- members
    // The alliance the player leads or is a member of.
    std::optional<std::string> clanOf(int64_t playerId) const;
    std::optional<int64_t> leaderOf(const std::string& tag) const;
    bool isLeader(const std::string& tag, int64_t playerId) const;
    // Members without the leader (the "players" count); none for an unknown tag.
    std::optional<size_t> memberCount(const std::string& tag) const;
    // Joins as a member (his invitation to it goes); false for an unknown tag or a player in an
    // alliance.
    bool addMember(const std::string& tag, int64_t playerId);
    // A member or the leader leaves (a leaving leader leaves the alliance without one, -1); false when he
    // is not in it.
    bool removeMember(const std::string& tag, int64_t playerId);
    // A member becomes the leader, the old leader (if any) a member; false when he is not a member.
    bool setLeader(const std::string& tag, int64_t playerId);

    // ---- invitations
    // Into "invitedPlayers"; false for an unknown tag or a player invited already.
    bool invite(const std::string& tag, int64_t playerId);
    // False when he was not invited.
    bool uninvite(const std::string& tag, int64_t playerId);
    bool isInvited(const std::string& tag, int64_t playerId) const;
    // The tags of the alliances that invited him, in table order.
    std::vector<std::string> invitationsOf(int64_t playerId) const;

    // ---- players
    // The generated world's own player is a member of the first alliance (its leader when it has
    // none): done once per player id, the first time the world is loaded for him, and never again (a
    // player who left stays out). False when it had been done or there is no such alliance left.
    bool adoptOwnPlayer(int64_t playerId);
    // A player record as the table has him: "clan" set to his alliance (left out without one) and
    // "invitations" to the tags that invited him.
    void applyTo(nlohmann::json& playerRecord) const;

    // ---- chat
    // The chat server files each member's alliance messages by the alliance's number from now on,
    // and hears of every later change; the numbers are stable (the first alliance inserted is 0).
    void joinChat(ChatServer& chat);
    std::optional<int64_t> chatNumber(const std::string& tag) const;

private:
    struct Entry {
        nlohmann::json record;
        int64_t number = 0;  // the chat server's alliance id
    };

    // With the mutex held.
    Entry* entry(const std::string& tag);
    const Entry* entry(const std::string& tag) const;
    std::optional<std::string> clanOfLocked(int64_t playerId) const;
    void tellChat(int64_t playerId, const Entry* alliance) const;

    mutable std::recursive_mutex mutex;
    std::vector<Entry> entries;  // in the order inserted
    int64_t nextNumber = 0;
    std::string ownTag;
    int64_t ownPoints = 0;
    std::set<int64_t> adopted;
    ChatServer* chat = nullptr;
};

}  // namespace testserver
