/*
 * Checks an address by length, then by character, then by scheme, without parsing the rest.
 */
#include "platform/LinkOpener.h"

#include <cctype>

namespace platform {

namespace {

// The prefix must be lower case, since only the text is folded.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool LinkOpener::validUrl(std::string_view url) {
    if (url.size() > 2048) return false;
    for (char c : url) {
        if (c <= ' ' || c > '~') return false;  // controls, space, DEL and every byte above ASCII
    }
    for (std::string_view scheme : {"http://", "https://", "market://"}) {
        if (startsWithNoCase(url, scheme)) return url.size() > scheme.size();
    }
    return false;
}

}  // namespace platform
