/*
 * Wraps the message in a std::runtime_error that is handed over, not thrown.
 */
#include "world/model/WorldModelReport.h"

#include <stdexcept>

#include "core/net/MyTaskManager.h"

void reportWorldModelAnomaly(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}
