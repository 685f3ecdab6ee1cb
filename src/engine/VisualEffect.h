#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {

// A visual-effect system as data: it keeps the events sent to it, bounded to the newest LOG_LIMIT to
// 2 x LOG_LIMIT, so that tests and front ends can tell what it was asked to show; nothing is drawn
// here.
class VisualEffect final : public Component {
public:
    struct Sent {
        std::string eventName;
        int64_t frame;  // the engine frame of the call
    };

    static constexpr size_t LOG_LIMIT = 64;

    void sendEvent(const std::string& eventName);
    const std::vector<Sent>& events() const { return sent; }
    // How many times that event was sent, among the events kept.
    size_t countOf(const std::string& eventName) const;

private:
    std::vector<Sent> sent;
};

}  // namespace engine
