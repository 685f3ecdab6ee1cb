#include "platform/DesktopShareSheet.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace platform {

namespace {

// JSON quoting keeps a shared text with line breaks on one log line.
std::string quoted(std::string_view text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

DesktopShareSheet::DesktopShareSheet() : DesktopShareSheet(std::cerr) {}

DesktopShareSheet::DesktopShareSheet(std::ostream& log) : log_(log) {}

void DesktopShareSheet::share(std::string_view chooserTitle, std::string_view text) {
    log_ << "share " << quoted(chooserTitle) << ": " << quoted(text) << std::endl;
}

}  // namespace platform
