/*
 * Sorts the keys once on construction, so that evaluation can scan for the first key at or after
 * the given time and blend from its predecessor.
 */
#include "engine/math/AnimationCurve.h"

#include <algorithm>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Key> keys) : keyList(std::move(keys)) {
    // Keys sharing a time keep their given order and form a step: at that time the first one's
    // value holds, just after it the last one's.
    std::stable_sort(keyList.begin(), keyList.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
}

float AnimationCurve::evaluate(float t) const {
    if (keyList.empty()) return 0.f;
    if (t <= keyList.front().time) return keyList.front().value;
    for (size_t i = 1; i < keyList.size(); ++i) {
        const Key& hi = keyList[i];
        if (t > hi.time) continue;
        const Key& lo = keyList[i - 1];
        const float span = hi.time - lo.time;
        return span > 0.f ? lo.value + (hi.value - lo.value) * ((t - lo.time) / span) : hi.value;
    }
    return keyList.back().value;
}

}  // namespace engine
