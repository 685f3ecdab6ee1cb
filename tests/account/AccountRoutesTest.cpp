// The local main server's account routes, as the login tests rely on them.
#include "testserver/AccountRoutes.h"

#include <gtest/gtest.h>

#include "core/geometry/Utils.h"

namespace {

// The clock is read through the pointer at call time, so a test moves the routes' time by changing
// its own variable, which must outlive them. The key is drawn anew per call.
testserver::AccountRoutes::Settings settingsAt(int64_t* clock) {
    testserver::AccountRoutes::Settings s;
    s.tokenKey = testserver::AccountRoutes::randomKey();
    s.clock = [clock] { return *clock; };
    return s;
}

TEST(LoginTestServerTokens, CarrySubAndExpAndAreChecked) {
    int64_t clock = 1'767'225'600'000;
    testserver::AccountRoutes routes(settingsAt(&clock));
    const int64_t id = routes.addAccount("Kira");
    const std::string token = routes.issueToken(id, clock + 60'000);

    auto claims = Utils::decodeJWT(token);
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["sub"], id);
    // The claim is in seconds while the clock is in milliseconds: 1'767'225'660'000 becomes
    // 1'767'225'660.
    EXPECT_EQ((*claims)["exp"], (clock + 60'000) / 1000);
    EXPECT_EQ(routes.verifyToken(token), id);

    // Another key, a changed payload and an expired token are all refused.
    testserver::AccountRoutes other(settingsAt(&clock));
    EXPECT_FALSE(other.verifyToken(token));
    std::string tampered = token;
    // The payload starts one past the dot, so this flips a bit of its second character.
    tampered[tampered.find('.') + 2] ^= 1;
    EXPECT_FALSE(routes.verifyToken(tampered));
    // The clock now equals the expiry, which is already too late.
    clock += 60'000;
    EXPECT_FALSE(routes.verifyToken(token));
    EXPECT_FALSE(routes.verifyToken("not-a-token"));
}

TEST(LoginTestServerTokens, KeyIsRequired) {
    testserver::AccountRoutes::Settings s;
    EXPECT_THROW(testserver::AccountRoutes{s}, std::invalid_argument);
    EXPECT_NE(testserver::AccountRoutes::randomKey(), testserver::AccountRoutes::randomKey());
}

}  // namespace
