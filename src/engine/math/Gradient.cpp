/*
 * Evaluates colour and alpha as two separate ramps and joins them at the end. Setting the keys
 * clamps and sorts them, which the shared sampling routine relies on; it scans for the first key
 * at or after the time and blends from the one before.
 */
#include "engine/math/Gradient.h"

#include <algorithm>

#include "engine/math/Mathf.h"

namespace engine {

namespace {

template <class Key>
void sortKeys(std::vector<Key>& keys) {
    // Clamping comes before sorting, so keys given at 1.5 and then 1.2 both land on 1 and keep
    // that order.
    for (Key& k : keys) k.time = Mathf::clamp01(k.time);
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

// The two keys around t and the blend between them; keys is sorted and not empty.
template <class Key, class Value, class Mix>
Value sample(const std::vector<Key>& keys, float t, Value (*of)(const Key&), Mix mix) {
    if (t <= keys.front().time) return of(keys.front());
    for (size_t i = 1; i < keys.size(); ++i) {
        const Key& hi = keys[i];
        if (t > hi.time) continue;
        const Key& lo = keys[i - 1];
        const float span = hi.time - lo.time;
        // With keys at 0.2 and 0.6, t = 0.3 blends a quarter of the way. The span check avoids
        // dividing by zero.
        return mix(of(lo), of(hi), span > 0.f ? (t - lo.time) / span : 1.f);
    }
    return of(keys.back());
}

Color colorOf(const Gradient::ColorKey& k) {
    return k.color;
}
float alphaOf(const Gradient::AlphaKey& k) {
    return k.alpha;
}

}  // namespace

Gradient::Gradient(std::vector<ColorKey> c, std::vector<AlphaKey> a) {
    setKeys(std::move(c), std::move(a));
}

void Gradient::setKeys(std::vector<ColorKey> c, std::vector<AlphaKey> a) {
    sortKeys(c);
    sortKeys(a);
    colors = std::move(c);
    alphas = std::move(a);
}

Color Gradient::evaluate(float t) const {
    t = Mathf::clamp01(t);
    Color out = Color::white;
    if (!colors.empty())
        out = sample(colors, t, colorOf,
                     [](Color x, Color y, float f) { return Color::lerpUnclamped(x, y, f); });
    // Replaces whatever alpha the colour keys carried; without alpha keys the result is opaque
    // even when colour keys exist.
    out.a = alphas.empty()
                ? 1.f
                : sample(alphas, t, alphaOf, [](float x, float y, float f) { return x + (y - x) * f; });
    return out;
}

}  // namespace engine
