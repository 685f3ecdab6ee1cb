#include "account/SystemNotificationManager.h"

// NOTIFICATION-SERVICE: the platform has no local-notification service yet, so there are no channels
// to register and nothing can have been scheduled; both calls become real with that service.
void SystemNotificationManager::init() {}

void SystemNotificationManager::cancelAllNotifications() {}
