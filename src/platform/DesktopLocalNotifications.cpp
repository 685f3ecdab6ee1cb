/*
 * Keeps scheduled notifications in memory and mirrors each registration, schedule and cancel in a
 * log file. The state change and its line happen under one lock, so memory and file follow the
 * same order. No timer runs here: an entry whose fire time has passed stays listed until
 * everything is cancelled.
 */
#include "platform/DesktopLocalNotifications.h"

#include <nlohmann/json.hpp>

#include "platform/PrivateFiles.h"

namespace platform {

namespace {

std::string dump(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

DesktopLocalNotifications::DesktopLocalNotifications(std::filesystem::path logFolder)
    : logFile_(std::move(logFolder) / "notifications.log") {}

// Takes no lock itself, so call it with mutex_ held. A failed append is dropped and the state
// change stands.
void DesktopLocalNotifications::log(const std::string& line) {
    std::string error;
    PrivateFiles::appendLine(logFile_, line, error);
}

void DesktopLocalNotifications::registerChannel(const Channel& channel) {
    std::lock_guard lock(mutex_);
    // Registering an id again replaces the channel but still adds a line.
    channels_[channel.id] = channel;
    log(dump({{"time", PrivateFiles::utcTimestamp()},
              {"channel", channel.id},
              {"name", channel.name},
              {"importance", channel.importance},
              {"description", channel.description}}));
}

void DesktopLocalNotifications::sendNotification(const Notification& n, std::string_view channelId) {
    std::lock_guard lock(mutex_);
    scheduled_.push_back({n, std::string(channelId)});
    log(dump({{"time", PrivateFiles::utcTimestamp()},
              {"schedule", channelId},
              {"fireAtUnixMs", n.fireTimeUnixMs},
              {"title", n.title},
              {"text", n.text}}));
}

void DesktopLocalNotifications::cancelAllNotifications() {
    std::lock_guard lock(mutex_);
    scheduled_.clear();
    log(dump({{"time", PrivateFiles::utcTimestamp()}, {"cancelAll", true}}));
}

std::vector<DesktopLocalNotifications::Scheduled> DesktopLocalNotifications::scheduled() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, which the caller can walk without the lock.
    return scheduled_;
}

}  // namespace platform
