#include "engine/VisualEffect.h"

#include <algorithm>

#include "engine/Engine.h"

namespace engine {

void VisualEffect::sendEvent(const std::string& eventName) {
    // Dropping the older half at once keeps the cost per event constant.
    if (sent.size() >= 2 * LOG_LIMIT)
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(LOG_LIMIT));
    sent.push_back({eventName, engine().frameCount()});
}

size_t VisualEffect::countOf(const std::string& eventName) const {
    return static_cast<size_t>(
        std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.eventName == eventName; }));
}

}  // namespace engine
