#pragma once

#include <vector>

namespace engine {

// A curve over time as data: keys (time, value), joined by straight lines and held flat before the
// first key and after the last. Without keys it is 0 everywhere.
class AnimationCurve {
public:
    struct Key {
        float time = 0.f;
        float value = 0.f;
    };

    AnimationCurve() = default;
    // The keys are kept sorted by time.
    explicit AnimationCurve(std::vector<Key> keys);
    static AnimationCurve constant(float value) { return AnimationCurve({{0.f, value}}); }
    static AnimationCurve linear(float startTime, float startValue, float endTime, float endValue) {
        return AnimationCurve({{startTime, startValue}, {endTime, endValue}});
    }

    const std::vector<Key>& keys() const { return keyList; }
    float evaluate(float t) const;
    float operator()(float t) const { return evaluate(t); }

private:
    std::vector<Key> keyList;
};

}  // namespace engine
