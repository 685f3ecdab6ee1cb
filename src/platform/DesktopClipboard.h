#pragma once

#include <string>

#include "platform/Clipboard.h"

namespace platform {

// A clipboard inside the program: a headless desktop has no system clipboard to share. It also serves
// as the test double, since a test reads back what was copied.
class DesktopClipboard final : public Clipboard {
public:
    void setText(std::string text) override { text_ = std::move(text); }
    std::string text() const override { return text_; }

private:
    std::string text_;
};

}  // namespace platform
