/*
 * Copies the text byte by byte and puts each opening angle bracket and each section sign into a
 * no-parse span of its own.
 */
#include "core/ui/RichTextEscape.h"

namespace {
constexpr std::string_view SECTION_SIGN = "\xC2\xA7";  // "§" in UTF-8
}  // namespace

std::string RichTextEscape::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            out += "<noparse><</noparse>";
        } else if (text.substr(i, SECTION_SIGN.size()) == SECTION_SIGN) {
            out += "<noparse>";
            out += SECTION_SIGN;
            out += "</noparse>";
            // The sign is two bytes long: this adds 1, and the loop's own step passes the second
            // byte.
            i += SECTION_SIGN.size() - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}
