/*
 * Judges an answer's status and reads its body: assert_ returns the answer itself, so that parse,
 * which does not look at the status, can be chained behind it.
 */
#include "core/net/WebanswerSmall.h"

#include <algorithm>
#include <string_view>

bool isExpectedResponseCode(int32_t code, const std::optional<std::vector<int32_t>>& accepted) {
    if (code == 200) return true;
    // Without a list, or with an empty one, 200 alone passes; -1 passes only when listed.
    return accepted && std::find(accepted->begin(), accepted->end(), code) != accepted->end();
}

WebanswerSmall::WebanswerSmall(std::string route, std::optional<std::string> text, int32_t responseCode)
    : text(std::move(text)), responseCode(responseCode), route(std::move(route)) {}

void WebanswerSmall::setAcceptableResponseCodes(std::optional<std::vector<int32_t>> codes) {
    expectedResponseCodes = std::move(codes);
}

bool WebanswerSmall::asExpected() const {
    return isExpectedResponseCode(responseCode, expectedResponseCodes);
}

const WebanswerSmall& WebanswerSmall::assert_() const {
    if (asExpected()) return *this;
    // An absent text still leaves the separating space at the end, as in "open/getConfig -1 ".
    throw ExceptionNot200(route + " " + std::to_string(responseCode) + " " + text.value_or(""));
}

nlohmann::json WebanswerSmall::parse() const {
    // An absent text goes through the reader too, so the caller meets the reader's own error.
    const std::string_view t = text ? std::string_view(*text) : std::string_view();
    if (t == "null") return nullptr;
    return nlohmann::json::parse(t);
}
