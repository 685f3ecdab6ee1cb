/*
 * Checks audio sources without listening to anything: playback is followed through isPlaying() and
 * time(), which advance with engine steps, and through AudioLog, which records what was started.
 * Sources write to that log when a play call succeeds. The log is static and shared by all
 * sources, so it is cleared before each test. Playing, stopping and disabling take effect at once,
 * while clips and delays run out only as the engine is stepped.
 */
#include <gtest/gtest.h>

#include "engine/AudioLog.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"

using engine::AudioClip;
using engine::AudioLog;
using engine::AudioSource;
using engine::Engine;
using engine::EngineOptions;

namespace {

struct AudioSpeaker : ::testing::Test {
    Engine eng;
    AudioSource* src = nullptr;
    void SetUp() override {
        // Entries left by an earlier test in the same process would otherwise be counted in this
        // one.
        AudioLog::clear();
        src = eng.createObject("speaker")->addComponent<AudioSource>();
    }
    void steps(int n, float dt) {
        for (int i = 0; i < n; ++i) eng.step(dt);
    }
};

}  // namespace

TEST_F(AudioSpeaker, AudioPlaysForTheClipLengthOfEngineTime) {
    struct Case {
        const char* name;
        float length, pitch;
        bool loop;
        int frames;  // of 0.1 s
        bool wantPlaying;
        float wantTime;
    };
    // While a clip plays, its time is frames * 0.1 * pitch: 19 frames at half pitch give 0.95. The
    // looping case reaches 2.5 s and wraps to 0.5. A clip that has ended reads 0.
    const Case cases[] = {
        {"midway", 1, 1, false, 5, true, 0.5f},
        {"just before the end", 1, 1, false, 9, true, 0.9f},
        {"at the end", 1, 1, false, 10, false, 0},
        {"double pitch ends in half the time", 1, 2, false, 5, false, 0},
        {"half pitch lasts twice as long", 1, 0.5f, false, 19, true, 0.95f},
        {"looping goes on and wraps", 1, 1, true, 25, true, 0.5f},
        {"zero pitch never ends", 1, 0, false, 50, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is reused, and the looping case leaves it playing at 0.5 s. Stopping has to
        // rewind it, since the next case expects 0.
        src->stop();
        src->clip = AudioClip{"music", c.length};
        src->pitch = c.pitch;
        src->loop = c.loop;
        src->play();
        EXPECT_TRUE(src->isPlaying());
        steps(c.frames, 0.1f);
        EXPECT_EQ(src->isPlaying(), c.wantPlaying);
        EXPECT_NEAR(src->time(), c.wantTime, 1e-3);
    }
}

TEST_F(AudioSpeaker, AudioLogRecordsWhatStartedAndWhen) {
    const int64_t t0 = EngineOptions{}.startUnixMs;
    src->volume = 0.8f;
    src->clip = AudioClip{"click", 0.2f};
    src->play();
    steps(1, 0.5f);
    src->setTime(0.5f);  // a negative delay in the sound system starts into the clip
    src->clip = AudioClip{"fanfare", 2.f};
    src->play();
    // The log takes the start time, not the time of the call, so this entry lies 250 ms ahead of
    // the one-shots logged after it. Its offset is 0 because the play() before it used up the
    // position set above.
    src->playDelayed(0.25f);
    src->playOneShot(AudioClip{"coin", 0.3f}, 0.5f);
    src->volume = 2.f;
    src->playOneShot(AudioClip{"boom", 1.f});  // heard volume is capped at 1

    struct Want {
        const char* clip;
        float volume;
        int64_t timeMs;
        bool oneShot;
        float offset;
    };
    // Entries stay in call order, not time order. Volume is the source's volume times the
    // one-shot's scale: 0.8 * 0.5 gives 0.4 for the coin, and 2 is capped to 1 for the last.
    const Want want[] = {
        {"click", 0.8f, t0, false, 0},         {"fanfare", 0.8f, t0 + 500, false, 0.5f},
        {"fanfare", 0.8f, t0 + 750, false, 0}, {"coin", 0.4f, t0 + 500, true, 0},
        {"boom", 1.f, t0 + 500, true, 0},
    };
    const auto& log = AudioLog::entries();
    ASSERT_EQ(log.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].clip, want[i].clip);
        EXPECT_FLOAT_EQ(log[i].volume, want[i].volume);
        EXPECT_EQ(log[i].timeMs, want[i].timeMs);
        EXPECT_EQ(log[i].oneShot, want[i].oneShot);
        EXPECT_FLOAT_EQ(log[i].offset, want[i].offset);
        EXPECT_EQ(log[i].source, "speaker");
    }
    EXPECT_EQ(src->clip->name, "fanfare");  // one-shots leave the clip alone
}

TEST_F(AudioSpeaker, DelaysOffsetsAndOneShots) {
    src->clip = AudioClip{"horn", 1.f};
    src->setTime(0.25f);
    EXPECT_FLOAT_EQ(src->time(), 0.25f);
    src->playDelayed(0.5f);
    EXPECT_TRUE(src->isPlaying());  // waiting out the delay counts
    steps(3, 0.1f);
    // Only 0.3 s of the 0.5 s delay have passed, so the position has not moved.
    EXPECT_NEAR(src->time(), 0.25f, 1e-4);
    steps(5, 0.1f);  // 0.3 s past the delay
    EXPECT_NEAR(src->time(), 0.55f, 1e-4);
    // 1.3 s have passed in all, just beyond the end at 1.25 s: the clip started at 0.25 and had
    // 0.75 s left.
    steps(5, 0.1f);  // ends at 0.5 + 0.75 s
    EXPECT_FALSE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->time(), 0.f);

    src->playOneShot(AudioClip{"ping", 0.3f});
    // A one-shot alone makes the source count as playing, until its own length has passed.
    EXPECT_TRUE(src->isPlaying());
    steps(3, 0.1f);
    EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSpeaker, NothingPlaysWithoutAClipOrWhileDisabled) {
    struct Case {
        const char* name;
        std::function<void(AudioSource&)> act;
        bool wantPlaying;
        size_t wantLogged;
    };
    // The log counts successful starts. Refused calls leave no entry, and stopping or disabling
    // later does not remove those already made. Stopping also silences the one-shot.
    const Case cases[] = {
        {"no clip", [](AudioSource& s) { s.play(); }, false, 0},
        {"disabled source",
         [](AudioSource& s) {
             s.clip = AudioClip{"a", 1};
             s.setEnabled(false);
             s.play();
             s.playOneShot(AudioClip{"b", 1});
         },
         false, 0},
        {"inactive object",
         [](AudioSource& s) {
             s.clip = AudioClip{"a", 1};
             s.gameObject().setActive(false);
             s.play();
         },
         false, 0},
        {"stopped",
         [](AudioSource& s) {
             s.clip = AudioClip{"a", 1};
             s.play();
             s.playOneShot(AudioClip{"b", 1});
             s.stop();
         },
         false, 2},
        {"disabled while playing",
         [](AudioSource& s) {
             s.clip = AudioClip{"a", 1};
             s.loop = true;
             s.play();
             s.setEnabled(false);
         },
         false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioLog::clear();
        // A new source for each case, because some cases leave theirs disabled or on an inactive
        // object.
        auto* s = eng.createObject(c.name)->addComponent<AudioSource>();
        c.act(*s);
        EXPECT_EQ(s->isPlaying(), c.wantPlaying);
        EXPECT_EQ(AudioLog::entries().size(), c.wantLogged);
    }
}
