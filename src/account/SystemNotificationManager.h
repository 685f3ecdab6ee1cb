#pragma once

// Local notifications of the world being played. For now the two set-up calls the app start makes;
// scheduling comes with the in-game scene.
class SystemNotificationManager {
public:
    // Registers the notification channels.
    static void init();
    // Cancels every scheduled local notification of the app.
    static void cancelAllNotifications();
};
