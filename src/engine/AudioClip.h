#pragma once

#include <string>

namespace engine {

// A sound asset as data: its name and length.
struct AudioClip {
    std::string name;
    float length = 0.f;  // seconds

    bool operator==(const AudioClip&) const = default;
};

}  // namespace engine
