#include <gtest/gtest.h>

#include "core/geometry/Config.h"
#include "engine/Engine.h"

TEST(HexConfig, DerivedSizesInSinglePrecision) {
    EXPECT_EQ(Config::hexSize, 13.856407f);
    EXPECT_EQ(Config::y_offset, 20.784611f);
    EXPECT_EQ(Config::chunksize_x, 240);
    EXPECT_EQ(Config::chunksize_y, 207.8461f);
    // Exactly the hex width, so neighbours in adjacent rows are as far apart as in one row.
    EXPECT_EQ(Config::maxHexDist, 24.0f);
    EXPECT_EQ(Config::maxHexDist, static_cast<float>(Config::x_offset));
}

TEST(HexConfig, DetailedLogsOnlyInTheEditorOrOnListedDevices) {
    const std::string listed = "0123456789abcdef0123456789abcdef";
    Config::setDeveloperDevices({listed, "NOT-A-DEVICE-ID", "0123456789ABCDEF0123456789ABCDEF"});
    EXPECT_FALSE(Config::shouldShowDetailedLogs());  // no engine

    engine::Engine e;
    struct Case {
        bool editor;
        std::string device;
        bool want;
    };
    const Case cases[] = {
        {true, "desktop-device", true},
        {false, "desktop-device", false},
        {false, listed, true},
        {false, "0123456789ABCDEF0123456789ABCDEF", false},  // the list holds lower case only
        {false, "0123456789Abcdef0123456789abcdef", false},
        {false, "NOT-A-DEVICE-ID", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        e.app().isEditor = c.editor;
        e.app().deviceId = c.device;
        EXPECT_EQ(Config::shouldShowDetailedLogs(), c.want);  // read afresh on every call
    }
    Config::setDeveloperDevices({});
}
