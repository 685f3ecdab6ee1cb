#pragma once

#include <string_view>

namespace platform {

// Opens an address in the browser, or the app's page in the phone's store ("market://...").
class LinkOpener {
public:
    virtual ~LinkOpener() = default;

    // False when the address is not valid (see validUrl) or could not be handed on.
    virtual bool open(std::string_view url) = 0;

    // http://, https:// or market:// (scheme in any case) and at least one more character; at most
    // 2048 bytes of printable ASCII without spaces.
    static bool validUrl(std::string_view url);
};

}  // namespace platform
