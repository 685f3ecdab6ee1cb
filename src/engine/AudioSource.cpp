/*
 * Derives what is sounding from engine time instead of advancing a position each frame. Starting a
 * clip stores its start time and offset, and the queries compute the position from these and the
 * current pitch. One-shots are kept only as end times. Each start is logged at once, even a
 * delayed one.
 */
#include "engine/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/AudioLog.h"
#include "engine/Engine.h"

namespace engine {

namespace {
// Engine time is read as a float; a sound counts as over within this much of its end.
constexpr double END_SLACK = 1e-4;
}  // namespace

double AudioSource::now() const {
    return static_cast<double>(engine().time());
}

void AudioSource::play() {
    playDelayed(0.f);
}

void AudioSource::playDelayed(float delay) {
    if (!clip || !isActiveAndEnabled()) return;
    delay = std::max(0.f, delay);
    playing = true;
    startedAt = now() + delay;
    startOffset = std::clamp(nextOffset, 0.f, std::max(0.f, clip->length));
    // The position from setTime serves one start; the next begins at 0 unless it is set again.
    nextOffset = 0.f;
    AudioLog::record(
        {clip->name, std::clamp(volume, 0.f, 1.f),
         engine().nowMs() + static_cast<int64_t>(std::llround(static_cast<double>(delay) * 1000.0)), false,
         startOffset, gameObject().name()});
}

void AudioSource::playOneShot(const AudioClip& oneShot, float volumeScale) {
    if (!isActiveAndEnabled()) return;
    const double t = now();
    // Ended one-shots are dropped here, so the list does not grow with every sound played.
    std::erase_if(oneShotEnds, [t](double end) { return end <= t + END_SLACK; });
    const float p = effectivePitch();
    // The end is fixed with the pitch of this moment: 3 seconds at pitch 2 end after 1.5. At pitch
    // 0 it never ends.
    oneShotEnds.push_back(p > 0.f ? t + oneShot.length / p : INFINITY);
    AudioLog::record({oneShot.name, std::clamp(volume * volumeScale, 0.f, 1.f), engine().nowMs(), true, 0.f,
                      gameObject().name()});
}

void AudioSource::stop() {
    playing = false;
    nextOffset = 0.f;
    oneShotEnds.clear();
}

float AudioSource::playedSeconds() const {
    // While a delay runs the difference is negative and counts as 0.
    return static_cast<float>(std::max(0.0, now() - startedAt)) * effectivePitch();
}

bool AudioSource::clipSounding() const {
    // playing stays true after a clip runs out; its end shows only in the comparison below.
    if (!playing || !clip) return false;
    if (loop) return true;
    return static_cast<double>(startOffset + playedSeconds()) < static_cast<double>(clip->length) - END_SLACK;
}

bool AudioSource::isPlaying() const {
    if (clipSounding()) return true;
    const double t = now();
    return std::any_of(oneShotEnds.begin(), oneShotEnds.end(),
                       [t](double end) { return end > t + END_SLACK; });
}

float AudioSource::time() const {
    if (!clipSounding()) return nextOffset;
    const float at = startOffset + playedSeconds();
    return loop && clip->length > 0.f ? std::fmod(at, clip->length) : at;
}

void AudioSource::setTime(float seconds) {
    seconds = std::max(0.f, seconds);
    if (clipSounding()) {
        startOffset = clip ? std::min(seconds, clip->length) : seconds;
        // A start still waiting out its delay keeps its time; otherwise the position counts from
        // now.
        startedAt = std::max(now(), startedAt);
    } else {
        nextOffset = seconds;
    }
}

}  // namespace engine
