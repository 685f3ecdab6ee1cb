#pragma once

#include <string_view>

namespace platform {

// The phone's share sheet: lets the player pick an app to send a text with.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;

    // `chooserTitle` heads the list of apps; `text` is what is shared.
    virtual void share(std::string_view chooserTitle, std::string_view text) = 0;
};

}  // namespace platform
