#include "platform/CrashReporter.h"

namespace platform {

std::string CrashReporter::scrub(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t end = maxBytes;
    // A UTF-8 sequence has at most three continuation bytes (10xxxxxx) after its lead byte: step back
    // over them so the cut falls before the lead byte. Longer runs are not UTF-8 and are cut as bytes.
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    std::size_t back = 0;
    while (back < 3 && end - back > 0 && continuation(end - back)) ++back;
    if (end - back == 0 || !continuation(end - back)) end -= back;
    return std::string(text.substr(0, end));
}

}  // namespace platform
