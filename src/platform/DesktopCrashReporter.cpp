/*
 * Holds custom keys and a user id as running state and copies them into each later non-fatal
 * report, which goes to the log file first and then to the error stream. The mutex covers building
 * the line and both writes, so a report sees one consistent set of keys and reports from several
 * threads do not mix.
 */
#include "platform/DesktopCrashReporter.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/PrivateFiles.h"

namespace platform {

DesktopCrashReporter::DesktopCrashReporter(std::filesystem::path logFolder)
    : DesktopCrashReporter(std::move(logFolder), std::cerr) {}

// The stream is kept by reference, so it must outlive the reporter.
DesktopCrashReporter::DesktopCrashReporter(std::filesystem::path logFolder, std::ostream& errors)
    : logFile_(std::move(logFolder) / "crash-reports.log"), errors_(errors) {}

// The callback runs on the calling thread before this returns; an empty one is skipped.
void DesktopCrashReporter::checkReady(std::function<void(bool available)> done) {
    if (done) done(true);
}

void DesktopCrashReporter::recordNonFatal(const Report& report) {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json line = {{"time", PrivateFiles::utcTimestamp()},
                                   {"type", report.type},
                                   {"message", report.message},
                                   {"where", report.where},
                                   {"userId", userId_}};
    auto& keys = line["keys"] = nlohmann::ordered_json::object();
    for (const auto& entry : keys_) {
        // The key's own type decides the JSON form: a bool becomes true, not "true".
        std::visit([&](const auto& v) { keys[entry.first] = v; }, entry.second);
    }
    // JSON keeps a report on one line whatever its message holds; bytes that are not UTF-8 are
    // replaced rather than making the report fail.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string error;
    if (!PrivateFiles::appendLine(logFile_, text, error)) errors_ << "crash report log: " << error << '\n';
    errors_ << "non-fatal: " << text << std::endl;
}

void DesktopCrashReporter::setCustomKey(std::string_view key, KeyValue value) {
    std::lock_guard lock(mutex_);
    keys_.insert_or_assign(std::string(key), std::move(value));
}

void DesktopCrashReporter::setUserId(std::string_view userId) {
    std::lock_guard lock(mutex_);
    userId_ = userId;
}

}  // namespace platform
