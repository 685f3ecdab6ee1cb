/*
 * Checks how a set of platform services is installed, replaced and built for the desktop. A
 * Platform is made by testDoubles() or desktop(), and a Platform::Use makes it the current one
 * until the scope ends, when the earlier one returns. The desktop tests steer the default paths
 * through environment variables, which are process-wide, so a scope guard puts them back. The last
 * test uses the built services through the Platform's pointers and looks for the files they leave.
 */
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <typeinfo>

#include "TempFolder.h"
#include "platform/DesktopPushToken.h"
#include "platform/FakeCrashReporter.h"
#include "platform/FakeLinkOpener.h"

namespace platform {
namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string before the variable changes, because the pointer
        // from getenv may no longer be valid after setenv or unsetenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that did not exist before is removed again, not left as an empty one.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Just the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PlatformAccessor, InstalledSetsNestAndFallBackToDoubles) {
    Platform& fallback = Platform::current();
    EXPECT_NO_THROW(fallback.doubles()) << "with nothing installed the game talks to test doubles";

    Platform outer = Platform::testDoubles();
    {
        Platform::Use useOuter(outer);
        EXPECT_EQ(&Platform::current(), &outer);
        // Declared outside the inner block so that its doubles can still be examined after
        // useInner has ended.
        Platform inner = Platform::testDoubles();
        {
            Platform::Use useInner(inner);
            EXPECT_EQ(&Platform::current(), &inner);
            Platform::current().links->open("https://example.com");
        }
        EXPECT_EQ(&Platform::current(), &outer);
        // The link was opened while inner was current, so it must show up there and leave outer's
        // record empty.
        EXPECT_TRUE(outer.doubles().links.opened().empty());
        EXPECT_EQ(inner.doubles().links.opened().size(), 1u);
    }
    EXPECT_EQ(&Platform::current(), &fallback);
}

TEST(PlatformAccessor, TestDoublesStartNotReady) {
    Platform p = Platform::testDoubles();
    auto d = p.doubles();
    EXPECT_FALSE(d.crashReporter.ready());
    // The references from doubles() lead to the same objects the Platform's pointers hold, so a
    // test can drive a double that the game code is using.
    EXPECT_EQ(&d.clipboard, p.clipboard.get());
}

TEST(PlatformDesktop, DefaultFoldersFollowTheXdgRules) {
    struct Case {
        const char* name;
        std::optional<std::string> home, xdgConfig, xdgState;
        std::string credentials, logs;
    };
    const Case cases[] = {
        {"home only", "/home/u", std::nullopt, std::nullopt, "/home/u/.config/app/credentials",
         "/home/u/.local/state/app"},
        {"xdg set", "/home/u", "/cfg", "/st", "/cfg/app/credentials", "/st/app"},
        {"relative xdg ignored", "/home/u", "cfg", "", "/home/u/.config/app/credentials",
         "/home/u/.local/state/app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The guards end with each pass of the loop, so the folders set by the "xdg set" row don't
        // leak into the next one. A nullopt clears the variable, which keeps the machine's own
        // settings out of the result.
        ScopedEnv home("HOME", c.home), config("XDG_CONFIG_HOME", c.xdgConfig),
            state("XDG_STATE_HOME", c.xdgState);
        EXPECT_EQ(Platform::defaultCredentialsFile("app"), c.credentials);
        EXPECT_EQ(Platform::defaultLogFolder("app"), c.logs);
    }
}

TEST(PlatformDesktop, AppNameMustBeAPlainFolderName) {
    for (const char* name : {"", ".", "..", ".hidden", "a/b", "../x", "with space"}) {
        SCOPED_TRACE(name);
        Platform::DesktopSettings settings;
        settings.appName = name;
        EXPECT_THROW(Platform::desktop(settings), std::invalid_argument);
    }
}

TEST(PlatformDesktop, BuildsTheDesktopServicesOnTheGivenPaths) {
    testfiles::TempFolder tmp;
    Platform::DesktopSettings settings;
    settings.deviceId = "device-1";
    settings.logFolder = tmp / "logs";
    settings.credentialsFile = tmp / "config/credentials";
    Platform p = Platform::desktop(settings);

    // The desktop services are not test doubles, so asking for doubles is reported as a failed
    // cast.
    EXPECT_THROW(p.doubles(), std::bad_cast);
    EXPECT_TRUE(p.crashReporter->ready());
    EXPECT_TRUE(p.credentials->set("oberServerJWT", "t").ok);
    EXPECT_TRUE(std::filesystem::exists(tmp / "config/credentials"));
    p.analytics->logEvent("openChest", {});
    EXPECT_TRUE(std::filesystem::exists(tmp / "logs/analytics.log"));

    PushToken::Fetch got;
    p.pushToken->requestToken([&](const PushToken::Fetch& f) { got = f; });
    // The result is read right after the request, so this relies on the desktop service answering
    // before requestToken returns.
    EXPECT_EQ(got.token, DesktopPushToken::tokenFor("device-1"));
}

}  // namespace
}  // namespace platform
