/*
 * Answers profile, statistic, invitation and block requests from the alliance table, the accounts
 * and the callbacks in Settings. Handlers that act for a player find the caller by token, check
 * the rules and only then change state. Status 400 marks a body of the wrong shape, 429 a readable
 * request that the rules turn down. The handlers keep a plain pointer to this object, so it must
 * outlive their use by the server.
 */
#include "testserver/ProfileRoutes.h"

#include <algorithm>
#include <string>

#include "testserver/AccountRoutes.h"
#include "testserver/AllianceChat.h"
#include "testserver/ClanTable.h"
#include "testserver/TestServer.h"

namespace testserver {

namespace {

using json = nlohmann::json;

constexpr const char* TEXT = "text/plain; charset=utf-8";

Reply badRequest(const char* what) {
    return Reply{400, what, TEXT};
}

Reply refused(const char* why) {
    return Reply{429, why, TEXT};
}

Reply ok() {
    return Reply{200, ""};
}

// The "Item1" of a POST body, or a discarded value.
json item1(const RecordedRequest& r) {
    const auto body = json::parse(r.body, nullptr, false);
    if (r.method != "POST" || !body.is_object() || !body.contains("Item1"))
        return json(json::value_t::discarded);
    return body["Item1"];
}

// This is the SplitMix64 step: it spreads neighbouring ids over all 64 bits. Without the first
// addition 0 would map to 0. The unsigned arithmetic wraps by definition, so overflow is harmless.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

ProfileRoutes::ProfileRoutes(ClanTable& clans, AccountRoutes* accounts, Settings settings)
    : clans(clans), accounts(accounts), settings(std::move(settings)) {}

// Derives made-up figures from the id alone, so repeated requests for a player agree without
// anything being stored.
json ProfileRoutes::statisticOf(int64_t playerId) {
    const uint64_t h = mix(static_cast<uint64_t>(playerId));
    // Takes the hash from bit `shift` upwards, modulo the range: pick(16, 8) gives 0 to 7, so the
    // city count is 1 to 8. The shift must leave enough bits for the range; 50 leaves 14 bits,
    // values up to 16383, which covers 6000.
    auto pick = [h](int shift, uint64_t range) { return static_cast<int32_t>((h >> shift) % range); };
    return {
        {"totalProducedGlobalResources", json::array()},
        {"totalProducedLocalResources", json::array()},
        {"totalUnitsBuilt", pick(0, 200)},
        {"totalUnitsKilled", pick(8, 150)},
        {"maxReachedBuildingLevel", json::array()},
        {"currentCityCount", 1 + pick(16, 8)},
        {"totalCitiesFound", 1 + pick(20, 10)},
        {"currentTotalPopulation", pick(24, 400)},
        {"totalCitiesCaptured", pick(32, 6)},
        {"totalCitiesDestroyed", pick(36, 4)},
        {"roundsAlive", pick(40, 30)},
        {"totalHunterHarvests", pick(44, 60)},
        {"totalPirateBasesKilled", pick(48, 5)},
        {"highestPoints", pick(50, 6'000)},
        {"totalQuestsSolved", pick(54, 40)},
        {"totalResearchesResearched", pick(58, 30)},
        {"tuppiSent", 0},
        {"itemsUpgraded", 0},
    };
}

void ProfileRoutes::install(TestServer& server) const {
    const ProfileRoutes* self = this;
    // A missing, empty or unverified token makes the request act as the default player instead of
    // failing.
    auto caller = [self](const RecordedRequest& r) {
        const std::string token = r.bearerToken().value_or("");
        const auto& verify = self->settings.verifyToken;
        const std::optional<int64_t> id = verify && !token.empty() ? verify(token) : std::nullopt;
        return id.value_or(self->settings.defaultPlayerId);
    };
    // Without a knownPlayer callback each id counts as known.
    auto known = [self](int64_t id) { return !self->settings.knownPlayer || self->settings.knownPlayer(id); };

    server.handle("getClan", [self](const RecordedRequest& r) {
        const json tag = item1(r);
        if (!tag.is_string()) return badRequest("expected {\"Item1\": alliance tag}");
        const auto record = self->clans.find(tag.get<std::string>());
        return Reply{200, record ? record->dump() : "null"};
    });

    server.handle("getPlayerStatistic", [known](const RecordedRequest& r) {
        const json id = item1(r);
        if (!id.is_number_integer()) return badRequest("expected {\"Item1\": player id}");
        if (!known(id.get<int64_t>())) return Reply{404, "unknown player", TEXT};
        return Reply{200, statisticOf(id.get<int64_t>()).dump()};
    });

    server.handle("changeMyProfile", [self, caller](const RecordedRequest& r) {
        const json pic = item1(r);
        if (!pic.is_number_integer()) return badRequest("expected {\"Item1\": picture}");
        const auto picture = pic.get<int64_t>();
        // Checked at 64 bits before the cast, since 4294967296 would otherwise shrink to picture
        // 0.
        if (picture < 0 || picture >= self->settings.pictureCount) return refused("no such picture");
        if (self->settings.setPicture) self->settings.setPicture(caller(r), static_cast<int32_t>(picture));
        return ok();
    });

    server.handle("invitePlayer", [self, caller, known](const RecordedRequest& r) {
        const json target = item1(r);
        if (!target.is_number_integer()) return badRequest("expected {\"Item1\": player id}");
        const int64_t me = caller(r), id = target.get<int64_t>();
        // The checks and the invite belong in one step; split up, the caller could lose the lead
        // or the target could join between them.
        return self->clans.inOneStep([&] {
            const auto mine = self->clans.clanOf(me);
            if (!mine || !self->clans.isLeader(*mine, me))
                return refused("only an alliance's leader invites");
            if (!known(id)) return refused("unknown player");
            // mine is set at this point, so a player without an alliance compares unequal and can
            // be invited, as can a member of another one. A leader inviting himself ends here.
            if (self->clans.clanOf(id) == mine) return refused("already a member");
            if (!self->clans.invite(*mine, id)) return refused("invited already");
            return ok();
        });
    });

    const AllianceChat chat(settings.chat, settings.clock, settings.currentRound);
    server.handle("acceptInvitation", [self, caller, chat](const RecordedRequest& r) {
        const json tag = item1(r);
        if (!tag.is_string()) return badRequest("expected {\"Item1\": alliance tag}");
        const int64_t me = caller(r);
        const std::string clan = tag.get<std::string>();
        return self->clans.inOneStep([&] {
            if (!self->clans.isInvited(clan, me)) return refused("not invited");
            if (self->clans.clanOf(me)) return refused("in an alliance already");
            const auto before = self->clans.find(clan);
            if (!before) return refused("no such alliance");
            // Read before the join, so people holds the former members without the new one; they
            // are the ones handed to tellChange.
            const auto people = AllianceChat::peopleOf(before);
            // With a limit of 20, 19 members still let one more in and 20 refuse.
            if (static_cast<int64_t>(people.size()) >= self->settings.maxClanMembers)
                return refused("the alliance is full");
            if (!self->clans.addMember(clan, me)) return refused("cannot join");
            chat.tellChange(self->clans, clan, people);
            chat.tellJoin(self->clans, clan, me);
            // Fetched again because `before` was taken ahead of the join and lacks the new member.
            return Reply{200, self->clans.find(clan)->dump()};
        });
    });

    server.handle("declineInvitation", [self, caller](const RecordedRequest& r) {
        const json tag = item1(r);
        if (!tag.is_string()) return badRequest("expected {\"Item1\": alliance tag}");
        // uninvite reports whether there was an invitation, so no separate check is needed.
        return self->clans.uninvite(tag.get<std::string>(), caller(r)) ? ok() : refused("not invited");
    });

    server.handle("declineAllInvitations", [self, caller](const RecordedRequest& r) {
        const int64_t me = caller(r);
        self->clans.inOneStep([&] {
            for (const auto& tag : self->clans.invitationsOf(me)) self->clans.uninvite(tag, me);
        });
        return ok();
    });

    // Builds both handlers from one body; `block` picks whether the id is added or removed.
    auto blockRoute = [self, caller](bool block) {
        return [self, caller, block](const RecordedRequest& r) {
            const json target = item1(r);
            if (!target.is_number_integer()) return badRequest("expected {\"Item1\": player id}");
            const int64_t me = caller(r), id = target.get<int64_t>();
            const auto account = self->accounts ? self->accounts->record(me) : std::nullopt;
            if (!account) return refused("no account");
            // A missing or malformed list counts as empty: the first block starts it, and an
            // unblock is refused as not blocked.
            json blocked = account->contains("blockedPlayers") && (*account)["blockedPlayers"].is_array()
                               ? (*account)["blockedPlayers"]
                               : json::array();
            const auto at = std::find(blocked.begin(), blocked.end(), json(id));
            if (block) {
                if (id == me) return refused("cannot block oneself");
                if (at != blocked.end()) return refused("blocked already");
                blocked.push_back(id);
            } else {
                if (at == blocked.end()) return refused("not blocked");
                blocked.erase(at);
            }
            // The edits above touch only a copy, so the account changes here, with the whole list
            // written back, and a refusal leaves it as it was.
            self->accounts->patchRecord(me, {{"blockedPlayers", blocked}});
            return ok();
        };
    };
    server.handle("blockPlayer", blockRoute(true));
    server.handle("unblockPlayer", blockRoute(false));
}

}  // namespace testserver
