#pragma once

#include <iosfwd>

#include "platform/ShareSheet.h"

namespace platform {

// The desktop share sheet: there is nobody to share with, so the text is written to the log.
class DesktopShareSheet final : public ShareSheet {
public:
    DesktopShareSheet();
    explicit DesktopShareSheet(std::ostream& log);

    void share(std::string_view chooserTitle, std::string_view text) override;

private:
    std::ostream& log_;
};

}  // namespace platform
