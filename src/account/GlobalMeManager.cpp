/*
 * Loads the signed-in account's record from the main server and shares it with the app. A fetched
 * answer is parsed, read field by field by the reader at the bottom, stored, and only then
 * announced, so subscribers find the new values. The two status checks compare stored end times
 * with the clock at each call, so a pass runs out without another fetch.
 */
#include "account/GlobalMeManager.h"

#include <stdexcept>

#include "account/G.h"
#include "core/app/ReportingSetup.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"

using GlobalMe = GlobalMeManager::GlobalMe;

// A ReadError does not leave this function: it becomes an empty result and, when `error` is given,
// a text starting with "account record: ".
std::optional<GlobalMe> GlobalMe::fromJson(const nlohmann::json& j, std::string* error) {
    try {
        GlobalMe out;
        jsonread::read(jsonread::requireObject(j, {}), out, {});
        // The login reads the first level's stars; an account always has at least that level.
        if (out.campaignProgress.empty())
            jsonread::fail({nullptr, "campaignProgress", 0}, "no campaign level");
        return out;
    } catch (const jsonread::ReadError& e) {
        if (error) *error = std::string("account record: ") + e.what();
        return std::nullopt;
    }
}

void GlobalMeManager::refetchGlobalMe(std::function<void()> then) {
    // Taken before the request goes out, so the time reported at the end covers the whole wait and
    // also the run of `then`.
    const int64_t sentAt = Utils::Now();
    requestWithCallbackOnMe(true, "getUserInformation",
                            [this, sentAt, then = std::move(then)](const WebanswerSmall& answer) {
                                onAnswer(answer, sentAt, then);
                            });
}

void GlobalMeManager::onAnswer(const WebanswerSmall& answer, int64_t sentAt,
                               const std::function<void()>& then) {
    if (!answer.asExpected()) return;
    std::string error;
    // A missing body becomes empty text, which is not JSON. With exceptions switched off, parse
    // marks such input as discarded instead of throwing, and no record is built from it.
    auto parsed = nlohmann::json::parse(answer.text.value_or(""), nullptr, false);
    auto record = parsed.is_discarded() ? std::nullopt : GlobalMe::fromJson(parsed, &error);
    if (!record) {
        MyTaskManager::reportException(std::runtime_error(
            "getUserInformation: " + (parsed.is_discarded() ? std::string("answer is not JSON") : error)));
        return;
    }
    setGlobalMe(std::move(*record));
    if (then) then();
    if (G::S && G::S->reportingSetup)
        G::S->reportingSetup->setCrashKey("oberserver-ping", std::to_string(Utils::Now() - sentAt));
}

void GlobalMeManager::setGlobalMe(GlobalMe record) {
    globalMe = std::move(record);
    onGlobalMeChange.invoke();
}

// False while no record is loaded; at exactly premiumUntil the status has already ended.
bool GlobalMeManager::myPremiumStatus() const {
    return globalMe && Utils::Now() < globalMe->premiumUntil;
}

bool GlobalMeManager::myGoldenPassStatus() const {
    return globalMe && Utils::Now() < globalMe->goldenPassUntil;
}

namespace jsonread {

void read(const json& j, GlobalMeManager::GlobalMe& out, const Path& p) {
    // Drops whatever `out` held before, so an early return below leaves plain defaults, not a mix
    // of old and new values.
    out = {};
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "username", out.username, p);
    field(*o, "profilePic", out.profilePic, p);
    field(*o, "diamonds", out.diamonds, p);
    field(*o, "passwordFlag", out.passwordFlag, p);
    field(*o, "googleFlag", out.googleFlag, p);
    field(*o, "appleFlag", out.appleFlag, p);
    field(*o, "premiumUntil", out.premiumUntil, p);
    field(*o, "goldenPassUntil", out.goldenPassUntil, p);
    field(*o, "registeredAt", out.registeredAt, p);
    field(*o, "bannedUntil", out.bannedUntil, p);
    field(*o, "banReason", out.banReason, p);
    field(*o, "inviteAmount", out.inviteAmount, p);
    field(*o, "storeRatingDone", out.storeRatingDone, p);
    field(*o, "subscribedNewServer", out.subscribedNewServer, p);
    field(*o, "maxConcurrentServers", out.maxConcurrentServers, p);
    field(*o, "campaignProgress", out.campaignProgress, p);
    field(*o, "ownedCivs", out.ownedCivs, p);
    field(*o, "onlyBuyableOnce", out.onlyBuyableOnce, p);
    field(*o, "boughtGemPacks", out.boughtGemPacks, p);
    field(*o, "openInvoices", out.openInvoices, p);
    field(*o, "blockedPlayers", out.blockedPlayers, p);
}

}  // namespace jsonread
