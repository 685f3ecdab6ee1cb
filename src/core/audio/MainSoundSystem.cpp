/*
 * Starts one-shot sounds as child objects that remove themselves, and runs two independent
 * playlists as chains of timed routines. Starting a playlist stops the one of the same kind,
 * copies the tracks and schedules nextTrack, which sends the old player into its fade, starts a
 * new one and schedules itself again. A playlist therefore counts as playing during its start
 * delay and its gaps too, because its routine runs then. The sound registry has to be filled
 * before awake copies the lists from it.
 */
#include "core/audio/MainSoundSystem.h"

#include <algorithm>
#include <random>

#include "core/app/CoreServices.h"
#include "core/audio/FadingSoundtrack.h"
#include "core/audio/SelfDestroy.h"
#include "core/geometry/Utils.h"
#include "core/storage/SettingsManager.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"

void MainSoundSystem::awake() {
    const SoundStorage* storage = CoreServices::S ? CoreServices::S->soundStorage : nullptr;
    if (storage) {
        campaignTrackList = storage->campaignSoundTracks;
        menuTrackList = storage->menuSoundTracks;
        mapAmbientList = storage->mapAmbience;
        cityAmbientList = storage->cityAmbient;
        forgeAmbientList = storage->forgeAmbient;
    }
    initMapMusicTracks(nullptr);
}

// The list is rebuilt from the registry on each call, so a second call replaces the extra clip
// instead of adding another. A playlist that already runs keeps its own copy of the tracks until
// it is started anew.
void MainSoundSystem::initMapMusicTracks(const engine::AudioClip* extraClip) {
    const SoundStorage* storage = CoreServices::S ? CoreServices::S->soundStorage : nullptr;
    mapTrackList = storage ? storage->mapMusic : Playlist{};
    if (extraClip) mapTrackList.push_back(*extraClip);
}

engine::GameObject* MainSoundSystem::playGlobalSound(const SoundStorage::Sound* sound,
                                                     float maxSecondsRunOverride) {
    if (!sound || !sound->clip_DE) return nullptr;
    const engine::AudioClip& clip = *sound->clip_DE;
    const float lifeTime = std::min(clip.length, maxSecondsRunOverride);
    const int64_t now = Utils::Now();

    // A merged request leaves the history entry as it is, so the window counts from the last real
    // start: of requests at 0, 60 and 120 ms, the second merges and the third starts a new sound.
    if (auto* last = soundPlayHistory.tryGet(clip.name)) {
        // A clock that went back (a new offset to the server's clock) does not count as a recent start.
        const int64_t since = now - last->first;
        if (since >= 0 && since < MERGE_WINDOW_MS) {
            if (SelfDestroy* running = last->second.get()) {
                // For a 3 s clip capped at 1 s first and at 2 s by the merged request, the sound
                // ends 2 s after its first start, because the time already lived is kept.
                running->lifeTime = std::max(running->lifeTime, lifeTime);
                return nullptr;
            }
        }
    }

    engine::GameObject* obj = engine().createObject("soundeffect", &gameObject());
    auto* source = obj->addComponent<engine::AudioSource>();
    source->clip = clip;
    // The setting is read once, at the start; changeSoundVolumes reaches the playlist tracks only.
    source->volume = sound->volume * SettingsManager::readGlobalDiskSettingAs<float>("soundVolume");
    if (sound->delay < 0.f) {
        source->setTime(-sound->delay);
        source->play();
    } else if (sound->delay > 0.f) {
        source->playDelayed(sound->delay);
    } else {
        source->play();
    }
    auto* destroyer = obj->addComponent<SelfDestroy>();
    destroyer->lifeTime = lifeTime;
    soundPlayHistory.insert_or_assign(clip.name, {now, destroyer});
    return obj;
}

void MainSoundSystem::startCustomMusic(const Playlist& tracks, int delaySeconds) {
    if (music.list == &tracks && isPlayingMusic()) return;
    startPlaylist(Kind::MUSIC, tracks, static_cast<float>(delaySeconds));
}

void MainSoundSystem::startCustomAmbient(const Playlist& tracks) {
    if (ambience.list == &tracks && isPlayingAmbient()) return;
    startPlaylist(Kind::AMBIENCE, tracks, AMBIENCE_DELAY_SECONDS);
}

void MainSoundSystem::stopMusic() {
    stopPlaylist(Kind::MUSIC);
}
void MainSoundSystem::stopAmbience() {
    stopPlaylist(Kind::AMBIENCE);
}

void MainSoundSystem::stopPlaylist(Kind kind) {
    Dirigent& d = dirigent(kind);
    // The routine has to stop before the tracks are cleared: a nextTrack still pending would look
    // up its track in an empty list, and at() would throw.
    d.routine.stop();
    d.list = nullptr;
    d.tracks.clear();
    if (FadingSoundtrack* track = fading(kind).get()) track->fadeAway();
    // Without the handle a later volume change no longer reaches the old track, so it cannot
    // become loud again in the middle of its fade.
    fading(kind) = {};
}

void MainSoundSystem::startPlaylist(Kind kind, const Playlist& tracks, float delaySeconds) {
    stopPlaylist(kind);
    // An empty list has no track to wrap around to: it plays nothing.
    if (tracks.empty()) return;
    Dirigent& d = dirigent(kind);
    d.list = &tracks;
    d.tracks = tracks;
    // The index takes the highest position, not the count: five tracks give 4, and the random
    // start below is then drawn from 0 to 4, both included.
    d.index = RotatingIndex(static_cast<int32_t>(tracks.size()) - 1);
    std::uniform_int_distribution<int32_t> start(0, d.index.getMax());
    d.index.setAct(start(SoundStorage::prng()));
    d.routine = after(delaySeconds, [this, kind] { nextTrack(kind); });
}

void MainSoundSystem::nextTrack(Kind kind) {
    Dirigent& d = dirigent(kind);
    if (FadingSoundtrack* old = fading(kind).get()) old->fadeAway();
    fading(kind) = {};

    const engine::AudioClip& clip = d.tracks.at(static_cast<size_t>(d.index.getNext()));
    // The wait covers the clip and the gap, so a track of 167 s is followed by the next one 197 s
    // after its own start.
    float wait = clip.length + TRACK_GAP_SECONDS;
    engine::GameObject* obj = engine().instantiate(fadingSoundtrackPrefab, &gameObject());
    if (FadingSoundtrack* track = obj ? obj->getComponent<FadingSoundtrack>() : nullptr) {
        fading(kind) = track;
        track->setVolume(volumeSetting(kind));
        track->playSound(clip);
    }
    // Scheduled even when no player could be created, so that one failed start does not end the
    // playlist.
    d.routine = after(wait, [this, kind] { nextTrack(kind); });
}

float MainSoundSystem::volumeSetting(Kind kind) {
    return SettingsManager::readGlobalDiskSettingAs<float>(kind == Kind::MUSIC ? "musicVolume"
                                                                               : "ambienceVolume");
}

void MainSoundSystem::changeSoundVolumes() {
    if (FadingSoundtrack* track = fadingMusic.get()) track->setVolume(volumeSetting(Kind::MUSIC));
    if (FadingSoundtrack* track = fadingAmbience.get()) track->setVolume(volumeSetting(Kind::AMBIENCE));
}

MainSoundSystem* MainSoundSystem::build(engine::GameObject& owner) {
    FadingSoundtrack::registerTemplate();
    auto* system = owner.addComponent<MainSoundSystem>();
    system->fadingSoundtrackPrefab = FadingSoundtrack::TEMPLATE_NAME;
    return system;
}
