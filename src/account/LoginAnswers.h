#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "account/GameServerInstanceElement.h"

class WebanswerSmall;

// Readers of the main server's answers that the logins and the account pop-up act on. Each takes an
// answer that is as expected, reports what does not fit (naming the route, never a token) and gives
// nothing then.
class LoginAnswers {
public:
    // A login token that was read: the text and its player id ("sub").
    struct Token {
        std::string text;
        int64_t playerId = 0;
    };
    // "joinServer": {"Item1": {"access_token"}, "Item2": world, "Item3": lowest app version}.
    struct Join {
        nlohmann::json document;  // the whole answer, for the version gate
        std::string accessToken;
        GameServerInstanceElement::GameServerInstance world;
    };
    // "startSingleplayer": {"server": world, "bearer": {"access_token"}}.
    struct Singleplayer {
        GameServerInstanceElement::GameServerInstance world;
        std::string accessToken;
    };

    // The answer as one JSON object.
    static std::optional<nlohmann::json> object(const WebanswerSmall& answer);
    // "result_code" of a sign-in, registration or account answer.
    static std::optional<int64_t> resultCode(const WebanswerSmall& answer);
    // A token text whose claims can be read; none for an absent or unreadable one.
    static std::optional<Token> readToken(const std::string& text);
    // The token under members `outer`."access_token" of the answer (e.g. "credentials", "Item1").
    static std::optional<Token> tokenAt(const WebanswerSmall& answer, const char* outer);
    static std::optional<Join> join(const WebanswerSmall& answer);
    static std::optional<Singleplayer> singleplayer(const WebanswerSmall& answer);

    // Reports an answer that cannot be used: "<route>: <what>".
    static void reportUnusable(const WebanswerSmall& answer, const std::string& what);
};
