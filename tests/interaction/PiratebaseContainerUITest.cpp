/*
 * Checks a pirate base's banner: the health bar's fraction and text, and the stars shown for a
 * level. Each case builds a fresh engine, instantiates the banner from its registered template and
 * feeds it an entity with chosen health, maximum and level, then reads the widgets back.
 */
#include <gtest/gtest.h>

#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "interaction/PiratebaseContainerUI.h"
#include "world/model/MilitaryPlayerEntity.h"

namespace {

// A fighting entity whose maximum health the test sets.
class FixedMaxEntity final : public MilitaryPlayerEntity {
public:
    int32_t getMeleeDamage() const override { return 0; }
    int32_t getMaxHp() const override { return maxHp; }
    int32_t maxHp = 0;
};

struct Banner {
    engine::Engine eng;
    PiratebaseContainerUI* ui = nullptr;
    Banner() {
        PiratebaseContainerUI::registerTemplate(eng);
        ui = eng.instantiate(PiratebaseContainerUI::TEMPLATE, nullptr)->getComponent<PiratebaseContainerUI>();
    }
};

}  // namespace

TEST(PiratebaseContainerUI, HealthFractionWithoutMaximumIsZero) {
    struct Case {
        int32_t hp, max;
        float want;
        const char* text;
    };
    // A maximum of 0 or below gives the fraction 0 instead of a division, while the text still
    // shows the raw numbers. 30 of 60 gives 0.5, which a float holds exactly.
    const Case cases[] = {{30, 60, 0.5f, "30 / 60"}, {5, 0, 0.f, "5 / 0"}, {5, -3, 0.f, "5 / -3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Banner b;
        FixedMaxEntity base;
        base.h = c.hp;
        base.maxHp = c.max;
        b.ui->updateHealth(base);
        EXPECT_EQ(b.ui->healthslider->value(), c.want);
        EXPECT_EQ(b.ui->healthText->label()->text, c.text);
    }
}

TEST(PiratebaseContainerUI, StarsByLevel) {
    struct Case {
        int32_t level, stars;
    };
    // A star stands for each started group of three levels: level 4 starts the second group, so
    // two stars. Level 0 has no star and no background either.
    const Case cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {6, 2}, {7, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Banner b;
        FixedMaxEntity base;
        base.l = c.level;
        b.ui->updateStars(base);
        ASSERT_EQ(b.ui->stars.size(), 3u);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(b.ui->stars[static_cast<size_t>(i)]->activeSelf(), i < c.stars);
        EXPECT_EQ(b.ui->blackStarBackground->activeSelf(), c.stars != 0);
    }
}
