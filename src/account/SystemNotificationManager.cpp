/*
 * Turns what the loaded world has to announce into notifications scheduled on the phone. A pause
 * runs createAllNotificationsForThisWorld, which takes the notices from the installed
 * noticesOfLoadedWorld, adds one for the first night and passes them to createNotification, where
 * the channel's switch and the delay are applied. The pause and resume paths both cancel before
 * anything else, so repeated pauses never pile up duplicates.
 */
#include "account/SystemNotificationManager.h"

#include <stdexcept>

#include "account/AccountUi.h"
#include "account/GameServerInstanceElement.h"
#include "account/G.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/SettingsManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "platform/Platform.h"

namespace {

constexpr int64_t DAY_MS = 86'400'000;

struct ChannelInfo {
    const char* id;
    const char* description;
};
constexpr ChannelInfo channels[] = {
    {SystemNotificationManager::GENERAL_CHANNEL, "General notifications"},
    {SystemNotificationManager::BUILDING_UPGRADE_CHANNEL, "Building upgrade notifications"},
    {SystemNotificationManager::TUPPES_CHANNEL, "Expedition notifications"},
    {SystemNotificationManager::RESEARCH_CHANNEL, "Research notifications"},
};

// Null before the registry or its network manager exists, so callers check the result before using
// it.
const GameServerInstanceElement::GameServerInstance* joinedWorld() {
    if (!G::S || !G::S->networkManager) return nullptr;
    return G::S->networkManager->getCurrentGameServerInstance();
}

}  // namespace

void SystemNotificationManager::init() {
    auto& service = *platform::Platform::current().notifications;
    for (const auto& c : channels) service.registerChannel({c.id, c.id, 3, c.description});
}

void SystemNotificationManager::cancelAllNotifications() {
    platform::Platform::current().notifications->cancelAllNotifications();
}

void SystemNotificationManager::ensureNotificationsAllowed() {
    auto& service = *platform::Platform::current().notifications;
    if (!service.hasPermission(NOTIFICATION_PERMISSION)) service.requestPermission(NOTIFICATION_PERMISSION);
}

void SystemNotificationManager::createAllNotificationsForThisWorld() {
    // Cancelling comes before the early returns below, so a pause without a running world still
    // removes what an earlier one scheduled.
    cancelAllNotifications();
    // What the loaded world announces comes from the world layer; without it, or without a loaded
    // world that is still running, nothing is scheduled.
    if (!noticesOfLoadedWorld) return;
    const int64_t now = Utils::Now();
    const auto notices = noticesOfLoadedWorld(now);
    // No value ends the whole method, while an empty list goes on to the first-night notification
    // below.
    if (!notices) return;
    for (const Notice& n : *notices) createNotification(n.fireTimeUnixMs, n.text, n.channel);

    const auto* world = joinedWorld();
    if (!world) return;
    const auto times = world->roundTimes_utc0();
    if (!times || times->empty()) return;
    const auto [hour, minute] = times->front();
    // Rounds down to UTC midnight; the second modulo keeps the remainder from going negative. With
    // now = 90,000,000 the remainder is 3,600,000, which gives 86,400,000.
    const int64_t todayUtc = now - ((now % DAY_MS) + DAY_MS) % DAY_MS;
    // Five minutes after the first round time, on the next UTC day: a round at 20:30 gives
    // tomorrow 20:35, and createNotification then adds its 30 seconds.
    const int64_t fireAt = todayUtc + (int64_t{hour} * 60 + minute) * 60'000 + 5 * 60'000 + DAY_MS;
    createNotification(fireAt, AccountUi::text("one-time-notification_first-night"), GENERAL_CHANNEL);
    SettingsManager::writeWorldDiskSetting("one-time-notification_first-night", true);
}

void SystemNotificationManager::createNotification(int64_t fireTimeUnixMs, const std::string& text,
                                                   const std::string& channel) {
    // The key is built from the channel id, so renaming a channel constant also changes which
    // stored setting is read.
    if (!SettingsManager::readGlobalDiskSettingAs<bool>("notification_" + channel)) return;
    const int64_t fireAt = fireTimeUnixMs + FIRE_DELAY_MS;
    Utils::print("notification", fireAt, text, channel);
    const auto* world = joinedWorld();
    platform::LocalNotifications::Notification n;
    // The title is the joined world's name, or empty when no world is joined.
    n.title = world ? world->name : "";
    n.text = text;
    n.smallIcon = "app_icon_small";
    n.largeIcon = "app_icon_large";
    n.fireTimeUnixMs = fireAt;
    platform::Platform::current().notifications->sendNotification(n, channel);
}

void SystemNotificationManager::onApplicationPause(bool paused) {
    if (paused) {
        createAllNotificationsForThisWorld();
    } else {
        cancelAllNotifications();
    }
}

SystemNotificationManager* SystemNotificationManager::build(engine::GameObject& parent) {
    engine::GameObject* obj = parent.engine().createObject("SystemNotificationManager", &parent);
    return obj->addComponent<SystemNotificationManager>();
}
