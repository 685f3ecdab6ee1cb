/*
 * Turns each event into one line of JSON and appends it to a log file, stamped with the user id
 * that was last set under the same mutex.
 */
#include "platform/DesktopAnalytics.h"

#include <nlohmann/json.hpp>

#include "platform/PrivateFiles.h"

namespace platform {

DesktopAnalytics::DesktopAnalytics(std::filesystem::path logFolder)
    : logFile_(std::move(logFolder) / "analytics.log") {}

void DesktopAnalytics::logEvent(std::string_view name, const std::vector<Parameter>& parameters) {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json line = {
        {"time", PrivateFiles::utcTimestamp()}, {"event", name}, {"userId", userId_}};
    auto& params = line["parameters"] = nlohmann::ordered_json::object();
    for (const auto& p : parameters) {
        // The value keeps its JSON type: the integer 5 is written as 5, the string as "5". A
        // repeated name keeps its last value.
        std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
    }
    std::string error;
    PrivateFiles::appendLine(
        logFile_, line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), error);
}

void DesktopAnalytics::setUserId(std::string_view userId) {
    std::lock_guard lock(mutex_);
    userId_ = userId;
}

}  // namespace platform
