/*
 * Keeps keys sorted with unique times, so evaluation can find the span around a time by binary
 * search and blend its two ends.
 */
#include "engine/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    for (const Keyframe& k : keys) addKey(k);
}

void AnimationCurve::addKey(Keyframe key) {
    auto at = std::lower_bound(keyList.begin(), keyList.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (at != keyList.end() && at->time == key.time) {
        *at = key;
    } else {
        keyList.insert(at, key);
    }
}

float AnimationCurve::evaluate(float time) const {
    if (keyList.empty()) return 0.0f;
    // NaN fails both range checks below and would make the search return the end iterator.
    if (std::isnan(time)) return keyList.front().value;
    if (time <= keyList.front().time) return keyList.front().value;
    if (time >= keyList.back().time) return keyList.back().value;
    // The time is now strictly between the first and last key, so both neighbours exist.
    auto right = std::upper_bound(keyList.begin(), keyList.end(), time,
                                  [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& k1 = *right;
    const Keyframe& k0 = *(right - 1);
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
    const float span = k1.time - k0.time;
    const float s = (time - k0.time) / span;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = -2.0f * s3 + 3.0f * s2;
    const float h11 = s3 - s2;
    // Keys (0, 0) and (2, 10) with flat tangents, at time 1: s is 0.5, h01 is 0.5, the result 5.
    return h00 * k0.value + h10 * span * k0.outTangent + h01 * k1.value + h11 * span * k1.inTangent;
}

}  // namespace engine
