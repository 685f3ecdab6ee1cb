#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Analytics.h"
#include "platform/Clipboard.h"
#include "platform/CrashReporter.h"
#include "platform/CredentialStore.h"
#include "platform/GamesSignIn.h"
#include "platform/LinkOpener.h"
#include "platform/LocalNotifications.h"
#include "platform/PaymentProvider.h"
#include "platform/PhoneStore.h"
#include "platform/PushToken.h"
#include "platform/ShareSheet.h"

namespace platform {

class FakeAnalytics;
class FakeCrashReporter;
class FakeCredentialStore;
class FakeLinkOpener;
class FakeLocalNotifications;
class FakePaymentProvider;
class FakePhoneStore;
class FakePushToken;
class FakeShareSheet;

// The phone services the game uses, as one set. The program installs the desktop set at start; tests
// install test doubles. The game reaches the installed set through Platform::current() only.
struct Platform {
    struct DesktopSettings {
        std::string appName = "hexclient";      // names the folders below; letters, digits, '.', '_', '-'
        std::string deviceId;                   // the engine's device id, for the push token
        std::filesystem::path logFolder;        // empty: defaultLogFolder(appName)
        std::filesystem::path credentialsFile;  // empty: defaultCredentialsFile(appName)
        bool openLinks = false;                 // let the link opener start the desktop's opener program
        // The products the desktop store sells without payment; empty: the store reports itself
        // unavailable, as a desktop without a phone store is.
        std::vector<PhoneStore::Product> storeCatalogue;
    };

    // Typed access to a set made by testDoubles(). The clipboard needs no double of its own.
    struct Doubles {
        FakeCrashReporter& crashReporter;
        FakeAnalytics& analytics;
        FakePushToken& pushToken;
        FakeCredentialStore& credentials;
        FakeLinkOpener& links;
        Clipboard& clipboard;
        FakeShareSheet& shareSheet;
        FakePhoneStore& phoneStore;
        FakePaymentProvider& paymentProvider;
        FakeLocalNotifications& notifications;
    };

    // Installs a set as the current one for the guard's lifetime, then puts back the one before.
    class Use {
    public:
        explicit Use(Platform& platform);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        Platform* previous_;
    };

    std::unique_ptr<CrashReporter> crashReporter;
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<PushToken> pushToken;
    std::unique_ptr<CredentialStore> credentials;
    std::unique_ptr<LinkOpener> links;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<ShareSheet> shareSheet;
    std::unique_ptr<GamesSignIn> gamesSignIn;
    std::unique_ptr<PhoneStore> phoneStore;
    std::unique_ptr<PaymentProvider> paymentProvider;
    std::unique_ptr<LocalNotifications> notifications;

    // Throws std::invalid_argument for an app name that is not a plain folder name, and
    // std::runtime_error when a default folder is needed but no home folder is known.
    static Platform desktop(const DesktopSettings& settings);
    static Platform testDoubles();

    // The installed set; while none is installed, a set of test doubles kept for the whole process.
    // Readable from any thread.
    static Platform& current();

    // Throws std::bad_cast when this set was not made by testDoubles().
    Doubles doubles();

    // $XDG_STATE_HOME/<app>, else ~/.local/state/<app>; empty when no home folder is known.
    static std::filesystem::path defaultLogFolder(std::string_view appName);
    // $XDG_CONFIG_HOME/<app>/credentials, else ~/.config/<app>/credentials; empty when no home folder
    // is known.
    static std::filesystem::path defaultCredentialsFile(std::string_view appName);
};

}  // namespace platform
