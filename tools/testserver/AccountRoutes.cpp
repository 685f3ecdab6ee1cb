/*
 * Answers the account, login and world-entry requests of a test server from state held in memory.
 * Handlers and the public methods work on one shared State: a request's token is verified, its
 * account looked up, and the record read or changed, all under one mutex. State's own methods take
 * no lock, so the caller must hold it where they touch accounts, worlds or join statuses; signing
 * and verifying tokens need only the constant settings. install hands each handler a share of the
 * State, so changes made through the public methods show in later answers.
 */
#include "testserver/AccountRoutes.h"

#include "testserver/Base64Url.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace testserver {

namespace {

using json = nlohmann::json;

constexpr const char* TEXT = "text/plain; charset=utf-8";

Reply badRequest(const std::string& what) {
    return Reply{400, what, TEXT};
}
Reply unauthorized() {
    return Reply{401, "token missing, invalid or expired", TEXT};
}
Reply ok(const json& body) {
    return Reply{200, body.dump()};
}

// Two digits a byte, high half first: 0xAF gives 10 and 15, so "af".
std::string hex(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

// Returns the raw 32 bytes of the MAC, not text. The string is built with its length because the
// bytes may include zeros.
std::string hmacSha256(const std::string& key, std::string_view data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len);
    return std::string(reinterpret_cast<const char*>(mac), len);
}

// Throws rather than return the zero-filled buffer when the generator fails, so no salt or key is
// ever made of it.
std::string randomBytes(size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("test server: no random bytes");
    return out;
}

// Setting and checking a password both come through here, so the round count and output length
// match on either side. The result is 32 raw bytes.
std::string hashPassword(const std::string& password, const std::string& salt) {
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      2'000, EVP_sha256(), sizeof out, out);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// The size test must come first: std::equal with three iterators reads as many characters of b as
// a has. The casts keep bytes above 127 from reaching tolower as negative values, which is
// undefined. Comparison goes byte by byte, so "Rome" equals "ROME".
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The body of a POST as a JSON object, or a discarded value.
json postedObject(const RecordedRequest& r) {
    // With exceptions turned off, malformed or empty text parses to a discarded value, which is
    // not an object, so one test below covers bad JSON, other JSON types and other methods.
    auto body = json::parse(r.body, nullptr, false);
    if (r.method != "POST" || !body.is_object()) return json(json::value_t::discarded);
    return body;
}

// An item of another type counts as absent. A login with a numeric "Item1", for example, is
// handled as a login by name.
std::optional<std::string> stringItem(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

// The data behind all routes. It is held by shared_ptr so that handlers on the server can outlive
// the AccountRoutes object that installed them.
struct AccountRoutes::State {
    // Only the record goes out to the client. Salt, hash, games account and language are kept
    // beside it so that "getUserInformation" can answer the record whole.
    struct Account {
        json record;
        // Set together by setPassword, so a present hash means a present salt; the password checks
        // rely on this when they dereference the salt.
        std::optional<std::string> salt, passwordHash;
        std::optional<std::string> gamesId;
        std::string language;
    };

    explicit State(Settings s) : settings(std::move(s)) {}

    // Milliseconds since the epoch. A clock in the settings replaces the system's for registration
    // times and token expiry alike, which lets a test move time.
    int64_t now() const {
        if (settings.clock) return settings.clock();
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }

    // ---- with mutex held
    int64_t newAccount(const std::string& username, std::optional<std::string> password) {
        // The id is taken before the account is built. No check for an equal name is made here;
        // "open/register" makes its own before calling.
        const int64_t id = nextId++;
        Account a;
        a.record = {
            {"username", username},
            {"profilePic", 0},
            {"diamonds", 0},
            {"passwordFlag", false},
            {"googleFlag", false},
            {"appleFlag", false},
            {"premiumUntil", 0},
            {"goldenPassUntil", 0},
            {"registeredAt", now()},
            {"bannedUntil", 0},
            {"banReason", ""},
            {"inviteAmount", 0},
            {"storeRatingDone", false},
            {"subscribedNewServer", -1},
            {"maxConcurrentServers", 2},
            {"campaignProgress", json::array({0, 0, 0, 0, 0})},
            {"ownedCivs", json::array({0})},
            {"onlyBuyableOnce", json::array()},
            {"boughtGemPacks", json::array()},
            {"openInvoices", json::array()},
            {"blockedPlayers", json::array()},
        };
        accounts.emplace(id, std::move(a));
        // Must follow the emplace, since setPassword looks the account up by id and throws if it
        // is not there.
        if (password) setPassword(id, *password);
        return id;
    }

    // Draws a new salt on every change, so setting the same password twice stores different
    // hashes. It also raises the record's "passwordFlag", keeping the client's view in step.
    void setPassword(int64_t id, const std::string& password) {
        Account& a = accounts.at(id);
        a.salt = randomBytes(16);
        a.passwordHash = hashPassword(password, *a.salt);
        a.record["passwordFlag"] = true;
    }

    // Scans the accounts in id order, so of two names that differ only in case the lower id wins.
    // The name is read from the record, so a patched "username" changes who is found.
    std::optional<int64_t> byName(const std::string& name) const {
        for (const auto& [id, a] : accounts)
            if (sameNameIgnoringCase(a.record.value("username", ""), name)) return id;
        return std::nullopt;
    }

    // An account without a games link holds an empty optional, which equals no string, so it is
    // never matched, not even by an empty id.
    std::optional<int64_t> byGamesId(const std::string& gamesId) const {
        for (const auto& [id, a] : accounts)
            if (a.gamesId == gamesId) return id;
        return std::nullopt;
    }

    // The signature covers the encoded header and payload with the dot between them, exactly the
    // text verify cuts out again. Expiry is cut down to whole seconds: 1999 ms becomes "exp" 1, so
    // the token ends at 1000 ms.
    std::string token(int64_t id, int64_t expiresAtMs) const {
        const json header = {{"alg", "HS256"}, {"typ", "JWT"}};
        const json claims = {{"sub", std::to_string(id)}, {"exp", expiresAtMs / 1000}};
        const std::string signingInput =
            base64UrlEncode(header.dump()) + "." + base64UrlEncode(claims.dump());
        return signingInput + "." + base64UrlEncode(hmacSha256(settings.tokenKey, signingInput));
    }
    std::string token(int64_t id) const { return token(id, now() + settings.tokenLifetimeMs); }

    // Checks form, signature, claims, expiry and id in that order, and gives no value at the first
    // failure. It does not ask whether the account exists; caller does that.
    std::optional<int64_t> verify(std::string_view jwt) const {
        const size_t dot1 = jwt.find('.');
        // If there is no first dot, npos is passed on, so the one test below covers both missing
        // dots. For "h.p.s" the dots are at 1 and 3: the signed part is "h.p", the payload "p" and
        // the signature "s".
        const size_t dot2 = dot1 == std::string_view::npos ? dot1 : jwt.find('.', dot1 + 1);
        if (dot2 == std::string_view::npos) return std::nullopt;
        const std::string_view signingInput = jwt.substr(0, dot2);
        const auto signature = base64UrlDecode(jwt.substr(dot2 + 1));
        // The header is covered by the signature but not read: HMAC-SHA256 is used whatever its
        // "alg" says.
        const std::string expected = hmacSha256(settings.tokenKey, signingInput);
        // Sizes are compared first because CRYPTO_memcmp reads the full expected length from both
        // buffers. It takes the same time wherever the bytes differ.
        if (!signature || signature->size() != expected.size() ||
            CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0)
            return std::nullopt;
        // The payload is decoded only once the signature has matched, so the claims read below
        // were signed with this key.
        const auto payload = base64UrlDecode(jwt.substr(dot1 + 1, dot2 - dot1 - 1));
        if (!payload) return std::nullopt;
        const auto claims = json::parse(*payload, nullptr, false);
        if (!claims.is_object() || !claims.contains("sub") || !claims["sub"].is_string() ||
            !claims.contains("exp") || !claims["exp"].is_number_integer())
            return std::nullopt;
        // The expiry moment itself is already too late: with "exp" 100 the token holds at 99999 ms
        // and fails at 100000 ms.
        if (claims["exp"].get<int64_t>() * 1000 <= now()) return std::nullopt;
        const auto& sub = claims["sub"].get_ref<const std::string&>();
        int64_t id = 0;
        auto [ptr, ec] = std::from_chars(sub.data(), sub.data() + sub.size(), id);
        // The whole text must be a number. "12x" parses as 12 but stops early and is refused, and
        // an empty text is an error.
        if (ec != std::errc() || ptr != sub.data() + sub.size()) return std::nullopt;
        return id;
    }

    // The player of the request's bearer token, when it is valid and the account exists.
    std::optional<int64_t> caller(const RecordedRequest& r) const {
        const auto token = r.bearerToken();
        if (!token) return std::nullopt;
        auto id = verify(*token);
        // A token can outlive its account, since nothing in it changes on deletion; this lookup is
        // what turns such a token away.
        if (!id || !accounts.count(*id)) return std::nullopt;
        return id;
    }

    // The success answer shared by login and registration, with a newly signed token each time.
    json credentials(int64_t id) const {
        return {{"result_code", 1}, {"credentials", {{"access_token", token(id)}}}};
    }

    // Works on a copy, so one player's join status never enters the stored world. A missing "id"
    // counts as 0, as in addWorld, so both use the same key.
    json worldFor(const json& world, int64_t playerId) const {
        json out = world;
        const int32_t worldId = world.value("id", 0);
        auto it = joinStatus.find({playerId, worldId});
        out["joinStatus"] = it == joinStatus.end() ? 0 : it->second;
        return out;
    }

    // Fills only the keys that are absent; a world that names its own host or ports keeps them.
    json withWorldServer(json world) const {
        if (!world.contains("ip")) world["ip"] = settings.worldHost;
        if (!world.contains("port")) world["port"] = settings.worldPort;
        if (!world.contains("chatPort")) world["chatPort"] = settings.chatPort;
        return world;
    }

    // Constant after construction, which is why tokens can be issued and verified without the
    // mutex.
    const Settings settings;
    // Mutable so that const queries can lock it. It is not recursive: code that holds it must call
    // State's methods, not the public ones, which would lock again.
    mutable std::mutex mutex;
    // Only ever goes up, so the id of a deleted account is not given out again and its old tokens
    // cannot fit a later player.
    int64_t nextId = 1001;
    std::map<int64_t, Account> accounts;
    std::map<std::string, std::string> gamesCodes;  // code -> games account id
    std::map<int32_t, json> worlds;
    std::map<std::pair<int64_t, int32_t>, int32_t> joinStatus;
    std::string minimumJoinVersion = "1.0.0";
    json campaignWorld;
    std::vector<int32_t> civPrices;  // gems by civilisation id
};

AccountRoutes::AccountRoutes(Settings settings) {
    if (settings.tokenKey.empty())
        throw std::invalid_argument("AccountRoutes: the token key must not be empty");
    // The key is checked before this move; afterwards the parameter no longer holds the settings.
    state = std::make_shared<State>(std::move(settings));
    state->campaignWorld = state->withWorldServer({{"id", 0},
                                                   {"name", "Campaign"},
                                                   {"startedAt", 0},
                                                   {"roundTimer", "0 0 0"},
                                                   {"serverState", 3},
                                                   {"freeSpawnPlaces", 1},
                                                   {"gameServerType", 1}});
}

std::string AccountRoutes::randomKey() {
    const std::string bytes = randomBytes(32);
    return hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void AccountRoutes::install(TestServer& server) const {
    // Each handler copies this pointer, which keeps the State alive as long as the server holds
    // the handler.
    auto s = state;

    server.handle("open/login", [s](const RecordedRequest& r) {
        const json body = postedObject(r);
        if (body.is_discarded()) return badRequest("expected a JSON object");
        std::lock_guard lock(s->mutex);
        // A games code takes precedence over name and password. An unknown code answers 400, while
        // a known code whose games account no player has linked answers 200 with result_code 0.
        if (auto code = stringItem(body, "Item1")) {
            auto games = s->gamesCodes.find(*code);
            if (games == s->gamesCodes.end()) return badRequest("unknown games code");
            auto id = s->byGamesId(games->second);
            return ok(id ? s->credentials(*id) : json{{"result_code", 0}});
        }
        auto name = stringItem(body, "Item3");
        auto password = stringItem(body, "Item4");
        if (!name || !password) return badRequest("expected {\"Item3\": name, \"Item4\": password}");
        auto id = s->byName(*name);
        if (id) {
            const auto& a = s->accounts.at(*id);
            // An account without a password fails here, and so falls through to the same
            // result_code 0 as an unknown name or a wrong password.
            if (a.passwordHash && hashPassword(*password, *a.salt) == *a.passwordHash)
                return ok(s->credentials(*id));
        }
        return ok({{"result_code", 0}});
    });

    server.handle("open/register", [s](const RecordedRequest& r) {
        const json body = postedObject(r);
        if (body.is_discarded()) return badRequest("expected a JSON object");
        auto name = stringItem(body, "Item3");
        auto picture = body.find("Item4");
        auto language = stringItem(body, "Item5");
        auto inviter = stringItem(body, "Item6");
        if (!name || picture == body.end() || !picture->is_number_integer() || !language)
            return badRequest("expected Item3 name, Item4 picture, Item5 language");
        // The lock spans all checks and the creation, so two requests at once cannot both find the
        // same name free. Everything that can refuse comes before newAccount, so a refused
        // registration uses up no id and leaves no account.
        std::lock_guard lock(s->mutex);
        std::optional<std::string> gamesId;
        if (auto code = stringItem(body, "Item1")) {
            auto games = s->gamesCodes.find(*code);
            if (games == s->gamesCodes.end()) return badRequest("unknown games code");
            if (s->byGamesId(games->second)) return badRequest("games account already linked");
            gamesId = games->second;
        }
        // Counts bytes, not characters. This is a 400, whereas a taken name (2) and an unknown
        // inviter (3) are normal answers with a result code.
        if (name->size() < 3) return badRequest("name too short");
        if (s->byName(*name)) return ok({{"result_code", 2}});
        std::optional<int64_t> inviterId;
        if (inviter && !inviter->empty()) {
            inviterId = s->byName(*inviter);
            if (!inviterId) return ok({{"result_code", 3}});
        }
        // Registered without a password; one can follow through "registerPassword" using the token
        // answered here.
        const int64_t id = s->newAccount(*name, std::nullopt);
        auto& a = s->accounts.at(id);
        a.record["profilePic"] = *picture;
        a.language = *language;
        if (gamesId) {
            a.gamesId = gamesId;
            a.record["googleFlag"] = true;
        }
        if (inviterId) {
            // The inviter was found under this same lock, so the account still exists and at
            // cannot throw.
            auto& inv = s->accounts.at(*inviterId).record["inviteAmount"];
            inv = inv.get<int32_t>() + 1;
        }
        return ok(s->credentials(id));
    });

    server.handle("refreshJWT", [s](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        auto id = s->caller(r);
        if (!id) return unauthorized();
        // The lifetime counts from now, not from the old token's expiry.
        return ok({{"Item1", {{"access_token", s->token(*id)}}}});
    });

    server.handle("getUserInformation", [s](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        auto id = s->caller(r);
        if (!id) return unauthorized();
        return ok(s->accounts.at(*id).record);
    });

    server.handle("startSingleplayer", [s](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        auto id = s->caller(r);
        if (!id) return unauthorized();
        // Copied first, so the status set on the next line stays out of the stored campaign world.
        json world = s->campaignWorld;
        world["joinStatus"] = 1;
        return ok({{"server", world}, {"bearer", {{"access_token", s->token(*id)}}}});
    });

    server.handle("joinServer", [s](const RecordedRequest& r) {
        const json body = postedObject(r);
        std::lock_guard lock(s->mutex);
        // The token is checked before the body, so a malformed request without a valid token
        // answers 401, not 400.
        auto id = s->caller(r);
        if (!id) return unauthorized();
        if (body.is_discarded() || !body.contains("Item1") || !body["Item1"].is_number_integer())
            return badRequest("expected {\"Item1\": world id}");
        auto world = s->worlds.find(body["Item1"].get<int32_t>());
        if (world == s->worlds.end()) return Reply{404, "unknown world", TEXT};
        // Joining only reports the status; it stays as setJoinStatus last left it.
        return ok({{"Item1", {{"access_token", s->token(*id)}}},
                   {"Item2", s->worldFor(world->second, *id)},
                   {"Item3", s->minimumJoinVersion}});
    });

    server.handle("purchaseCiv", [s](const RecordedRequest& r) {
        const json body = postedObject(r);
        std::lock_guard lock(s->mutex);
        auto id = s->caller(r);
        if (!id) return unauthorized();
        if (body.is_discarded() || !body.contains("Item1") || !body["Item1"].is_number_integer())
            return badRequest("expected {\"Item1\": civilisation id}");
        const auto civ = body["Item1"].get<int64_t>();
        json& record = s->accounts.at(*id).record;
        json& owned = record["ownedCivs"];
        // A patched record may hold something else under this key; it is made a list so that the
        // search and push_back below work.
        if (!owned.is_array()) owned = json::array();
        const bool known = civ >= 0 && static_cast<size_t>(civ) < s->civPrices.size();
        const bool already = std::find(owned.begin(), owned.end(), json(civ)) != owned.end();
        const int64_t gems = record.value("diamonds", int64_t{0});
        // The order matters: known is tested first, so the price is looked up only for an id
        // inside the table. With prices {0, 50} and 120 gems, buying 1 leaves 70 and turns [0]
        // into [0,1]. A balance equal to the price is enough.
        if (!known || already || gems < s->civPrices[static_cast<size_t>(civ)])
            return Reply{429, "civilisation unknown, owned or too dear", TEXT};
        record["diamonds"] = gems - s->civPrices[static_cast<size_t>(civ)];
        owned.push_back(civ);
        return Reply{200, ""};
    });

    server.handle("registerPassword", [s](const RecordedRequest& r) {
        const json body = postedObject(r);
        std::lock_guard lock(s->mutex);
        auto id = s->caller(r);
        if (!id) return unauthorized();
        auto password = body.is_discarded() ? std::nullopt : stringItem(body, "Item1");
        if (!password) return badRequest("expected {\"Item1\": password}");
        // Fewer than 8 bytes is a normal answer with result_code 0, and the old password stays in
        // force.
        if (password->size() < 8) return ok({{"result_code", 0}});
        s->setPassword(*id, *password);
        return ok({{"result_code", 1}});
    });

    server.handle("registerGooglePlayID", [s](const RecordedRequest& r) {
        const json body = postedObject(r);
        std::lock_guard lock(s->mutex);
        auto id = s->caller(r);
        if (!id) return unauthorized();
        auto code = body.is_discarded() ? std::nullopt : stringItem(body, "Item1");
        if (!code) return badRequest("expected {\"Item1\": games code}");
        auto games = s->gamesCodes.find(*code);
        if (games == s->gamesCodes.end()) return badRequest("unknown games code");
        auto owner = s->byGamesId(games->second);
        // Refused only if another account holds the link. Linking the same games account to the
        // same player again succeeds, and a player linked elsewhere is moved to the new one.
        if (owner && *owner != *id) return ok({{"result_code", 0}});
        auto& a = s->accounts.at(*id);
        a.gamesId = games->second;
        a.record["googleFlag"] = true;
        return ok({{"result_code", 1}});
    });

    server.handle("deleteAccount", [s](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        auto id = s->caller(r);
        if (!id) return unauthorized();
        s->accounts.erase(*id);
        return Reply{200, ""};
    });

    server.handle("ratingDone", [s](const RecordedRequest& r) {
        std::lock_guard lock(s->mutex);
        auto id = s->caller(r);
        if (!id) return unauthorized();
        json& done = s->accounts.at(*id).record["storeRatingDone"];
        // The type is tested first because get<bool> throws on other types; a patched value that
        // is not a boolean counts as not done.
        if (done.is_boolean() && done.get<bool>()) return Reply{429, "rating already done", TEXT};
        done = true;
        return Reply{200, ""};
    });
}

int64_t AccountRoutes::addAccount(const std::string& username, std::optional<std::string> password) {
    std::lock_guard lock(state->mutex);
    return state->newAccount(username, std::move(password));
}

// Replaces whole top-level members: a patch of "ownedCivs" sets the list and does not add to it.
// An unknown player throws std::out_of_range.
void AccountRoutes::patchRecord(int64_t playerId, const json& patch) {
    std::lock_guard lock(state->mutex);
    state->accounts.at(playerId).record.update(patch);
}

// Returns a copy, so the caller can read it without the lock while requests go on changing the
// account.
std::optional<json> AccountRoutes::record(int64_t playerId) const {
    std::lock_guard lock(state->mutex);
    auto it = state->accounts.find(playerId);
    if (it == state->accounts.end()) return std::nullopt;
    return it->second.record;
}

std::optional<int64_t> AccountRoutes::findAccount(const std::string& username) const {
    std::lock_guard lock(state->mutex);
    return state->byName(username);
}

std::vector<int64_t> AccountRoutes::accountIds() const {
    std::lock_guard lock(state->mutex);
    std::vector<int64_t> ids;
    for (const auto& [id, a] : state->accounts) ids.push_back(id);
    return ids;
}

// False for an unknown player and for one without a password; the order of the tests guards each
// dereference after it.
bool AccountRoutes::passwordMatches(int64_t playerId, const std::string& password) const {
    std::lock_guard lock(state->mutex);
    auto it = state->accounts.find(playerId);
    return it != state->accounts.end() && it->second.passwordHash &&
           hashPassword(password, *it->second.salt) == *it->second.passwordHash;
}

// No value means no such player. An account made by addAccount has an empty text, as only
// registration sets the language.
std::optional<std::string> AccountRoutes::language(int64_t playerId) const {
    std::lock_guard lock(state->mutex);
    auto it = state->accounts.find(playerId);
    if (it == state->accounts.end()) return std::nullopt;
    return it->second.language;
}

// Adding a code again points it to the new games account; links already made keep the old one.
void AccountRoutes::addGamesCode(const std::string& code, const std::string& gamesId) {
    std::lock_guard lock(state->mutex);
    state->gamesCodes[code] = gamesId;
}

// Does not look for another holder, unlike the route. If two accounts share a link, byGamesId
// finds the lower id. An unknown player throws std::out_of_range.
void AccountRoutes::linkGamesAccount(int64_t playerId, const std::string& gamesId) {
    std::lock_guard lock(state->mutex);
    auto& a = state->accounts.at(playerId);
    a.gamesId = gamesId;
    a.record["googleFlag"] = true;
}

// No value stands both for an unknown player and for one without a link.
std::optional<std::string> AccountRoutes::linkedGamesAccount(int64_t playerId) const {
    std::lock_guard lock(state->mutex);
    auto it = state->accounts.find(playerId);
    if (it == state->accounts.end()) return std::nullopt;
    return it->second.gamesId;
}

// The id is not looked up, so a token can be made for a player who does not exist; it verifies,
// but the routes answer it with 401.
std::string AccountRoutes::issueToken(int64_t playerId) const {
    return state->token(playerId);
}

// A time in the past gives a correctly signed but expired token, which is useful for testing
// refusals.
std::string AccountRoutes::issueToken(int64_t playerId, int64_t expiresAtMs) const {
    return state->token(playerId, expiresAtMs);
}

std::optional<int64_t> AccountRoutes::verifyToken(std::string_view token) const {
    return state->verify(token);
}

void AccountRoutes::addWorld(json world) {
    std::lock_guard lock(state->mutex);
    // Read before the move on the next line empties the record. A world with an id already in use
    // replaces the earlier one.
    const int32_t id = world.value("id", 0);
    state->worlds[id] = state->withWorldServer(std::move(world));
}

void AccountRoutes::removeWorld(int32_t worldId) {
    std::lock_guard lock(state->mutex);
    // Join statuses are kept, so adding a world with this id again brings them back.
    state->worlds.erase(worldId);
}

void AccountRoutes::setJoinStatus(int64_t playerId, int32_t worldId, int32_t status) {
    std::lock_guard lock(state->mutex);
    state->joinStatus[{playerId, worldId}] = status;
}

int32_t AccountRoutes::joinStatus(int64_t playerId, int32_t worldId) const {
    std::lock_guard lock(state->mutex);
    auto it = state->joinStatus.find({playerId, worldId});
    return it == state->joinStatus.end() ? 0 : it->second;
}

// A stored 0 is left out, the same as never having joined: with world 1 at status 1 and world 2 at
// 0, the result is {1: 1}.
std::map<int32_t, int32_t> AccountRoutes::joinStatusesOf(int64_t playerId) const {
    std::lock_guard lock(state->mutex);
    std::map<int32_t, int32_t> out;
    for (const auto& [key, status] : state->joinStatus)
        if (key.first == playerId && status != 0) out.emplace(key.second, status);
    return out;
}

void AccountRoutes::setMinimumJoinVersion(std::string version) {
    std::lock_guard lock(state->mutex);
    state->minimumJoinVersion = std::move(version);
}

// Replaces the whole table. The position is the civilisation id, so its length also decides which
// ids "purchaseCiv" knows.
void AccountRoutes::setCivPrices(std::vector<int32_t> gemsByCiv) {
    std::lock_guard lock(state->mutex);
    state->civPrices = std::move(gemsByCiv);
}

void AccountRoutes::setCampaignWorld(json world) {
    std::lock_guard lock(state->mutex);
    state->campaignWorld = state->withWorldServer(std::move(world));
}

std::optional<int64_t> AccountRoutes::callerOf(const RecordedRequest& r) const {
    const auto token = r.bearerToken();
    if (!token) return std::nullopt;
    auto id = verifyToken(*token);
    // Called without the mutex, because record locks it itself. The account is checked at this
    // moment only and may be gone by the time the caller uses the id.
    if (!id || !record(*id)) return std::nullopt;
    return id;
}

}  // namespace testserver
