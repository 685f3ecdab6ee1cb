#pragma once

#include <vector>

namespace engine {

// A curve of keys with tangents, evaluated the engine's way: cubic Hermite between neighbouring keys
// (tangents scaled by the span between them), the first key's value before it and the last key's
// after it; an infinite tangent on either side of a span holds the left key's value across it. Keys
// are kept sorted by time. A curve without keys gives 0.
class AnimationCurve {
public:
    struct Keyframe {
        float time = 0.0f;
        float value = 0.0f;
        float inTangent = 0.0f;
        float outTangent = 0.0f;
    };

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // Adds a key in time order; a key at the time of an existing one replaces it.
    void addKey(Keyframe key);
    const std::vector<Keyframe>& keys() const { return keyList; }
    float evaluate(float time) const;

private:
    std::vector<Keyframe> keyList;
};

}  // namespace engine
