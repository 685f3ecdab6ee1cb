/*
 * Checks when the event bar offers the button of a timed sale. The tests set the engine's clock
 * and then call resetEventQueue, which works out the buttons again from the running sale and the
 * offers already bought. A tap opens the shop and removes the button, and another reset doesn't
 * bring it back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ShopFixture.h"
#include "core/ui/SmartButton.h"
#include "engine/ui/Button.h"
#include "interaction/EventBar.h"
#include "menus/city/ShopMenu.h"

namespace {

using Button = EventBar::EventButton;
constexpr Button TIMED_OFFER{EventBar::EventKind::TIMED_OFFER, 0};
constexpr int64_t HALLOWEEN_2026_MS = 1'793'404'800'000;  // 2026-10-31 00:00 UTC, the sale runs

using EventBarTimedOffer = ShopFixture;

bool shows(const EventBar& bar, Button button) {
    for (const Button& b : bar.buttons())
        if (b == button) return true;
    return false;
}

TEST_F(EventBarTimedOffer, ARunningSaleGivesOneButtonAndOneTapPerScene) {
    eng->setClockUnixMs(HALLOWEEN_2026_MS);
    EventBar& bar = *ig->eventBar;
    bar.resetEventQueue();
    ASSERT_TRUE(shows(bar, TIMED_OFFER));
    bar.findButton(TIMED_OFFER)->button()->click();
    EXPECT_TRUE(ig->shopMenu->isOpen());
    EXPECT_TRUE(bar.timedOfferClicked);
    EXPECT_FALSE(shows(bar, TIMED_OFFER));
    bar.resetEventQueue();
    EXPECT_FALSE(shows(bar, TIMED_OFFER));
}

TEST_F(EventBarTimedOffer, NoButtonWithoutASaleOrWhenItsOffersWereBought) {
    EventBar& bar = *ig->eventBar;
    // Thirty days of 86,400,000 ms lead to 30 November, when the sale is over.
    eng->setClockUnixMs(HALLOWEEN_2026_MS + 30LL * 86'400'000);
    bar.resetEventQueue();
    EXPECT_FALSE(shows(bar, TIMED_OFFER));
    eng->setClockUnixMs(HALLOWEEN_2026_MS);
    // Both offers of the sale are marked as bought, so nothing is left to sell although the clock
    // is back inside it.
    setAccount({{"onlyBuyableOnce", {"timed_offer_halloween_t1", "timed_offer_halloween_t2"}}});
    bar.resetEventQueue();
    EXPECT_FALSE(shows(bar, TIMED_OFFER));
}

}  // namespace
