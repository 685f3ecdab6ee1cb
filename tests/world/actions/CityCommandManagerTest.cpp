#include "world/actions/CityCommandManager.h"

#include <gtest/gtest.h>

#include "world/actions/ActionFixture.h"

namespace {

using CityCommandManagerTest = ActionFixture;

TEST_F(CityCommandManagerTest, AClaimGoesOutOnceWithTheFirstOwnedNeighbour) {
    struct Case {
        const char* name;
        const char* hex;
        size_t sent;               // claims the server has seen after this one
        const char* neighbour;     // third item sent
        const char* claimedAfter;  // the capital's claimed hex afterwards
    };
    // The capital at 12-7 owns 12-7 and 13-7.
    const Case cases[] = {
        {"next to an owned hex", "14-7", 1, "13-7", "14-7"},
        {"the hex claimed already", "14-7", 1, nullptr, "14-7"},
        {"no owned neighbour: refused", "30-30", 2, "0-0", "14-7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CityCommandManager::newFieldPrioRequest(CAPITAL, *Int2D::tryParse(c.hex));
        if (c.neighbour) {
            ASSERT_TRUE(waitForAnswers("claimFieldtoCity", c.sent));
        } else {
            settle();  // shows nothing is sent: a request sent now would reach the server within this
        }
        const auto sent = bodies("claimFieldtoCity");
        ASSERT_EQ(sent.size(), c.sent);
        if (c.neighbour) {
            EXPECT_EQ(sent.back(),
                      (nlohmann::json{{"Item1", "12-7"}, {"Item2", c.hex}, {"Item3", c.neighbour}}));
        }
        EXPECT_EQ(capital().claimedforNextRound.toText(), c.claimedAfter);
    }
}

}  // namespace
