/*
 * Turns the text of main server answers into typed values, or into nothing plus a report when a
 * part does not fit. object() does the parsing and the other answer readers start from it, then
 * pick out their own members. No state is kept between calls, so a caller may run resultCode() and
 * then tokenAt() on the same answer, and each parses it anew.
 */
#include "account/LoginAnswers.h"

#include <stdexcept>

#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/WebanswerSmall.h"

namespace {

using json = nlohmann::json;

// The text of members[outer]["access_token"], when both are there and it is a text.
std::optional<std::string> accessTokenText(const json& doc, const char* outer) {
    auto o = doc.find(outer);
    // The type checks stand before the reads because get<std::string>() throws on a value of
    // another type; {"Item1": null} gives nothing here instead of an exception.
    if (o == doc.end() || !o->is_object()) return std::nullopt;
    auto t = o->find("access_token");
    if (t == o->end() || !t->is_string()) return std::nullopt;
    return t->get<std::string>();
}

}  // namespace

void LoginAnswers::reportUnusable(const WebanswerSmall& answer, const std::string& what) {
    MyTaskManager::reportException(std::runtime_error(answer.route + ": " + what));
}

std::optional<json> LoginAnswers::object(const WebanswerSmall& answer) {
    // With exceptions off, broken JSON becomes a discarded value, which is not an object either. A
    // missing text, a broken one and a JSON array thus all leave through the one check below.
    auto doc = json::parse(answer.text.value_or(""), nullptr, false);
    if (!doc.is_object()) {
        reportUnusable(answer, "the answer is not a JSON object");
        return std::nullopt;
    }
    return doc;
}

std::optional<int64_t> LoginAnswers::resultCode(const WebanswerSmall& answer) {
    auto doc = object(answer);
    if (!doc) return std::nullopt;
    auto code = doc->find("result_code");
    // A code sent as "1" or 1.0 is refused, not converted.
    if (code == doc->end() || !code->is_number_integer()) {
        reportUnusable(answer, "no integer result_code");
        return std::nullopt;
    }
    return code->get<int64_t>();
}

std::optional<LoginAnswers::Token> LoginAnswers::readToken(const std::string& text) {
    // Stays silent on failure, since a token from the disk has no route to name; tokenAt() adds
    // the report for answers.
    auto claims = Utils::decodeJWT(text);
    if (!claims) return std::nullopt;
    return Token{text, (*claims)["sub"].get<int64_t>()};
}

std::optional<LoginAnswers::Token> LoginAnswers::tokenAt(const WebanswerSmall& answer, const char* outer) {
    auto doc = object(answer);
    if (!doc) return std::nullopt;
    auto text = accessTokenText(*doc, outer);
    auto token = text ? readToken(*text) : std::nullopt;
    if (!token) reportUnusable(answer, std::string("no readable token under ") + outer + ".access_token");
    return token;
}

std::optional<LoginAnswers::Join> LoginAnswers::join(const WebanswerSmall& answer) {
    auto doc = object(answer);
    if (!doc) return std::nullopt;
    auto token = accessTokenText(*doc, "Item1");
    auto world = doc->find("Item2");
    // Preset for a missing token. fromJson runs only when the token is there and gets this string
    // for its own reason.
    std::string error = "no world token under Item1.access_token";
    std::optional<GameServerInstanceElement::GameServerInstance> record;
    if (token && world != doc->end())
        record = GameServerInstanceElement::GameServerInstance::fromJson(*world, &error);
    if (!token || !record) {
        reportUnusable(answer, world == doc->end() ? "no world under Item2" : error);
        return std::nullopt;
    }
    // The token is a copy, but `world` points into the document and must not be used once that has
    // been moved.
    return Join{std::move(*doc), std::move(*token), std::move(*record)};
}

std::optional<LoginAnswers::Singleplayer> LoginAnswers::singleplayer(const WebanswerSmall& answer) {
    auto doc = object(answer);
    if (!doc) return std::nullopt;
    // Same steps as join() under other member names; the document is not handed on, as the
    // campaign start has no version gate.
    auto token = accessTokenText(*doc, "bearer");
    auto world = doc->find("server");
    std::string error = "no world token under bearer.access_token";
    std::optional<GameServerInstanceElement::GameServerInstance> record;
    if (token && world != doc->end())
        record = GameServerInstanceElement::GameServerInstance::fromJson(*world, &error);
    if (!token || !record) {
        reportUnusable(answer, world == doc->end() ? "no world under server" : error);
        return std::nullopt;
    }
    return Singleplayer{std::move(*record), std::move(*token)};
}
