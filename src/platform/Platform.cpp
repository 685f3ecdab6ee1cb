/*
 * Assembles the set of services, either for the desktop or from test doubles, and tracks which set
 * is current. desktop() checks the app name, settles both paths and only then constructs services.
 * Use swaps a pointer to a set it does not own, and current() reads that pointer, falling back to
 * a shared set of doubles. The folder helpers signal "unknown" with an empty path, which desktop()
 * turns into an exception.
 */
#include "platform/Platform.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/DesktopAnalytics.h"
#include "platform/DesktopClipboard.h"
#include "platform/DesktopCrashReporter.h"
#include "platform/DesktopCredentialStore.h"
#include "platform/DesktopGamesSignIn.h"
#include "platform/DesktopLinkOpener.h"
#include "platform/DesktopLocalNotifications.h"
#include "platform/DesktopPaymentProvider.h"
#include "platform/DesktopPhoneStore.h"
#include "platform/DesktopPushToken.h"
#include "platform/DesktopShareSheet.h"
#include "platform/FakeAnalytics.h"
#include "platform/FakeCrashReporter.h"
#include "platform/FakeCredentialStore.h"
#include "platform/FakeGamesSignIn.h"
#include "platform/FakeLinkOpener.h"
#include "platform/FakeLocalNotifications.h"
#include "platform/FakePaymentProvider.h"
#include "platform/FakePhoneStore.h"
#include "platform/FakePushToken.h"
#include "platform/FakeShareSheet.h"

namespace platform {

namespace {

// Not owned: an installed Platform must stay alive and at the same address until its guard is
// gone.
std::atomic<Platform*> installed{nullptr};

// An environment folder counts only when it is an absolute path, as the XDG base-directory rules say.
std::filesystem::path absoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

// Prefers HOME and asks the user database only when HOME is unset or not absolute. Empty when
// neither yields an absolute path.
std::filesystem::path homeFolder() {
    if (auto home = absoluteFromEnv("HOME"); !home.empty()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit, so a fixed size stands in.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 even when no entry matches, so found has to be tested as well. The
    // strings of the entry live in buf, and the returned path copies the folder before buf goes
    // away.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

// The XDG variable wins if absolute. With it unset and HOME=/home/ann, ".config" gives
// /home/ann/.config; a relative value counts as unset.
std::filesystem::path baseFolder(const char* xdgName, const char* underHome) {
    if (auto base = absoluteFromEnv(xdgName); !base.empty()) return base;
    auto home = homeFolder();
    return home.empty() ? home : home / underHome;
}

// The leading-dot test also refuses hidden names such as ".game", not just "." and "..".
void checkAppName(std::string_view appName) {
    // The name becomes one path component: no separators, and not "." or "..".
    if (!CredentialStore::validKey(appName) || appName.front() == '.') {
        throw std::invalid_argument("platform: the app name must be a plain folder name");
    }
}

}  // namespace

// The exchange installs the new set and fetches the previous one in a single atomic step.
Platform::Use::Use(Platform& platform) : previous_(installed.exchange(&platform)) {}

Platform::Use::~Use() {
    // Nested guards must end in reverse order of creation, otherwise an older pointer overwrites a
    // newer one.
    installed.store(previous_);
}

Platform& Platform::current() {
    if (Platform* p = installed.load()) return *p;
    // Built on the first call that finds nothing installed; initialisation of a local static is
    // thread-safe. Its state persists between such calls, so tests that share it see each other's
    // changes.
    static Platform fallback = testDoubles();
    return fallback;
}

std::filesystem::path Platform::defaultLogFolder(std::string_view appName) {
    auto base = baseFolder("XDG_STATE_HOME", ".local/state");
    // An empty base must stay empty: joining the name to it would give a relative path, resolved
    // against the working directory.
    return base.empty() ? base : base / appName;
}

std::filesystem::path Platform::defaultCredentialsFile(std::string_view appName) {
    auto base = baseFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? base : base / appName / "credentials";
}

Platform Platform::desktop(const DesktopSettings& settings) {
    // Runs even when both paths are given explicitly, so a bad name never passes unnoticed.
    checkAppName(settings.appName);
    auto logFolder = settings.logFolder.empty() ? defaultLogFolder(settings.appName) : settings.logFolder;
    auto credentialsFile = settings.credentialsFile.empty() ? defaultCredentialsFile(settings.appName)
                                                            : settings.credentialsFile;
    // Either path missing is enough to fail; giving both in the settings avoids the need for a
    // home folder.
    if (logFolder.empty() || credentialsFile.empty()) {
        throw std::runtime_error(
            "platform: no home folder is known; set the log folder and credentials file");
    }
    Platform p;
    p.crashReporter = std::make_unique<DesktopCrashReporter>(logFolder);
    p.analytics = std::make_unique<DesktopAnalytics>(logFolder);
    p.pushToken = std::make_unique<DesktopPushToken>(settings.deviceId);
    p.credentials = std::make_unique<DesktopCredentialStore>(credentialsFile);
    p.links = std::make_unique<DesktopLinkOpener>(DesktopLinkOpener::Options{.launch = settings.openLinks});
    p.clipboard = std::make_unique<DesktopClipboard>();
    p.shareSheet = std::make_unique<DesktopShareSheet>();
    p.gamesSignIn = std::make_unique<DesktopGamesSignIn>();
    p.phoneStore = std::make_unique<DesktopPhoneStore>(settings.storeCatalogue, logFolder);
    p.paymentProvider = std::make_unique<DesktopPaymentProvider>();
    p.notifications = std::make_unique<DesktopLocalNotifications>(logFolder);
    return p;
}

Platform Platform::testDoubles() {
    Platform p;
    p.crashReporter = std::make_unique<FakeCrashReporter>();
    p.analytics = std::make_unique<FakeAnalytics>();
    p.pushToken = std::make_unique<FakePushToken>();
    p.credentials = std::make_unique<FakeCredentialStore>();
    p.links = std::make_unique<FakeLinkOpener>();
    // The same clipboard class serves the desktop set, which is why doubles() hands it out without
    // a cast.
    p.clipboard = std::make_unique<DesktopClipboard>();
    p.shareSheet = std::make_unique<FakeShareSheet>();
    p.gamesSignIn = std::make_unique<FakeGamesSignIn>();
    p.phoneStore = std::make_unique<FakePhoneStore>();
    p.paymentProvider = std::make_unique<FakePaymentProvider>();
    p.notifications = std::make_unique<FakeLocalNotifications>();
    return p;
}

Platform::Doubles Platform::doubles() {
    // The casts are to references, so a service of another type throws instead of giving null.
    // Each pointer is dereferenced first and must be set. The references stay valid only while
    // this set keeps its services.
    return Doubles{dynamic_cast<FakeCrashReporter&>(*crashReporter),
                   dynamic_cast<FakeAnalytics&>(*analytics),
                   dynamic_cast<FakePushToken&>(*pushToken),
                   dynamic_cast<FakeCredentialStore&>(*credentials),
                   dynamic_cast<FakeLinkOpener&>(*links),
                   *clipboard,
                   dynamic_cast<FakeShareSheet&>(*shareSheet),
                   dynamic_cast<FakePhoneStore&>(*phoneStore),
                   dynamic_cast<FakePaymentProvider&>(*paymentProvider),
                   dynamic_cast<FakeLocalNotifications&>(*notifications)};
}

}  // namespace platform
