#pragma once

#include <string>

#include "engine/AudioClip.h"
#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {
class AudioSource;
class GameObject;
}  // namespace engine

// The player of one playlist track; told to fade, it lowers its volume and then removes its object.
class FadingSoundtrack final : public engine::Component {
public:
    static constexpr const char* TEMPLATE_NAME = "FadingSoundtrack";

    engine::Handle<engine::AudioSource> audioSource;  // set when the template is built
    bool isFading = false;
    float fadeAwaySpeed = 0.5f;  // volume units per second

    void playSound(const engine::AudioClip& clip);
    void setVolume(float volume);
    float getVolume() const;
    void fadeAway() { isFading = true; }

    void update(float dt) override;

    // Registers the template of a track player (an audio source and this component) once.
    static void registerTemplate();
};
