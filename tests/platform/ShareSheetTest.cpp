/*
 * Checks that the desktop share sheet writes title and text to its log and that the fake one keeps
 * them for a test to read.
 */
#include "platform/ShareSheet.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/DesktopShareSheet.h"
#include "platform/FakeShareSheet.h"

namespace platform {
namespace {

TEST(PlatformDesktopShareSheet, LogsTitleAndTextOnOneLine) {
    std::ostringstream log;
    DesktopShareSheet sheet(log);
    // The line break and the quotes must come out escaped, so one share stays one log line.
    sheet.share("Invite a friend", "Join me!\nhttps://example.com/download \"Anna\"");
    EXPECT_EQ(log.str(),
              "share \"Invite a friend\": \"Join me!\\nhttps://example.com/download \\\"Anna\\\"\"\n");
}

TEST(PlatformFakeShareSheet, RecordsWhatWasShared) {
    FakeShareSheet sheet;
    sheet.share("title", "text");
    EXPECT_EQ(sheet.shared(), (std::vector<FakeShareSheet::Shared>{{"title", "text"}}));
}
}  // namespace
}  // namespace platform
