#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/GameServerInstanceElement.h"
#include "core/net/JsonRecordReader.h"
#include "core/net/ResponsibleBehaviour.h"
#include "engine/Event.h"

// The signed-in account, app-wide (held by the registry G): the account record of the main server,
// the player's id from the login token, and the announcement that the record changed.
class GlobalMeManager final : public ResponsibleBehaviour {
public:
    // The answer of "getUserInformation" (and the "globalMe" of a purchase answer). Times in Unix ms.
    struct GlobalMe {
        std::string username;
        int32_t profilePic = 0;  // index into the profile pictures
        int32_t diamonds = 0;
        bool passwordFlag = false;
        bool googleFlag = false;
        bool appleFlag = false;
        int64_t premiumUntil = 0;
        int64_t goldenPassUntil = 0;
        int64_t registeredAt = 0;
        int64_t bannedUntil = 0;  // in the past when not banned
        std::string banReason;
        int32_t inviteAmount = 0;
        bool storeRatingDone = false;
        GameServerInstanceElement::GameServerInstance::Region subscribedNewServer =
            GameServerInstanceElement::GameServerInstance::Region::NONE;
        int32_t maxConcurrentServers = 0;
        std::vector<int32_t> campaignProgress;  // stars (0..3) per level, in level order
        std::vector<int32_t> ownedCivs;
        std::vector<std::string> onlyBuyableOnce;
        std::vector<std::string> boughtGemPacks;
        std::vector<std::string> openInvoices;  // product ids still to be paid
        std::vector<int64_t> blockedPlayers;

        // The record from the answer text; nothing, with the reason in *error, when it is not a JSON
        // object of these fields or has no campaign level at all.
        static std::optional<GlobalMe> fromJson(const nlohmann::json& j, std::string* error = nullptr);
    };

    // Fetches the account record: on an expected answer it replaces the record, raises
    // onGlobalMeChange, runs `then` (when given) and sets the crash key "oberserver-ping" to the round
    // trip in ms. Any other answer, or a record that does not read, changes nothing and skips `then`.
    void refetchGlobalMe(std::function<void()> then = nullptr);
    // Replaces the record, then raises onGlobalMeChange.
    void setGlobalMe(GlobalMe record);
    const std::optional<GlobalMe>& getGlobalMe() const { return globalMe; }

    bool myPremiumStatus() const;     // Utils::Now() < premiumUntil
    bool myGoldenPassStatus() const;  // Utils::Now() < goldenPassUntil

    void setPlayerId(int64_t id) { myPlayerId = id; }
    int64_t getMyPlayerId() const { return myPlayerId; }

    // Raised on the main thread after every replacement of the record. Subscribe and release on the
    // main thread (components do it when enabled and disabled).
    static inline engine::Event<> onGlobalMeChange;

    std::optional<GlobalMe> globalMe;  // none before the first fetch
    int64_t myPlayerId = 0;            // from the login token's "sub"

private:
    void onAnswer(const WebanswerSmall& answer, int64_t sentAt, const std::function<void()>& then);
};

namespace jsonread {
void read(const json& j, GlobalMeManager::GlobalMe& out, const Path& p);
}  // namespace jsonread
