#pragma once

#include <optional>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Component.h"

namespace engine {

// Plays clips on engine time and records each start in the AudioLog; nothing is heard. A clip plays
// for its length divided by the pitch unless it loops. A source plays only while enabled on an
// active object; disabling it stops it.
class AudioSource final : public Component {
public:
    std::optional<AudioClip> clip;
    float volume = 1.f;  // 0..1
    float pitch = 1.f;   // playback speed; below 0 counts as 0 (read at each query)
    bool loop = false;

    // Starts the clip from the position set with setTime (0 by default); restarts a playing clip.
    void play();
    // Starts the clip after delay seconds of engine time; it counts as playing from the call.
    void playDelayed(float delay);
    // Plays a clip once over whatever plays, at volume x volumeScale; it ends after its length.
    void playOneShot(const AudioClip& oneShot, float volumeScale = 1.f);
    // Stops the clip and every one-shot.
    void stop();

    // The clip or a one-shot is still sounding (or waiting out its delay).
    bool isPlaying() const;
    // Seconds into the clip: the playing position, or where the next play starts.
    float time() const;
    void setTime(float seconds);

    void onDisable() override { stop(); }

private:
    double now() const;
    float effectivePitch() const { return pitch > 0.f ? pitch : 0.f; }
    bool clipSounding() const;
    float playedSeconds() const;  // of the clip since it started, at the current pitch

    bool playing = false;
    double startedAt = 0;             // engine time the clip starts (after a delay)
    float startOffset = 0.f;          // seconds into the clip at startedAt
    float nextOffset = 0.f;           // where the next play starts
    std::vector<double> oneShotEnds;  // engine times
};

}  // namespace engine
