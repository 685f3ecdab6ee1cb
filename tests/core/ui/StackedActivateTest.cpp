/*
 * Checks that an element stays hidden until every deactivate() has been matched by an activate().
 */
#include "core/ui/StackedActivate.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"

TEST(StackedActivate, CountsHidersAndNeverGoesBelowZero) {
    engine::Engine eng;
    auto* element = StackedActivate::build(*eng.createObject("hud"));
    auto visible = [&] { return element->gameObject().activeSelf(); };

    element->deactivate();  // a menu
    element->deactivate();  // a tutorial
    EXPECT_FALSE(visible());
    element->activate();
    // The count went from 2 to 1, so one hider is left.
    EXPECT_FALSE(visible());
    EXPECT_EQ(element->getDeactivateCount(), 1);
    element->activate();
    EXPECT_TRUE(visible());
    EXPECT_EQ(element->getDeactivateCount(), 0);

    // Nobody hides it: still shown, still 0, and one hider hides it again.
    element->gameObject().setActive(false);
    element->activate();
    EXPECT_TRUE(visible());
    EXPECT_EQ(element->getDeactivateCount(), 0);
    element->deactivate();
    EXPECT_FALSE(visible());
}
