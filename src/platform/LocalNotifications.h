#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The phone's local notifications: channels the player can switch off in the system settings,
// notifications scheduled for a moment (they live in the phone, outside the app), cancelling them
// all, and the runtime permission to post them. Main thread; nothing here throws into the caller.
class LocalNotifications {
public:
    struct Channel {
        std::string id;
        std::string name;
        int importance = 3;  // 3: default
        std::string description;
        bool operator==(const Channel&) const = default;
    };
    struct Notification {
        std::string title;
        std::string text;
        std::string smallIcon;
        std::string largeIcon;
        // The moment it is shown, Unix ms. The phone shows it at that moment whatever its time zone
        // does meanwhile.
        int64_t fireTimeUnixMs = 0;
        bool operator==(const Notification&) const = default;
    };

    virtual ~LocalNotifications() = default;

    virtual void registerChannel(const Channel& channel) = 0;
    virtual void sendNotification(const Notification& notification, std::string_view channelId) = 0;
    virtual void cancelAllNotifications() = 0;
    virtual bool hasPermission(std::string_view permission) const = 0;
    // Asks the player; the answer comes back later through hasPermission.
    virtual void requestPermission(std::string_view permission) = 0;
};

}  // namespace platform
