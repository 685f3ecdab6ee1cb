/*
 * Appends a copy of the event's name and parameters to the list.
 */
#include "platform/FakeAnalytics.h"

namespace platform {

void FakeAnalytics::logEvent(std::string_view name, const std::vector<Parameter>& parameters) {
    events_.push_back(Event{std::string(name), parameters});
}

}  // namespace platform
