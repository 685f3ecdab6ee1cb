#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "account/SystemNotificationManager.h"

// What finishes in the loaded world while the app is in the background, for the local notifications:
// the last queued building of a city with one or two in its queue, the first settler in training, the
// first expedition with chest loot still under way, and the running research when it ends more than
// a second from now. None without a loaded world or in a finished one; my record missing is reported
// and gives an empty list. Main thread.
std::optional<std::vector<SystemNotificationManager::Notice>> dueNoticesOfLoadedWorld(int64_t nowMs);
