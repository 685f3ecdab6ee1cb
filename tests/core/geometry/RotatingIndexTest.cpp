/*
 * Checks that RotatingIndex walks the closed range 0..max in both directions, so a max of 4 gives
 * five positions, and how it treats an index outside that range.
 */
#include <gtest/gtest.h>

#include "core/geometry/RotatingIndex.h"

TEST(UtilsRotatingIndex, WrapsBothWays) {
    RotatingIndex single(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(single.getNext(), 0);
        EXPECT_EQ(single.getPrevious(), 0);
    }

    RotatingIndex idx(4);
    EXPECT_EQ(idx.getAct(), 0);
    EXPECT_EQ(idx.getPrevious(), 4);
    EXPECT_EQ(idx.getNext(), 0);
    std::vector<int32_t> seen;
    for (int i = 0; i < 6; ++i) seen.push_back(idx.getNext());
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 0, 1}));
    EXPECT_EQ(idx.getAct(), 1);
    EXPECT_EQ(idx.getMax(), 4);
}

TEST(UtilsRotatingIndex, SetMaxLowersTheIndex) {
    RotatingIndex idx(4);
    idx.setAct(3);
    idx.setMax(5);
    EXPECT_EQ(idx.getAct(), 3);
    // 3 no longer fits in 0..2 and drops to the new max; raising the max before left it alone.
    idx.setMax(2);
    EXPECT_EQ(idx.getAct(), 2);
    EXPECT_EQ(idx.getNext(), 0);
    // setAct is unchecked; stepping from outside the range comes back into it.
    idx.setAct(9);
    EXPECT_EQ(idx.getNext(), 0);
    idx.setAct(-3);
    EXPECT_EQ(idx.getPrevious(), 2);
}
