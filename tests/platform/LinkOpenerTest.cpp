/*
 * Checks which addresses the link opener accepts and what its desktop and fake forms do with them.
 * The desktop tests pass a settings struct and a string stream as the log, then compare the logged
 * text. Where a started program matters, a small shell script takes the place of the real opener
 * and leaves its arguments in a temporary folder. Since that script runs as its own process, the
 * tests wait for its file or, when nothing should start, give it time to appear.
 */
#include "platform/LinkOpener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "TempFolder.h"
#include "platform/DesktopLinkOpener.h"
#include "platform/FakeLinkOpener.h"

namespace platform {
namespace {

using testfiles::TempFolder;

TEST(PlatformLinkUrl, AcceptsOnlyWebAndStoreAddresses) {
    struct Case {
        std::string url;
        bool valid;
    };
    const Case cases[] = {
        {"https://example.com/privacy", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"market://details?id=com.example.game", true},
        {"https://example.com/a?b=c&d=%20e#f", true},
        {"", false},
        {"https://", false},
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market:details", false},
        {" https://example.com", false},
        {"-https://example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n--help", false},
        {"https://ex\xC3\xA4mple.com", false},
        {"https://example.com/" + std::string(2048 - 20, 'a'), true},
        {"https://example.com/" + std::string(2048 - 19, 'a'), false},
    };
    for (const auto& c : cases) {
        // The trace is cut to 40 characters so the two rows of about 2048 characters don't flood a
        // failure message.
        SCOPED_TRACE(c.url.substr(0, 40));
        EXPECT_EQ(LinkOpener::validUrl(c.url), c.valid);
    }
}

// A stand-in for the desktop's opener: writes its argument count and each argument to a file.
std::filesystem::path writeRecorder(const TempFolder& tmp) {
    auto script = tmp / "recorder.sh";
    // The script writes to args.tmp and then renames it to args in the same folder. A test that
    // sees args therefore reads the complete text, not a half-written file.
    testfiles::writeFile(script, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" +
                                     (tmp / "args.tmp").string() + "\"\nmv \"" + (tmp / "args.tmp").string() +
                                     "\" \"" + (tmp / "args").string() + "\"\n");
    ::chmod(script.c_str(), 0700);
    return script;
}

bool waitFor(const std::filesystem::path& file) {
    // Polls at most 500 times with 10 ms between, so a recorder that never runs costs about 5
    // seconds before the test fails.
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(file);
}

TEST(PlatformDesktopLinkOpener, LogsButStartsNothingUnlessAllowed) {
    TempFolder tmp;
    std::ostringstream log;
    // The program is a working recorder, so a missing args file can be put down to the launch flag
    // and not to a program that could not run.
    DesktopLinkOpener opener({.launch = false, .program = writeRecorder(tmp).string()}, log);

    EXPECT_TRUE(opener.open("https://example.com/terms"));
    // The line break inside the rejected address must reach the log as a backslash and an n;
    // written raw, it would start a second line that looks like a log entry of its own.
    EXPECT_FALSE(opener.open("file:///etc/passwd\nforged line"));

    // Shows nothing is started: the recorder would write its file within this.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(tmp / "args"));
    EXPECT_EQ(log.str(),
              "open link: https://example.com/terms\n"
              "link rejected (not an http, https or market address): \"file:///etc/passwd\\nforged line\"\n");
}

TEST(PlatformDesktopLinkOpener, HandsTheAddressOverAsOneArgumentWithoutAShell) {
    TempFolder tmp;
    std::ostringstream log;
    DesktopLinkOpener opener({.launch = true, .program = writeRecorder(tmp).string()}, log);
    // Characters a shell would act on; they must arrive as they are, in one argument.
    const std::string url =
        "https://example.com/a;touch${IFS}" + (tmp / "pwned").string() + "&b=$(id)|`id`'\"*";

    ASSERT_TRUE(opener.open(url));
    ASSERT_TRUE(waitFor(tmp / "args"));
    // The first line is the argument count: 1 proves that the address was not split at any of its
    // special characters.
    EXPECT_EQ(testfiles::readFile(tmp / "args"), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(tmp / "pwned"));
}

TEST(PlatformDesktopLinkOpener, MissingOpenerProgramFails) {
    std::ostringstream log;
    DesktopLinkOpener opener({.launch = true, .program = "no-such-opener-program-here"}, log);
    EXPECT_FALSE(opener.open("https://example.com"));
    EXPECT_NE(log.str().find("cannot start no-such-opener-program-here"), std::string::npos) << log.str();
}

TEST(PlatformFakeLinkOpener, RecordsOpenedAndRejectedAddresses) {
    FakeLinkOpener opener;
    EXPECT_TRUE(opener.open("market://details?id=com.example.game"));
    EXPECT_FALSE(opener.open("intent://x"));
    EXPECT_EQ(opener.opened(), std::vector<std::string>{"market://details?id=com.example.game"});
    EXPECT_EQ(opener.rejected(), std::vector<std::string>{"intent://x"});
}

}  // namespace
}  // namespace platform
