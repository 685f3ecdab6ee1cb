/*
 * Drives the volume of one audio source, which the template connects when it is built: playing and
 * volume changes act on it at once, while update waits for the fade and then ends the whole
 * object.
 */
#include "core/audio/FadingSoundtrack.h"

#include "engine/AudioSource.h"
#include "engine/Engine.h"

void FadingSoundtrack::playSound(const engine::AudioClip& clip) {
    if (!audioSource) return;
    audioSource->clip = clip;
    audioSource->play();
}

void FadingSoundtrack::setVolume(float volume) {
    if (audioSource) audioSource->volume = volume;
}

float FadingSoundtrack::getVolume() const {
    return audioSource ? audioSource->volume : 0.f;
}

void FadingSoundtrack::update(float dt) {
    if (!isFading) return;
    // From volume 1.0 at 0.5 units per second the limit is reached after about 1.8 s. A track
    // already at 0.1 or below, or one without a source, goes on the first update of its fade.
    if (!audioSource || audioSource->volume <= 0.1f) {
        engine().destroy(&gameObject());
        return;
    }
    audioSource->volume -= fadeAwaySpeed * dt;
}

void FadingSoundtrack::registerTemplate() {
    engine::Engine* eng = engine::Engine::current();
    if (!eng || eng->templates().has(TEMPLATE_NAME)) return;
    eng->templates().registerTemplate(TEMPLATE_NAME, [](engine::GameObject& root) {
        auto* source = root.addComponent<engine::AudioSource>();
        root.addComponent<FadingSoundtrack>()->audioSource = source;
    });
}
