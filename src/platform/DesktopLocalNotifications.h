#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/LocalNotifications.h"

namespace platform {

// The desktop's local notifications: nothing pops up; every channel, scheduled notification and
// cancel becomes one JSON line of "notifications.log" in the log folder, and the scheduled ones are
// kept in memory until cancelled. The desktop needs no permission.
class DesktopLocalNotifications final : public LocalNotifications {
public:
    struct Scheduled {
        Notification notification;
        std::string channelId;
    };

    explicit DesktopLocalNotifications(std::filesystem::path logFolder);

    void registerChannel(const Channel& channel) override;
    void sendNotification(const Notification& notification, std::string_view channelId) override;
    void cancelAllNotifications() override;
    bool hasPermission(std::string_view) const override { return true; }
    void requestPermission(std::string_view) override {}

    std::vector<Scheduled> scheduled() const;
    const std::filesystem::path& logFile() const { return logFile_; }

private:
    void log(const std::string& line);

    const std::filesystem::path logFile_;
    mutable std::mutex mutex_;
    std::map<std::string, Channel> channels_;
    std::vector<Scheduled> scheduled_;
};

}  // namespace platform
