/*
 * Keeps what the app asks of the notification service in plain vectors and a counter that tests
 * read back. Scheduling only appends, and cancelling empties just the scheduled list, so channels
 * and permission requests last as long as the object. The permission is one flag set by the test,
 * and requesting it does not change that flag.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/LocalNotifications.h"

namespace platform {

// Test double of the local notifications: records channels, scheduled notifications (until
// cancelled), cancels and permission requests; the test says whether the permission is granted.
// Main thread only.
class FakeLocalNotifications final : public LocalNotifications {
public:
    struct Scheduled {
        Notification notification;
        std::string channelId;
        bool operator==(const Scheduled&) const = default;
    };

    void registerChannel(const Channel& channel) override { channels_.push_back(channel); }
    void sendNotification(const Notification& notification, std::string_view channelId) override {
        // The channel id is stored as given, without checking that such a channel was registered.
        scheduled_.push_back({notification, std::string(channelId)});
    }
    void cancelAllNotifications() override {
        scheduled_.clear();
        // Counts calls, even those that found nothing scheduled.
        ++cancels_;
    }
    // The same answer for whichever permission is named.
    bool hasPermission(std::string_view) const override { return granted_; }
    void requestPermission(std::string_view permission) override { requests_.emplace_back(permission); }

    void setPermissionGranted(bool granted) { granted_ = granted; }

    const std::vector<Channel>& channels() const { return channels_; }
    const std::vector<Scheduled>& scheduled() const { return scheduled_; }
    int cancelCount() const { return cancels_; }
    const std::vector<std::string>& permissionRequests() const { return requests_; }

private:
    std::vector<Channel> channels_;
    std::vector<Scheduled> scheduled_;
    int cancels_ = 0;
    bool granted_ = true;
    std::vector<std::string> requests_;
};

}  // namespace platform
