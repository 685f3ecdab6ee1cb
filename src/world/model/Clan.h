#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class Player;

namespace jsonread {
struct Path;
}

// A player alliance (a vellmark), keyed by its tag. The leader is kept apart from the members.
class Clan {
public:
    enum class ClanStatus : int32_t { OPEN = 0, INVITE = 1 };

    // More rank_points first; equal points by tag in ordinal order (the formula of Player::CompareTo).
    int32_t CompareTo(const Clan& other) const;
    std::shared_ptr<Player> getLeader() const;
    // The member at index in players (a dummy for an unknown id); std::out_of_range for an index the
    // list does not hold.
    std::shared_ptr<Player> getMember(size_t index) const;
    // 0-based place among all loaded alliances sorted by CompareTo, matched by tag; -1 when absent.
    int32_t getRankPlace_EXPENSIVE() const;

    // Keys are the field names; throws jsonread::ReadError.
    static std::shared_ptr<Clan> fromJson(const nlohmann::json& j, const jsonread::Path& p);
    // A JSON array of records, as "getAllClans" answers it.
    static std::vector<std::shared_ptr<Clan>> readList(const nlohmann::json& j, const jsonread::Path& p);

    std::string tag;
    std::string name;
    int64_t leader = 0;          // player id
    int32_t flag = 0;            // index of the alliance's icon
    int32_t flagBackground = 0;  // index of its banner
    std::string text;
    int32_t rank_points = 0;
    int32_t minPoints = 0;
    ClanStatus clanStatus = ClanStatus::OPEN;
    std::vector<int64_t> players;         // member ids (the leader apart)
    std::vector<int64_t> invitedPlayers;  // ids of invited players
};
