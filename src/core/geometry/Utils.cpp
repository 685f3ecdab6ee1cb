// Clock, request bodies, login token claims, region, logging and screen-element helpers of Utils.
#include "core/geometry/Utils.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <iostream>
#include <limits>
#include <mutex>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "platform/Platform.h"

namespace {

// Stays 0 until the offset is set, so Now equals the device clock before that. The value stands
// alone and orders no other data, which is why relaxed access is enough.
std::atomic<int64_t> serverClockOffsetMs{0};

std::mutex inGameLock;
engine::LifeToken inGameRegistry;  // guarded by inGameLock

std::mutex textLock;
std::function<std::string(std::string_view)> textSource;  // guarded by textLock

// The engine clock; the system clock only where no engine runs (tools, plain unit tests).
int64_t deviceNowMs() {
    if (engine::Engine* e = engine::Engine::current()) return e->nowMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Base64url (RFC 4648 section 5) with the standard alphabet's '+' and '/' also taken, padding
// optional. Nothing for any other character or an impossible length.
std::optional<std::string> decodeBase64Url(std::string_view in) {
    while (!in.empty() && in.back() == '=') in.remove_suffix(1);
    // Each character carries 6 bits, so a lone one in the last group of four cannot fill a byte;
    // two or three left over give one or two bytes.
    if (in.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(in.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '-' || c == '+') {
            v = 62;
        } else if (c == '_' || c == '/') {
            v = 63;
        } else {
            return std::nullopt;
        }
        // Bits already written out stay in acc and drift off the top by unsigned wrap; the mask
        // below ignores them. For "QUI" (16, 20, 8), acc is 1044 after two characters, and 1044 >>
        // 4 gives 65, 'A'. The third makes it 66824, and 66824 >> 2 masked gives 66, 'B'. The last
        // 2 bits are dropped unchecked.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// "sub" as a 64-bit integer: a JSON integer, or a text of decimal digits with an optional leading '-'.
std::optional<int64_t> readSubject(const nlohmann::json& sub) {
    // The library's integer test also holds for unsigned numbers, so those are split off here and
    // get their own range check.
    if (sub.is_number_integer() && !sub.is_number_unsigned()) return sub.get<int64_t>();
    if (sub.is_number_unsigned()) {
        auto u = sub.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (!sub.is_string()) return std::nullopt;
    const auto& s = sub.get_ref<const std::string&>();
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Parsing stops at the first character that does not fit, so the end pointer is what rejects
    // "12a"; a number beyond 64 bits is reported through ec.
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

// ---- clock

int64_t Utils::Now() {
    int64_t now = deviceNowMs();
    bool inGame;
    {
        std::lock_guard lock(inGameLock);
        inGame = inGameRegistry.alive();
    }
    // With a device clock at 10,000 and an offset of 300, the result is 9,700 in game and 10,000
    // elsewhere.
    return inGame ? now - serverClockOffsetMs.load(std::memory_order_relaxed) : now;
}

void Utils::setOffsetToServerClock(int64_t offsetMs) {
    serverClockOffsetMs.store(offsetMs, std::memory_order_relaxed);
    print("Offset to Server Clock:", offsetMs);
}

int64_t Utils::offsetToServerClock() {
    return serverClockOffsetMs.load(std::memory_order_relaxed);
}

void Utils::bindInGameRegistry(engine::LifeToken registryAlive) {
    std::lock_guard lock(inGameLock);
    inGameRegistry = std::move(registryAlive);
}

float Utils::passedHours(int64_t lastMeasure) {
    // The factor is 1 / 3,600,000, so 5,400,000 ms gives 1.5. The subtraction stays in 64-bit
    // integers because a float cannot hold Unix milliseconds exactly. A lastMeasure in the future
    // gives a negative result.
    return static_cast<float>(Now() - lastMeasure) * 2.777778e-7f;
}

// ---- request bodies

void Utils::dropNullMembers(nlohmann::json& j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end();) {
            if (it->is_null()) {
                // Erasing returns the iterator to the following member, so only the other branch
                // advances.
                it = j.erase(it);
            } else {
                dropNullMembers(*it);
                ++it;
            }
        }
    } else if (j.is_array()) {
        // Null elements of an array stay, which keeps the positions of the others; only objects
        // inside it lose members.
        for (auto& e : j) dropNullMembers(e);
    }
}

std::string Utils::dumpCompact(const nlohmann::ordered_json& j) {
    // Invalid UTF-8 in a text is replaced rather than thrown.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- login token

std::optional<nlohmann::json> Utils::decodeJWT(std::string_view token) {
    size_t firstDot = token.find('.');
    if (firstDot == std::string_view::npos) return std::nullopt;
    std::string_view payload = token.substr(firstDot + 1);
    // Without a second dot the search gives npos and substr keeps everything, so "a.b" and "a.b.c"
    // both yield "b".
    payload = payload.substr(0, payload.find('.'));
    auto text = decodeBase64Url(payload);
    if (!text) return std::nullopt;
    // With exceptions switched off, malformed text comes back as a discarded value, tested next.
    nlohmann::json claims = nlohmann::json::parse(*text, nullptr, false);
    if (claims.is_discarded() || !claims.is_object()) return std::nullopt;
    // The claims are unverified and "sub" later names a folder: accept only the expected kinds.
    auto sub = claims.find("sub");
    auto exp = claims.find("exp");
    if (sub == claims.end() || exp == claims.end() || !exp->is_number()) return std::nullopt;
    auto subject = readSubject(*sub);
    if (!subject) return std::nullopt;
    *sub = *subject;
    return claims;
}

// ---- region

ServerRegion Utils::getMyRegion() {
    int32_t minutes = 0;
    if (engine::Engine* e = engine::Engine::current()) minutes = e->app().timeZoneOffsetMinutes;
    int32_t h = minutes / 60;  // truncated: +5:30 gives 5, -3:30 gives -3
    struct Candidate {
        ServerRegion region;
        int32_t offset;
    };
    static constexpr Candidate candidates[] = {
        {ServerRegion::EUROPE, 2}, {ServerRegion::NORTH_AMERICA, -6}, {ServerRegion::ASIA, 8}};
    ServerRegion best = ServerRegion::EUROPE;
    int32_t bestDistance = std::numeric_limits<int32_t>::max();
    for (const auto& c : candidates) {
        int32_t d = std::abs(c.offset - h);
        // Offsets lie on a 24-hour circle, so the shorter way round counts. For h = -12, Asia is
        // 20 apart and thus 4, North America 6 and Europe 10, so Asia wins.
        int32_t distance = std::min(d, 24 - d);
        // The strict comparison keeps the earlier candidate on a tie: h = 5 is 3 from both Europe
        // and Asia and gives Europe.
        if (distance < bestDistance) best = c.region, bestDistance = distance;
    }
    return best;
}

// ---- logging

void Utils::writeDebugLog(const std::string& line) {
    std::clog << line << '\n';
}

// ---- screen elements

void Utils::clearChildren(engine::GameObject* parent, int32_t skipFirstN) {
    engine::Engine* e = engine::Engine::current();
    if (!parent || !e) return;
    // Counting upwards relies on destruction being deferred to the end of the frame; if children
    // left at once, the indices would shift and every second one would be skipped.
    for (int32_t i = std::max(skipFirstN, 0); i < parent->childCount(); ++i) e->destroy(parent->child(i));
}

void Utils::setChildrenActive(engine::GameObject* parent, int32_t skipFirstN, bool activate) {
    if (!parent) return;
    for (int32_t i = std::max(skipFirstN, 0); i < parent->childCount(); ++i)
        parent->child(i)->setActive(activate);
}

// ---- links

namespace {

std::mutex linkLock;
std::string discordInviteLink;  // guarded by linkLock
std::string storePackage;       // guarded by linkLock

// The allowed characters exclude '&', '=' and '#', so an id cannot add parts to the store address
// it is appended to.
bool isPackageId(const std::string& id) {
    return !id.empty() && id.size() <= 255 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_';
    });
}

bool isWebLink(const std::string& url) {
    // Searching backwards from position 0 can only match at the start, making this a
    // case-sensitive prefix test.
    return platform::LinkOpener::validUrl(url) &&
           (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0);
}

bool openLink(const std::string& url) {
    if (url.empty()) return false;
    auto& links = platform::Platform::current().links;
    return links && links->open(url);
}

}  // namespace

bool Utils::openDiscord() {
    std::string url;
    {
        std::lock_guard lock(linkLock);
        // Copied under the lock so that the platform call runs without holding it.
        url = discordInviteLink;
    }
    return openLink(url);
}

bool Utils::openStoreAppEntry() {
    std::string id;
    {
        std::lock_guard lock(linkLock);
        id = storePackage;
    }
    return !id.empty() && openLink("market://details?id=" + id);
}

void Utils::setLinkSettings(std::string discordInvite, std::string storePackageId) {
    std::lock_guard lock(linkLock);
    // A rejected value clears the one stored before, after which openDiscord returns false.
    discordInviteLink = isWebLink(discordInvite) ? std::move(discordInvite) : std::string();
    storePackage = isPackageId(storePackageId) ? std::move(storePackageId) : std::string();
}

// ---- random source

std::mt19937& Utils::prng() {
    // Seeded from the clock once, on the first call; later calls share and advance the same state
    // without a lock.
    static std::mt19937 generator(
        static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return generator;
}

// ---- wiring

void Utils::setTextSource(std::function<std::string(std::string_view)> source) {
    std::lock_guard lock(textLock);
    textSource = std::move(source);
}

std::string Utils::languageText(std::string_view key) {
    std::function<std::string(std::string_view)> source;
    {
        std::lock_guard lock(textLock);
        // The copy lets the source run unlocked. It may then call back into languageText or
        // setTextSource, which would deadlock on this non-recursive mutex otherwise.
        source = textSource;
    }
    return source ? source(key) : std::string(key);
}
