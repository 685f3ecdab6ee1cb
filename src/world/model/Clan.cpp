/*
 * Ranks alliances, looks up their leader and members, and builds alliances from JSON. An alliance
 * stores player ids only and asks PlayerManager on each call. A bad record ends readList with an
 * exception, so no partial list is returned.
 */
#include "world/model/Clan.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "world/model/ModelJson.h"
#include "world/model/Player.h"
#include "world/model/PlayerManager.h"

int32_t Clan::CompareTo(const Clan& other) const {
    const int c = tag.compare(other.tag);
    // compare may return a number of any size, so it is cut to -1, 0 or 1 to keep it from
    // outweighing the points.
    const int32_t byTag = c < 0 ? -1 : (c > 0 ? 1 : 0);
    const int32_t byPoints = rank_points < other.rank_points ? -1 : (rank_points > other.rank_points ? 1 : 0);
    // The tag decides only on equal points: 50 points against 30 gives byPoints 1 and a result of
    // -11, -10 or -9, negative whatever the tags are.
    return byTag - 10 * byPoints;
}

std::shared_ptr<Player> Clan::getLeader() const {
    return PlayerManager::tryGetPlayer(leader);
}

std::shared_ptr<Player> Clan::getMember(size_t index) const {
    return PlayerManager::tryGetPlayer(players.at(index));
}

int32_t Clan::getRankPlace_EXPENSIVE() const {
    // The list is fetched and sorted again on each call, so avoid calling this once per row or per
    // frame.
    auto all = PlayerManager::getAllClans();
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a->CompareTo(*b) < 0; });
    for (size_t k = 0; k < all.size(); ++k) {
        if (all[k]->tag == tag) return static_cast<int32_t>(k);
    }
    return -1;
}

std::shared_ptr<Clan> Clan::fromJson(const nlohmann::json& j, const jsonread::Path& p) {
    const auto& obj = jsonread::requireObject(j, p);
    auto clan = std::make_shared<Clan>();
    jsonread::field(obj, "tag", clan->tag, p);
    jsonread::field(obj, "name", clan->name, p);
    jsonread::field(obj, "leader", clan->leader, p);
    jsonread::field(obj, "flag", clan->flag, p);
    jsonread::field(obj, "flagBackground", clan->flagBackground, p);
    jsonread::field(obj, "text", clan->text, p);
    jsonread::field(obj, "rank_points", clan->rank_points, p);
    jsonread::field(obj, "minPoints", clan->minPoints, p);
    modeljson::enumField(obj, "clanStatus", clan->clanStatus, 0, 1, p);
    jsonread::field(obj, "players", clan->players, p);
    jsonread::field(obj, "invitedPlayers", clan->invitedPlayers, p);
    return clan;
}

std::vector<std::shared_ptr<Clan>> Clan::readList(const nlohmann::json& j, const jsonread::Path& p) {
    const auto& list = jsonread::requireArray(j, p);
    std::vector<std::shared_ptr<Clan>> out;
    out.reserve(list.size());
    size_t n = 0;
    // The running index goes into the path so that a read error can point at the failing element.
    for (const auto& e : list) out.push_back(fromJson(e, jsonread::Path{&p, nullptr, n++}));
    return out;
}
