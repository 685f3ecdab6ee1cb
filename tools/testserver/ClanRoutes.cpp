/*
 * Serves the alliance requests on the test server: a handler checks the body it needs, works out
 * who is calling, then checks the rules, changes the table, tells the chat and answers with the
 * table's fresh record. In the changing handlers the rule checks and the change share one
 * inOneStep call, so no other step comes between them. 400 stands for a malformed or rule-breaking
 * request, 403 for a caller without the right, 429 for a refusal by the current state. install
 * leaves this object's address in the handlers, so it must outlive their use.
 */
#include "testserver/ClanRoutes.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testserver/AllianceChat.h"
#include "testserver/ClanTable.h"
#include "testserver/TestServer.h"

namespace testserver {

namespace {

using json = nlohmann::json;

constexpr const char* TEXT = "text/plain; charset=utf-8";
constexpr size_t MIN_NAME = 3, MAX_NAME = 24, MIN_TAG = 2, MAX_TAG = 5;

Reply badRequest(const char* what) {
    return Reply{400, what, TEXT};
}

Reply forbidden(const char* why) {
    return Reply{403, why, TEXT};
}

Reply refused(const char* why) {
    return Reply{429, why, TEXT};
}

Reply record(const std::optional<json>& r) {
    return Reply{200, r ? r->dump() : "null"};
}

// The POST body as an object, or a discarded value.
json bodyOf(const RecordedRequest& r) {
    const auto body = json::parse(r.body, nullptr, false);
    if (r.method != "POST" || !body.is_object()) return json(json::value_t::discarded);
    return body;
}

json item(const json& body, const char* name) {
    // A missing item comes back discarded, which fails the handlers' type tests just like an item
    // of the wrong type; so one 400 covers a bad body, a missing field and a wrong type.
    if (!body.is_object() || !body.contains(name)) return json(json::value_t::discarded);
    return body[name];
}

// Code points of a UTF-8 text.
size_t characters(const std::string& s) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so "é" with its two
    // bytes is one. The length limits of names and tags then hold for code points, not for bytes.
    size_t n = 0;
    for (const char ch : s)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool blankAtAnEnd(const std::string& s) {
    return !s.empty() && (isBlank(s.front()) || isBlank(s.back()));
}

bool validName(const std::string& name) {
    const size_t n = characters(name);
    return n >= MIN_NAME && n <= MAX_NAME && !blankAtAnEnd(name) && name.find("  ") == std::string::npos;
}

bool validTag(const std::string& tag) {
    const size_t n = characters(tag);
    return n >= MIN_TAG && n <= MAX_TAG && std::none_of(tag.begin(), tag.end(), isBlank);
}

std::string upper(std::string s) {
    // Only ASCII letters change; the bytes of other characters stay as they are, which keeps UTF-8
    // intact but makes "é" and "É" different tags.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A whole non-negative number in decimal digits only ("250"; not "", "-1", "+5", "2.5", "abc").
bool wholeNumberText(const json& j) {
    if (!j.is_string()) return false;
    const std::string& s = j.get_ref<const std::string&>();
    // Reading into 32 bits also refuses what would overflow, such as "3000000000", and changeClan
    // relies on that when it calls std::stoi. Leading zeros pass. The minus is tested apart
    // because from_chars accepts it, as in "-0".
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && s.front() != '-' && ec == std::errc() && end == s.data() + s.size();
}

bool smallInt(const json& j) {
    return j.is_number_integer() && j.get<int64_t>() >= 0 && j.get<int64_t>() <= 1'000;
}

std::optional<std::pair<int32_t, int32_t>> hexOf(const json& j) {
    if (!j.is_string()) return std::nullopt;
    const std::string& s = j.get_ref<const std::string&>();
    int32_t x = 0, y = 0;
    const char* p = s.data();
    const char* end = s.data() + s.size();
    // Both numbers may carry a minus and are not checked against the map. The second must reach
    // the end of the text: "12-7" gives 12 and 7, while "12", "12-" and "12-7x" give none.
    auto [afterX, ex] = std::from_chars(p, end, x);
    if (ex != std::errc() || afterX == end || *afterX != '-') return std::nullopt;
    auto [afterY, ey] = std::from_chars(afterX + 1, end, y);
    if (ey != std::errc() || afterY != end) return std::nullopt;
    return std::pair{x, y};
}

// Steps between two hexes of the odd-r layout.
int64_t distance(std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
    auto cube = [](std::pair<int32_t, int32_t> h) {
        // Undoes the shift of the rows so that steps can be counted along straight axes. (3, 4)
        // becomes q 1, r 4 and (5, 1) becomes q 5, r 1; the differences -4 and 3 and their sum -1
        // give (4 + 3 + 1) / 2 = 4 steps.
        const int64_t q = h.first - (h.second - (h.second & 1)) / 2;
        return std::pair<int64_t, int64_t>{q, h.second};
    };
    const auto [aq, ar] = cube(a);
    const auto [bq, br] = cube(b);
    const int64_t dq = aq - bq, dr = ar - br;
    return (std::llabs(dq) + std::llabs(dr) + std::llabs(dq + dr)) / 2;
}

// The hexes of a player's units and cities.
std::vector<std::pair<int32_t, int32_t>> placesOf(const json& player) {
    std::vector<std::pair<int32_t, int32_t>> out;
    auto add = [&out, &player](const char* list, const char* field) {
        const auto it = player.find(list);
        if (it == player.end() || !it->is_array()) return;
        for (const auto& e : *it)
            if (e.is_object() && e.contains(field))
                if (auto hex = hexOf(e[field])) out.push_back(*hex);
    };
    add("units", "Item2");
    add("cities", "p");
    return out;
}

}  // namespace

ClanRoutes::ClanRoutes(ClanTable& clans, ChatServer* chat, Settings settings)
    : clans(clans), chat(chat), settings(std::move(settings)) {}

void ClanRoutes::install(TestServer& server) const {
    const ClanRoutes* self = this;
    auto caller = [self](const RecordedRequest& r) {
        const std::string token = r.bearerToken().value_or("");
        const auto& verify = self->settings.verifyToken;
        // No verifier, no token and a token for which the verifier gives no id all lead to the
        // default player, so a request without a token still has a caller.
        const std::optional<int64_t> id = verify && !token.empty() ? verify(token) : std::nullopt;
        return id.value_or(self->settings.defaultPlayerId);
    };
    auto player = [self](int64_t id) {
        return self->settings.playerRecord ? self->settings.playerRecord(id) : std::nullopt;
    };
    // The handlers run after install has returned, so each one that tells the chat takes its own
    // copy of this local.
    const AllianceChat chat(self->chat, settings.clock, settings.currentRound);
    auto round = [self] { return self->settings.currentRound ? self->settings.currentRound() : 1; };

    server.handle("getNearestClans", [self, player](const RecordedRequest& r) {
        const auto hex = hexOf(item(bodyOf(r), "Item1"));
        if (!hex) return badRequest("expected {\"Item1\": \"x-y\"}");
        std::vector<std::pair<int64_t, std::string>> keyed;  // distance, tag
        for (const auto& a : self->clans.all()) {
            // An alliance without a leader, or whose leader has no known place, keeps the largest
            // distance and sorts last instead of dropping out.
            int64_t nearest = std::numeric_limits<int64_t>::max();
            if (const auto leader = a.value("leader", int64_t{-1}); leader >= 0)
                if (const auto record = player(leader))
                    for (const auto& place : placesOf(*record))
                        nearest = std::min(nearest, distance(*hex, place));
            keyed.emplace_back(nearest, a["tag"].get<std::string>());
        }
        // Stable, so alliances at equal distance keep the table's order: distances 7, 3, 3 for A,
        // B, C give B, C, A.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        json tags = json::array();
        for (const auto& [d, tag] : keyed) tags.push_back(tag);
        return Reply{200, tags.dump()};
    });

    // Every route below checks and changes the table in one step, and tells the chat server inside it.
    server.handle("joinVellmark", [self, caller, player, chat](const RecordedRequest& r) {
        const json tag = item(bodyOf(r), "Item1");
        if (!tag.is_string()) return badRequest("expected {\"Item1\": alliance tag}");
        const std::string t = tag.get<std::string>();
        const int64_t me = caller(r);
        const auto joiner = player(me);
        // Worked out before the step, so the settings' callback does not run inside it. A player
        // without a record counts as 0 points and passes only where minPoints is not above 0.
        const int64_t points = joiner ? joiner->value("pointsFromLastRound", int64_t{0}) : 0;
        return self->clans.inOneStep([&] {
            const auto clan = self->clans.find(t);
            if (!clan) return refused("no such alliance");
            if (clan->value("clanStatus", 0) != 0)
                return refused("the alliance takes members by invitation only");
            // Taken before addMember, since tellChange gets the earlier people beside the changed
            // table. Its size is also the head count: with a limit of 10, nine people leave room
            // for one more and ten are full.
            const auto before = AllianceChat::peopleOf(clan);
            if (static_cast<int64_t>(before.size()) >= self->settings.maxClanMembers)
                return refused("the alliance is full");
            if (self->clans.clanOf(me)) return refused("in an alliance already");
            if (points < clan->value("minPoints", int64_t{0})) return refused("not enough points");
            if (!self->clans.addMember(t, me)) return refused("cannot join");
            chat.tellChange(self->clans, t, before);
            chat.tellJoin(self->clans, t, me);
            return record(self->clans.find(t));
        });
    });

    server.handle("createClan", [self, caller, player, chat](const RecordedRequest& r) {
        const json body = bodyOf(r);
        const json tag = item(body, "Item1"), name = item(body, "Item2"), text = item(body, "Item3"),
                   icon = item(body, "Item4"), banner = item(body, "Item5");
        if (!tag.is_string() || !name.is_string() || !text.is_string() || !smallInt(icon) ||
            !smallInt(banner))
            return badRequest(
                "expected {\"Item1\": tag, \"Item2\": name, \"Item3\": description, "
                "\"Item4\": icon, \"Item5\": banner}");
        const int64_t me = caller(r);
        const auto founder = player(me);
        const int64_t points = founder ? std::max<int64_t>(0, founder->value("pointsFromLastRound", 0)) : 0;
        return self->clans.inOneStep([&] {
            if (self->clans.clanOf(me)) return forbidden("in an alliance already");
            if (!validName(name.get<std::string>())) return badRequest("the name breaks the naming rules");
            if (!validTag(tag.get<std::string>())) return badRequest("the tag breaks the tag rules");
            // Stored in capitals and compared in capitals, so "abc" is taken when the table has
            // "ABC" or "Abc".
            const std::string t = upper(tag.get<std::string>());
            for (const auto& a : self->clans.all())
                if (upper(a["tag"].get<std::string>()) == t) return refused("the tag is taken");
            // The founder stands under leader and not in players, which begins empty. The alliance
            // starts with no points needed and with status 0, the one status that joinVellmark
            // lets players into.
            const json fresh = {{"tag", t},
                                {"name", name},
                                {"leader", me},
                                {"flag", icon},
                                {"flagBackground", banner},
                                {"text", text},
                                {"rank_points", points},
                                {"minPoints", 0},
                                {"clanStatus", 0},
                                {"players", json::array()},
                                {"invitedPlayers", json::array()}};
            if (!self->clans.insert(fresh)) return refused("the tag is taken");
            chat.tellChange(self->clans, t, {});
            return record(self->clans.find(t));
        });
    });

    server.handle("changeClan", [self, caller, chat](const RecordedRequest& r) {
        const json body = bodyOf(r);
        const json name = item(body, "Item1"), secret = item(body, "Item2"), text = item(body, "Item3"),
                   power = item(body, "Item4"), status = item(body, "Item5"), icon = item(body, "Item6"),
                   banner = item(body, "Item7");
        if (!name.is_string() || !secret.is_string() || !text.is_string() || !power.is_string() ||
            !status.is_number_integer() || !smallInt(icon) || !smallInt(banner))
            return badRequest(
                "expected {\"Item1\": name, \"Item2\": \"quoven\", \"Item3\": description, "
                "\"Item4\": power text, \"Item5\": status, \"Item6\": icon, \"Item7\": banner}");
        const int64_t me = caller(r);
        return self->clans.inOneStep([&] {
            // The caller's right is tested before the values, so a member who is not the leader
            // gets 403 even with a bad name or power. The types were already tested outside the
            // step, so a wrong type gives 400 to anyone.
            const auto mine = self->clans.clanOf(me);
            if (!mine || !self->clans.isLeader(*mine, me))
                return forbidden("only the leader changes the alliance");
            if (secret != "quoven") return badRequest("the second item is \"quoven\"");
            if (!wholeNumberText(power)) return badRequest("the required power is a whole number");
            if (status != 0 && status != 1) return badRequest("no such join status");
            if (!validName(name.get<std::string>())) return badRequest("the name breaks the naming rules");
            // Cannot throw, because wholeNumberText let through only digits that fit 32 bits.
            const int32_t minPoints = std::stoi(power.get<std::string>());
            self->clans.update(*mine, [&](json& c) {
                c["name"] = name;
                c["text"] = text;
                c["minPoints"] = minPoints;
                c["clanStatus"] = status;
                c["flag"] = icon;
                c["flagBackground"] = banner;
            });
            // The update leaves the leader and the player lists alone, so the people read after it
            // serve as the earlier list too.
            chat.tellChange(self->clans, *mine, AllianceChat::peopleOf(self->clans.find(*mine)));
            return record(self->clans.find(*mine));
        });
    });

    server.handle("leaveVellmark", [self, caller, chat](const RecordedRequest& r) {
        const int64_t me = caller(r);
        return self->clans.inOneStep([&] {
            const auto mine = self->clans.clanOf(me);
            if (!mine) return refused("in no alliance");
            const auto before = AllianceChat::peopleOf(self->clans.find(*mine));
            // Must be read before removeMember changes the alliance, as the handover below depends
            // on who led until now.
            const bool led = self->clans.isLeader(*mine, me);
            self->clans.removeMember(*mine, me);
            const auto left = self->clans.find(*mine);
            const json members = left ? left->value("players", json::array()) : json::array();
            // The first remaining player takes over from a leader who left: with leader 7 and
            // players 12 and 15, 12 leads next.
            if (led && !members.empty() && members[0].is_number_integer())
                self->clans.setLeader(*mine, members[0].get<int64_t>());
            // Read again after the handover. An alliance with nobody left is removed, and
            // tellChange then still has the tag and the list of people taken earlier.
            const bool gone = AllianceChat::peopleOf(self->clans.find(*mine)).empty();
            if (gone) self->clans.remove(*mine);
            chat.tellChange(self->clans, *mine, before);
            return record(gone ? std::nullopt : self->clans.find(*mine));
        });
    });

    server.handle("kickPlayer", [self, caller, round, chat](const RecordedRequest& r) {
        const json target = item(bodyOf(r), "Item1");
        if (!target.is_number_integer()) return badRequest("expected {\"Item1\": player id}");
        const int64_t me = caller(r), id = target.get<int64_t>();
        const int32_t now = round();
        return self->clans.inOneStep([&] {
            const auto mine = self->clans.clanOf(me);
            if (!mine || !self->clans.isLeader(*mine, me)) return forbidden("only the leader kicks");
            // A player in no alliance differs from mine as well and is refused. The leader cannot
            // be the target either; leaveVellmark is the way out that hands the lead on.
            if (id == me || self->clans.clanOf(id) != mine) return refused("not a member");
            // The limit round itself is already too late: with a setting of 5, kicks work up to
            // round 4.
            if (now >= self->settings.clanKickBlockRounds) return refused("the kick period is over");
            const auto before = AllianceChat::peopleOf(self->clans.find(*mine));
            self->clans.removeMember(*mine, id);
            chat.tellChange(self->clans, *mine, before);
            return record(self->clans.find(*mine));
        });
    });

    server.handle("deleteAllInvitations", [self, caller, chat](const RecordedRequest& r) {
        const int64_t me = caller(r);
        return self->clans.inOneStep([&] {
            const auto mine = self->clans.clanOf(me);
            if (!mine || !self->clans.isLeader(*mine, me))
                return forbidden("only the leader revokes invitations");
            const auto clan = self->clans.find(*mine);
            // Walks the record fetched before the loop, so uninvite can change the table's own
            // list without disturbing the iteration.
            for (const auto& id : clan->value("invitedPlayers", json::array()))
                if (id.is_number_integer()) self->clans.uninvite(*mine, id.get<int64_t>());
            chat.tellChange(self->clans, *mine, AllianceChat::peopleOf(clan));
            return record(self->clans.find(*mine));
        });
    });
}

}  // namespace testserver
