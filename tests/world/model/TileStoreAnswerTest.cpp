/*
 * Checks how a binary tile delta becomes a TileStore::Partial, over a real request to a local test
 * server. Each test builds a body, scripts it for the route and fetches it: a good body gives 200
 * and content, a broken one -1 and no content.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "core/net/NetworkManager.h"
#include "support/LocalServerFixture.h"
#include "world/model/TileStore.h"

namespace {

// Appends v with the highest byte first, the order of the counts in the delta: 4 becomes 0, 0, 0,
// 4.
void be32(std::string& s, uint32_t v) {
    for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>(v >> (8 * k)));
}

// The tile delta as the world server sends it, read by the request layer into TileStore::Partial.
class TileStoreAnswer : public LocalServerFixture {
protected:
    void SetUp() override {
        // The base class goes first, because servers and net are used right after it.
        LocalServerFixture::SetUp();
        GameServerInstance world;
        world.ip = "127.0.0.1";
        world.port = servers->worldServer().port();
        net->setGameServer(world, "world-token");
    }

    TypedWebanswerSmall<TileStore::Partial> fetch(bool retry) {
        // The request blocks its thread: run it where the loader does, off the main thread.
        return std::async(std::launch::async,
                          [&] {
                              // The captured references stay valid, since get waits for the
                              // request before fetch returns.
                              return net->requestBinary<TileStore::Partial>(false, "v1/getMiniMapTiles",
                                                                            "{\"Item1\":0}", retry);
                          })
            .get();
    }
};

}  // namespace

TEST_F(TileStoreAnswer, ADeltaArrivesAsRoundsTicksAndTiles) {
    std::string body;
    be32(body, 1);  // one round
    be32(body, 4);  // round 4
    be32(body, 1);  // one tick
    be32(body, 2);  // two tiles
    // The length 8 is needed because the bytes contain zeros, where a plain literal would end. The
    // first four bytes are the position, 3 and 4.
    body += std::string("\x00\x03\x00\x04\xF1\x0C\x5A\x6D", 8);
    body += std::string("\x00\x05\x00\x06\x00\x00\x00\x00", 8);
    servers->worldServer().script("v1/getMiniMapTiles", testserver::RouteScript::binary(body));

    const auto answer = fetch(true);
    ASSERT_EQ(answer.responseCode, 200);
    ASSERT_NE(answer.content, nullptr);
    const auto& rounds = answer.content->tilesPerRoundAndTick;
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0].first, 4);
    ASSERT_EQ(rounds[0].second.at(0).size(), 2u);
    EXPECT_EQ(rounds[0].second[0][0].p, (Int2D{3, 4}));
    EXPECT_EQ(rounds[0].second[0][0].gR, GlobalResource::IRON);
    EXPECT_EQ(rounds[0].second[0][1].lR, LocalResource::WOOD);
}

TEST_F(TileStoreAnswer, ACutOrDamagedDeltaIsNoAnswer) {
    std::string cut;
    be32(cut, 1);
    be32(cut, 4);
    // The body ends here, so the reader has to stop at its end and not rely on the count.
    be32(cut, 0x7FFFFFFF);  // ticks announced, none sent
    std::string damaged;
    be32(damaged, 1);
    be32(damaged, 4);
    be32(damaged, 1);
    be32(damaged, 1);
    damaged += std::string("\x00\x03\x00\x04\x00\x00\x00\x03", 8);  // terrain 3
    for (const auto& body : {cut, damaged}) {
        // Drops the script of the previous body before the next one is set.
        servers->worldServer().clearScripts();
        servers->worldServer().script("v1/getMiniMapTiles", testserver::RouteScript::binary(body));
        const auto answer = fetch(false);
        EXPECT_EQ(answer.responseCode, -1);
        EXPECT_EQ(answer.content, nullptr);
    }
}
