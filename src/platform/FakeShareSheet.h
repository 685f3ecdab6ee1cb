#pragma once

#include <string>
#include <vector>

#include "platform/ShareSheet.h"

namespace platform {

// Test double of the share sheet: records what was shared.
class FakeShareSheet final : public ShareSheet {
public:
    struct Shared {
        std::string chooserTitle;
        std::string text;
        bool operator==(const Shared&) const = default;
    };

    void share(std::string_view chooserTitle, std::string_view text) override {
        shared_.push_back(Shared{std::string(chooserTitle), std::string(text)});
    }

    const std::vector<Shared>& shared() const { return shared_; }

private:
    std::vector<Shared> shared_;
};

}  // namespace platform
