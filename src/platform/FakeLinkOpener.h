#pragma once

#include <string>
#include <vector>

#include "platform/LinkOpener.h"

namespace platform {

// Test double of the link opener: records the addresses it accepted and those it rejected, with the
// same check as the desktop opener.
class FakeLinkOpener final : public LinkOpener {
public:
    bool open(std::string_view url) override {
        bool ok = validUrl(url);
        (ok ? opened_ : rejected_).emplace_back(url);
        return ok;
    }

    const std::vector<std::string>& opened() const { return opened_; }
    const std::vector<std::string>& rejected() const { return rejected_; }

private:
    std::vector<std::string> opened_;
    std::vector<std::string> rejected_;
};

}  // namespace platform
