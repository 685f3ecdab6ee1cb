#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class GameObject;
}

// Local notifications of the world being played: when the app goes to the background during play,
// what finishes meanwhile (a city's build queue, a settler, an expedition, the running research, the
// world's first night) is scheduled on the phone; when the app comes back, everything is cancelled,
// so only the notifications of the latest pause are ever pending. A component of the in-game scene;
// the set-up and cancel calls are static and also used by the app start and the world selection.
class SystemNotificationManager final : public engine::Component {
public:
    static constexpr const char* GENERAL_CHANNEL = "General";
    static constexpr const char* BUILDING_UPGRADE_CHANNEL = "Building Upgraded";
    static constexpr const char* TUPPES_CHANNEL = "Expedition Finished";
    static constexpr const char* RESEARCH_CHANNEL = "Research Finished";
    static constexpr int64_t NOTIFY_OFFSET_MILLIS = 3000;  // not read
    static constexpr std::array<const char*, 4> channelList = {GENERAL_CHANNEL, BUILDING_UPGRADE_CHANNEL,
                                                               TUPPES_CHANNEL, RESEARCH_CHANNEL};
    static constexpr const char* NOTIFICATION_PERMISSION = "android.permission.POST_NOTIFICATIONS";
    // Added to every fire time, so that a notification never shows before its event is done.
    static constexpr int64_t FIRE_DELAY_MS = 30'000;

    // One notification to schedule: when its event is done, its text and its channel.
    struct Notice {
        int64_t fireTimeUnixMs = 0;
        std::string text;
        std::string channel;
    };
    // What the loaded world has to announce at nowMs, in the order to schedule it (my cities' build
    // queues and settlers, an expedition, the running research); none without a loaded world or in a
    // finished one. The world layer installs it at start-up.
    static inline std::function<std::optional<std::vector<Notice>>(int64_t nowMs)> noticesOfLoadedWorld;

    // Registers the four channels with the phone.
    static void init();
    // Cancels every scheduled local notification of the app.
    static void cancelAllNotifications();
    // Asks for the permission to post notifications when it has not been granted.
    static void ensureNotificationsAllowed();

    // Schedules the notifications of the loaded world (after cancelling all); nothing in a finished
    // world or without a loaded one.
    void createAllNotificationsForThisWorld();
    // Schedules one notification FIRE_DELAY_MS after fireTimeUnixMs, unless its channel is switched off
    // (global setting "notification_" + channel).
    void createNotification(int64_t fireTimeUnixMs, const std::string& text, const std::string& channel);

    void onApplicationPause(bool paused) override;

    // The component on its object "SystemNotificationManager" under parent.
    static SystemNotificationManager* build(engine::GameObject& parent);
};
