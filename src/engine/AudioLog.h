#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// What the audio sources played, in order: the engine-wide record tests read in place of hearing.
// Main thread only. It outlives engines, so a test clears it when it starts.
class AudioLog {
public:
    struct Entry {
        std::string clip;
        float volume;    // as heard: source volume x one-shot scale, 0..1
        int64_t timeMs;  // engine Unix milliseconds when the sound starts (delays included)
        bool oneShot;
        float offset;        // seconds into the clip it starts at
        std::string source;  // name of the source's object
    };

    static const std::vector<Entry>& entries();
    static void record(Entry e);
    static void clear();
};

}  // namespace engine
