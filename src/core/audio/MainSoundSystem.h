#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/audio/SoundStorage.h"
#include "core/geometry/MyHashMap.h"
#include "core/geometry/RotatingIndex.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"

class FadingSoundtrack;
class SelfDestroy;

namespace engine {
class GameObject;
}

// Plays every sound of the app, a component of the registry G: one-shot sounds (a clip started again
// within 100 ms is not started twice) and two endless playlists, the music and the ambience, each
// playing its tracks in list order from a random start with 30 s between tracks and fading the old
// track out when the next one starts.
class MainSoundSystem final : public engine::Component {
public:
    using Playlist = SoundStorage::Playlist;

    static constexpr int64_t MERGE_WINDOW_MS = 100;
    static constexpr float TRACK_GAP_SECONDS = 30.f;
    static constexpr int DEFAULT_MUSIC_DELAY_SECONDS = 2;
    static constexpr float AMBIENCE_DELAY_SECONDS = 2.f;

    // ---- set when the scene is built
    std::string fadingSoundtrackPrefab = "FadingSoundtrack";  // template of a track player

    // ---- playlists, copied from the sound registry when the component wakes
    Playlist mapTrackList, campaignTrackList, menuTrackList;
    Playlist mapAmbientList, cityAmbientList, forgeAmbientList;

    // ---- one-shot sounds
    // Starts the sound under this object and returns its object. Nothing (and null) without a sound or
    // clip, and when the same clip started less than 100 ms ago and still sounds: that sound then lives
    // as long as the longer of the two requests allows.
    engine::GameObject* playGlobalSound(const SoundStorage::Sound* sound,
                                        float maxSecondsRunOverride = std::numeric_limits<float>::max());
    engine::GameObject* playGlobalSound(const SoundStorage::Sound& sound,
                                        float maxSecondsRunOverride = std::numeric_limits<float>::max()) {
        return playGlobalSound(&sound, maxSecondsRunOverride);
    }

    // ---- music and ambience
    void startMenuMusic() { startCustomMusic(menuTrackList); }
    void startMapMusic() { startCustomMusic(mapTrackList); }
    void startCampaignMusic() { startCustomMusic(campaignTrackList); }
    // Nothing when this very list already plays; otherwise the music stops (its track fades) and the
    // list starts after delaySeconds. An empty list only stops the music.
    void startCustomMusic(const Playlist& tracks, int delaySeconds = DEFAULT_MUSIC_DELAY_SECONDS);
    void startMapAmbient() { startCustomAmbient(mapAmbientList); }
    void startCityAmbient() { startCustomAmbient(cityAmbientList); }
    void startForgeAmbient() { startCustomAmbient(forgeAmbientList); }
    void startCustomAmbient(const Playlist& tracks);
    void stopMusic();
    void stopAmbience();
    bool isPlayingMusic() const { return music.routine.isRunning(); }
    bool isPlayingAmbient() const { return ambience.routine.isRunning(); }
    // mapTrackList = the map music, plus the player's civilisation track at the end when given.
    void initMapMusicTracks(const engine::AudioClip* extraClip);
    // Applies "musicVolume" and "ambienceVolume" to the tracks that play now.
    void changeSoundVolumes();

    FadingSoundtrack* getFadingMusic() const { return fadingMusic.get(); }
    FadingSoundtrack* getFadingAmbience() const { return fadingAmbience.get(); }

    void awake() override;

    // The sound system on owner, with its track player template.
    static MainSoundSystem* build(engine::GameObject& owner);

private:
    // One running playlist of either kind.
    struct Dirigent {
        const Playlist* list = nullptr;  // identity of the list the caller started; never read through
        Playlist tracks;                 // what plays
        RotatingIndex index{0};
        engine::Routine routine;  // waits for the next track; stopped when the list stops
    };
    enum class Kind { MUSIC, AMBIENCE };

    void startPlaylist(Kind kind, const Playlist& tracks, float delaySeconds);
    void stopPlaylist(Kind kind);
    void nextTrack(Kind kind);
    Dirigent& dirigent(Kind kind) { return kind == Kind::MUSIC ? music : ambience; }
    engine::Handle<FadingSoundtrack>& fading(Kind kind) {
        return kind == Kind::MUSIC ? fadingMusic : fadingAmbience;
    }
    static float volumeSetting(Kind kind);

    engine::Handle<FadingSoundtrack> fadingMusic, fadingAmbience;
    Dirigent music, ambience;

    // The last start of each clip, by clip name, with the self-destroying component of its object.
    MyHashMap<std::string, std::pair<int64_t, engine::Handle<SelfDestroy>>> soundPlayHistory{1000};
};
