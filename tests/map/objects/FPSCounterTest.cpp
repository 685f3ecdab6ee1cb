#include "map/objects/FPSCounter.h"

#include <gtest/gtest.h>

#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"

TEST(FPSCounter, FramesPerSecondRoundedHalfToEven) {
    // Frame lengths that add up exactly to the polling time.
    struct Case {
        int frames;
        float polling, shortFrame;
        const char* want;
    };
    const Case cases[] = {
        {59, 1.f, 1.f / 128.f, "59"},  // 58 x 1/128 + 0.546875 = 1 s
        {61, 2.f, 1.f / 64.f, "30"},   // 30.5 per s
        {63, 2.f, 1.f / 64.f, "32"},   // 31.5 per s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        engine::Engine eng;
        engine::GameObject* o = eng.createObject("fps");
        auto* fps = o->addComponent<FPSCounter>();
        fps->FpsText = SmartText::build(*o, "Fps", "");
        fps->pollingTime = c.polling;
        for (int i = 0; i < c.frames - 1; ++i) fps->update(c.shortFrame);
        EXPECT_EQ(fps->FpsText->label()->text, "");
        fps->update(c.polling - c.shortFrame * static_cast<float>(c.frames - 1));
        EXPECT_EQ(fps->FpsText->label()->text, c.want);
        EXPECT_EQ(fps->frameCount, 0);
        EXPECT_EQ(fps->time, 0.f);
    }
}
