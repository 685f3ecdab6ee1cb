/*
 * Checks the tile record of the hex map: its two sets of starting values, the cost of crossing it,
 * its debug text and its JSON form. The tests share no state; they build tiles by hand or parse
 * them from text, and the round trip compares both the text written and the tile read back.
 */
#include "world/model/HexTile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

TEST(HexTile, DefaultTileAndMovementCost) {
    const HexTile d = HexTile::getDefault({5, 6});
    EXPECT_EQ(d.p, (Int2D{5, 6}));
    EXPECT_EQ(d.t, HexTerrain::WATER);
    EXPECT_EQ(d.h, HexHumidity::DESERT);
    EXPECT_FALSE(d.gR || d.lR || d.f || d.a);
    // getDefault sets fR and fT to -2, while a plainly constructed tile, like forest below, starts
    // at -1, so the two stay distinguishable.
    EXPECT_EQ(d.fR, -2);
    EXPECT_EQ(d.fT, -2);
    EXPECT_EQ(d.getMovementCost(), 1);

    HexTile forest;
    forest.f = true;
    EXPECT_EQ(forest.getMovementCost(), 2);
    EXPECT_EQ(forest.fR, -1);
    EXPECT_EQ(forest.fT, -1);
}

TEST(HexTile, DebugText) {
    HexTile tile;
    tile.p = {3, 4};
    tile.t = HexTerrain::LAND;
    tile.h = HexHumidity::GRAS;
    tile.gR = GlobalResource::IRON;
    tile.f = true;
    tile.fR = 300;
    tile.fT = 5;
    EXPECT_EQ(tile.toString(),
              "oddr: [ X: 3 - Y: 4 ], Terrain<LAND>, Humidity<GRAS>, GlobalResource<IRON>, LocalResource<>, "
              "Forest<True>, FullVisionSince<300:5>, N<False>");
}

TEST(HexTile, JsonRoundTripLeavesOutMissingResources) {
    HexTile tile;
    tile.p = {12, 7};
    tile.t = HexTerrain::MOUNTAIN;
    tile.h = HexHumidity::JUNGLE;
    tile.lR = LocalResource::STONE;
    tile.a = true;
    const nlohmann::json j = tile;
    // nlohmann sorts object keys, so the whole text can be compared. gR is unset and must be
    // missing altogether, not written as null.
    EXPECT_EQ(j.dump(), R"({"a":true,"f":false,"fR":-1,"fT":-1,"h":4,"lR":1,"p":"12-7","t":2})");
    EXPECT_EQ(j.get<HexTile>(), tile);

    // Absent fR and fT stay -1.
    const auto sparse = nlohmann::json::parse(R"({"p":"1-2","t":1,"h":0})").get<HexTile>();
    EXPECT_EQ(sparse.fR, -1);
    EXPECT_EQ(sparse.fT, -1);
}

TEST(HexTile, JsonRejectsValuesOutsideTheirRanges) {
    const char* cases[] = {
        R"({"p":"1-2","t":3})",  R"({"p":"1-2","h":5})", R"({"p":"1-2","gR":6})",  R"({"p":"1-2","lR":-1})",
        R"({"p":"-1-2","t":0})", R"({"p":"12","t":0})",  R"({"p":"1-2","t":"1"})", R"([1,2])",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(nlohmann::json::parse(text).get<HexTile>());
    }
}
