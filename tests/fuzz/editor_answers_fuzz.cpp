// The answers on the editor's way into the game, on arbitrary bytes: the editor login's sign-in answer
// ("open/login", its token under "credentials", raw or as the token text of a well-formed answer), its
// remote settings ("getSettings", read as the login reads them), and the editor tool's "setUnit" and
// "runde" answers of any status. Each reads, refuses with a report or is reported; none throws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzHome.h"
#include "account/LoginAnswers.h"
#include "core/net/WebanswerSmall.h"
#include "core/storage/SettingsManager.h"
#include "map/views/AdminController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzHome::get();
    if (size < 2) return 0;
    // The first two bytes: how the rest is used and the status of the editor tool's answers.
    const uint8_t mode = data[0];
    const int32_t status = data[1] == 0xFF ? -1 : 100 + data[1] * 2;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

    // The sign-in: the whole answer, or a well-formed answer carrying the bytes as its token.
    std::string login = text;
    if (mode % 2 == 1)
        login = nlohmann::json{{"result_code", 1}, {"credentials", {{"access_token", text}}}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
    const WebanswerSmall signIn("open/login", login, 200);
    LoginAnswers::resultCode(signIn);
    if (const auto token = LoginAnswers::tokenAt(signIn, "credentials")) {
        const auto again = LoginAnswers::readToken(token->text);
        if (!again || again->playerId != token->playerId) std::abort();
    }

    // The remote settings: a text that is not one JSON object is refused with a reason and reported.
    const WebanswerSmall settings("getSettings", text, 200);
    try {
        SettingsManager::initGlobalRemoteSettings(settings.text);
        SettingsManager::readGlobalRemoteSetting("maxEverLoadedRoundIndex");
    } catch (const std::exception& e) {
        LoginAnswers::reportUnusable(settings, std::string("the remote settings do not read: ") + e.what());
    }

    // The editor tool: only a 200 counts, anything else is reported, whatever the body.
    for (const char* route : {AdminController::SET_UNIT_ROUTE, AdminController::NEXT_ROUND_ROUTE}) {
        const WebanswerSmall answer(route, text, status);
        if (AdminController::checkAnswer(answer) != (status == 200)) std::abort();
    }
    return 0;
}
