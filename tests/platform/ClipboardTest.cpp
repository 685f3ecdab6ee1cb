/*
 * Checks that each setText on the desktop clipboard replaces the earlier text instead of adding to
 * it.
 */
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include "platform/DesktopClipboard.h"

namespace platform {
namespace {

TEST(PlatformDesktopClipboard, KeepsTheLastText) {
    DesktopClipboard clipboard;
    EXPECT_EQ(clipboard.text(), "");
    clipboard.setText("CODE-1");
    clipboard.setText("CODE-2");
    EXPECT_EQ(clipboard.text(), "CODE-2");
}

}  // namespace
}  // namespace platform
