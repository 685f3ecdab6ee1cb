/*
 * Checks sound effects, playlists and voice selection against the engine's audio log instead of
 * real output. The fixture wires a small sound storage to the sound system; tests then request
 * sounds or playlists, advance time, and read the log, the child objects or the current track. Two
 * ways of moving time are used: step runs the engine for some seconds, while advanceClock moves
 * the clock that decides whether equal clips merge.
 */
#include "core/audio/MainSoundSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/G.h"
#include "core/audio/FadingSoundtrack.h"
#include "core/audio/SelfDestroy.h"
#include "core/audio/SoundStorage.h"
#include "engine/AudioLog.h"
#include "engine/Engine.h"

namespace {

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::AudioLog::clear();
        eng = std::make_unique<engine::Engine>();
        keep = eng->createObject("KeepAlive_G");
        // The object stays inactive until the storage, its clip lists and the pointers in g are
        // set, so whatever runs on activation finds them in place. The step of zero seconds then
        // lets the engine process the activation without using up any time.
        keep->setActive(false);
        g = keep->addComponent<G>();
        g->soundStorage = keep->addComponent<SoundStorage>();
        g->soundStorage->mapMusic = {{"map1", 60.f}, {"map2", 70.f}, {"map3", 80.f}};
        g->soundStorage->menuSoundTracks = {{"menu1", 50.f}};
        g->soundStorage->mapAmbience = {{"wind", 40.f}};
        sounds = g->mainSoundSystem = MainSoundSystem::build(*keep);
        keep->setActive(true);
        eng->step(0);
    }
    void TearDown() override { eng.reset(); }

    // The clips the playlists started, in order.
    static std::vector<std::string> trackStarts() {
        // Music and ambience tracks share the same template name, so both are counted here. Sound
        // effects are left out.
        std::vector<std::string> out;
        for (const auto& e : engine::AudioLog::entries())
            if (e.source == FadingSoundtrack::TEMPLATE_NAME) out.push_back(e.clip);
        return out;
    }
    int soundObjects() const {
        int n = 0;
        // A destroyed object can still be listed among the children, hence the extra check.
        for (auto* child : keep->children())
            if (child->name() == "soundeffect" && !child->isDestroyed()) ++n;
        return n;
    }
    static SoundStorage::Sound sound(const char* clip, float length, float delay = 0.f) {
        return {engine::AudioClip{clip, length}, 1.f, delay, false};
    }

    std::unique_ptr<engine::Engine> eng;
    engine::GameObject* keep = nullptr;
    G* g = nullptr;
    MainSoundSystem* sounds = nullptr;
};

TEST_F(SoundFixture, SameClipWithin100msPlaysOnce) {
    struct Case {
        int64_t gapMs;
        int objects;
    };
    // The limit itself is exclusive: a gap of 99 ms still merges with the running sound, while 100
    // ms gives a second object.
    for (const Case& c : {Case{0, 1}, Case{99, 1}, Case{100, 2}, Case{250, 2}}) {
        SCOPED_TRACE(c.gapMs);
        engine::AudioLog::clear();
        // The gap is part of the clip name, so no case can merge with a sound from the case before
        // it.
        auto click = sound(("click" + std::to_string(c.gapMs)).c_str(), 1.f);
        EXPECT_NE(sounds->playGlobalSound(&click), nullptr);
        eng->advanceClock(c.gapMs);
        // A null result means that the request was merged into the sound already playing, not that
        // it failed.
        auto* second = sounds->playGlobalSound(&click);
        EXPECT_EQ(second != nullptr, c.objects == 2);
        EXPECT_EQ(static_cast<int>(engine::AudioLog::entries().size()), c.objects);
        eng->step(2.f);  // both gone
    }
}

TEST_F(SoundFixture, MergedSoundLivesAsLongAsTheLongerRequestAllows) {
    auto horn = sound("horn", 3.f);
    // The second argument caps the lifetime, so this 3 second clip gets only 0.5 seconds. The
    // repeat without a cap asks for the whole clip and raises the lifetime of the same object to
    // 3.
    auto* obj = sounds->playGlobalSound(&horn, 0.5f);
    ASSERT_NE(obj, nullptr);
    EXPECT_FLOAT_EQ(obj->getComponent<SelfDestroy>()->lifeTime, 0.5f);
    eng->advanceClock(50);
    EXPECT_EQ(sounds->playGlobalSound(&horn), nullptr);
    EXPECT_FLOAT_EQ(obj->getComponent<SelfDestroy>()->lifeTime, 3.f);
    // This is 90 ms after the first request and 40 ms after the second, so the third still merges.
    eng->advanceClock(40);
    EXPECT_EQ(sounds->playGlobalSound(&horn, 1.f), nullptr);  // a shorter request does not shorten it
    EXPECT_FLOAT_EQ(obj->getComponent<SelfDestroy>()->lifeTime, 3.f);

    eng->step(2.9f);
    EXPECT_EQ(soundObjects(), 1);
    eng->step(0.2f);
    EXPECT_EQ(soundObjects(), 0);
}

TEST_F(SoundFixture, AClipWhoseObjectIsGoneStartsAgainAtOnce) {
    auto tick = sound("tick", 0.01f);
    sounds->playGlobalSound(&tick);
    // Only about 30 ms pass before the second request, well inside the 100 ms in which equal clips
    // merge. It must play all the same, because there is no living object left to merge with.
    eng->step(0.02f);  // the object removed itself
    ASSERT_EQ(soundObjects(), 0);
    eng->advanceClock(10);
    EXPECT_NE(sounds->playGlobalSound(&tick), nullptr);
}

TEST_F(SoundFixture, DelayStartsIntoTheClipOrLater) {
    struct Case {
        float delay;
        float offset;
        int64_t laterMs;
    };
    // A negative delay skips into the clip: -0.5 starts at once, 0.5 seconds in. A positive one
    // postpones the start: 0.25 plays from the beginning 250 ms later.
    for (const Case& c : {Case{-0.5f, 0.5f, 0}, Case{0.f, 0.f, 0}, Case{0.25f, 0.f, 250}}) {
        SCOPED_TRACE(c.delay);
        engine::AudioLog::clear();
        auto s = sound(("delayed" + std::to_string(c.delay)).c_str(), 2.f, c.delay);
        s.volume = 0.5f;
        auto* obj = sounds->playGlobalSound(&s);
        ASSERT_NE(obj, nullptr);
        ASSERT_EQ(engine::AudioLog::entries().size(), 1u);
        const auto& e = engine::AudioLog::entries()[0];
        EXPECT_FLOAT_EQ(e.offset, c.offset);
        EXPECT_EQ(e.timeMs, eng->nowMs() + c.laterMs);
        EXPECT_FLOAT_EQ(e.volume, 0.5f);                                   // x the default "soundVolume" 1
        EXPECT_FLOAT_EQ(obj->getComponent<SelfDestroy>()->lifeTime, 2.f);  // a delay is not added
    }
}

TEST_F(SoundFixture, NoSoundOrNoClipPlaysNothing) {
    // A default Sound has no clip, which must be handled like a null pointer, without a log entry.
    SoundStorage::Sound silent;
    EXPECT_EQ(sounds->playGlobalSound(nullptr), nullptr);
    EXPECT_EQ(sounds->playGlobalSound(&silent), nullptr);
    EXPECT_TRUE(engine::AudioLog::entries().empty());
}

TEST_F(SoundFixture, PlaylistPlaysInOrderFromARandomStartWithTheGap) {
    sounds->startMapMusic();
    EXPECT_TRUE(sounds->isPlayingMusic());
    // A playlist waits 2 seconds before its first track, so nothing has started at 1.99 and one
    // track has at 2.01.
    eng->step(1.99f);
    EXPECT_TRUE(trackStarts().empty());
    eng->step(0.02f);
    ASSERT_EQ(trackStarts().size(), 1u);
    const std::string first = trackStarts()[0];
    // Clip names end in a digit that is one above their index: "map2" gives index 1 and a length
    // of 70 seconds. This finds the randomly chosen first track.
    const float length = g->soundStorage->mapMusic[first[3] - '1'].length;

    // The next track is due 30 seconds after the current one ends. For "map2" that is 100 seconds
    // after its start, and the two steps check at about 99.95 and 100.05.
    eng->step(length + 30.f - 0.05f);
    EXPECT_EQ(trackStarts().size(), 1u);
    eng->step(0.1f);
    ASSERT_EQ(trackStarts().size(), 2u);
    const int a = trackStarts()[0][3] - '1', b = trackStarts()[1][3] - '1';
    // The order wraps round, so index 2 is followed by index 0.
    EXPECT_EQ(b, (a + 1) % 3);
}

TEST_F(SoundFixture, OneTrackRepeats30sAfterItEnded) {
    sounds->startMenuMusic();
    eng->step(2.f);
    // With a length of 50 seconds and a gap of 30, the starts fall at about 2, 82 and 162 seconds.
    eng->step(50.f + 30.f);
    eng->step(50.f + 30.f);
    EXPECT_EQ(trackStarts(), (std::vector<std::string>{"menu1", "menu1", "menu1"}));
}

TEST_F(SoundFixture, StartingTheRunningPlaylistAgainChangesNothing) {
    sounds->startMapMusic();
    eng->step(2.5f);
    FadingSoundtrack* playing = sounds->getFadingMusic();
    ASSERT_NE(playing, nullptr);
    // A restart would fade the current track and log another start. The second ambience call
    // checks the same while the playlist is still in its opening delay.
    sounds->startMapMusic();
    sounds->startMapAmbient();
    sounds->startMapAmbient();
    eng->step(2.5f);
    EXPECT_EQ(sounds->getFadingMusic(), playing);
    EXPECT_FALSE(playing->isFading);
    EXPECT_EQ(trackStarts().size(), 2u);  // one music track, one ambience track
}

TEST_F(SoundFixture, AnotherPlaylistFadesTheOldTrackAndStartsAfterItsDelay) {
    sounds->startMenuMusic();
    eng->step(2.5f);
    FadingSoundtrack* menu = sounds->getFadingMusic();
    ASSERT_NE(menu, nullptr);
    // The handle turns false once the track is destroyed, which the raw pointer cannot show. After
    // the fade only the handle may be used.
    engine::Handle<FadingSoundtrack> menuHandle(menu);

    sounds->startMapMusic();
    EXPECT_TRUE(menu->isFading);
    // The fading track no longer counts as the current one, so there is none until the new
    // playlist's delay is over.
    EXPECT_EQ(sounds->getFadingMusic(), nullptr);
    eng->step(1.9f);
    EXPECT_EQ(trackStarts().size(), 1u);
    eng->step(0.2f);
    EXPECT_EQ(trackStarts().size(), 2u);
    EXPECT_EQ(trackStarts()[1].substr(0, 3), "map");
    // The default "musicVolume" 0.5 fades at 0.5 per second to 0.1 and the old track is gone.
    eng->step(1.f);
    EXPECT_FALSE(menuHandle);
}

TEST_F(SoundFixture, EmptyPlaylistPlaysNothing) {
    sounds->startMenuMusic();
    eng->step(2.5f);
    FadingSoundtrack* menu = sounds->getFadingMusic();
    const SoundStorage::Playlist empty;
    sounds->startCustomMusic(empty);
    sounds->startCustomAmbient(empty);
    // Starting an empty playlist still ends the one before it: the menu track fades and the system
    // reports no music.
    EXPECT_TRUE(menu->isFading);
    EXPECT_FALSE(sounds->isPlayingMusic());
    EXPECT_FALSE(sounds->isPlayingAmbient());
    // These 300 seconds are far more than the 80 after which the menu track would have repeated,
    // so a playlist left running would show up in the log.
    for (int i = 0; i < 10; ++i) eng->step(30.f);
    EXPECT_EQ(trackStarts().size(), 1u);
}

TEST_F(SoundFixture, StopAndCivilisationTrack) {
    const engine::AudioClip civ{"civ7", 90.f};
    sounds->initMapMusicTracks(&civ);
    // The civilisation clip is appended to the three map tracks. Calling again with null rebuilds
    // the list without it, so clips do not pile up between calls.
    ASSERT_EQ(sounds->mapTrackList.size(), 4u);
    EXPECT_EQ(sounds->mapTrackList.back(), civ);
    sounds->initMapMusicTracks(nullptr);
    EXPECT_EQ(sounds->mapTrackList.size(), 3u);

    sounds->startMapAmbient();
    eng->step(2.5f);
    FadingSoundtrack* wind = sounds->getFadingAmbience();
    ASSERT_NE(wind, nullptr);
    sounds->stopAmbience();
    EXPECT_FALSE(sounds->isPlayingAmbient());
    EXPECT_TRUE(wind->isFading);
    EXPECT_EQ(sounds->getFadingAmbience(), nullptr);
}

TEST_F(SoundFixture, EverySeventhSelectionTakesTheSpecialVoice) {
    auto& s = *g->soundStorage;
    s.landSelectBasic = {sound("land", 1.f)};
    s.landSelectSpecial = {sound("landSpecial", 1.f)};
    s.navalSelectBasic = {sound("naval", 1.f)};
    s.navalSelectSpecial = {};
    // The counter is static and outlives a single test, so it has to be set before counting. From
    // 0, selections 1 to 6 are basic, the 7th is special and the 8th is basic again.
    SoundStorage::basicSpecialCounter.setAct(0);
    std::vector<std::string> picked;
    for (int i = 0; i < 8; ++i) {
        const SoundStorage::Sound* voice = s.getSelectedSound(false);
        picked.push_back(voice ? voice->clip_DE->name : "none");
    }
    EXPECT_EQ(picked, (std::vector<std::string>{"land", "land", "land", "land", "land", "land", "landSpecial",
                                                "land"}));
    // At 6 the next selection is the seventh. An empty special list then yields null and does not
    // fall back to the basic naval voice.
    SoundStorage::basicSpecialCounter.setAct(6);
    EXPECT_EQ(s.getSelectedSound(true), nullptr);  // special naval voices: none set
}

}  // namespace
