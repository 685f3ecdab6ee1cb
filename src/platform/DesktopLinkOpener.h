#pragma once

#include <iosfwd>
#include <string>

#include "platform/LinkOpener.h"

namespace platform {

// The desktop link opener: writes each address to its log and, only when allowed, hands it to the
// desktop's opener program as its single argument (started directly, no shell in between).
class DesktopLinkOpener final : public LinkOpener {
public:
    struct Options {
        bool launch = false;               // run `program` with the address
        std::string program = "xdg-open";  // looked up in PATH
    };

    explicit DesktopLinkOpener(Options options);
    DesktopLinkOpener(Options options, std::ostream& log);

    bool open(std::string_view url) override;

private:
    const Options options_;
    std::ostream& log_;
};

}  // namespace platform
