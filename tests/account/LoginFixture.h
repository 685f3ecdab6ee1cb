#pragma once

#include <filesystem>
#include <string>

#include "AccountFixture.h"
#include "platform/FakeGamesSignIn.h"

class AS;
class LanguageStorage;
class MobileLogin;
class SmartButton;
class SmartText;
class ThirdPartyServices;
namespace engine {
class GameObject;
}

// The app as far as the login needs it: AccountFixture's servers and app-wide object with a data folder,
// settings, the shipped languages, the interface assets, the games sign-in wrapper, the update overlay,
// the toasts and the confirm pop-up, the account pop-up and the purchase manager (inactive); the start
// scene with the login screens and the gates; the three scenes the login leads to as empty scenes.
class LoginFixture : public AccountFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the start scene and shows the device login, as the start loader does after the version gate.
    void startMobileLogin();
    // Frames until the active scene is `scene` (or the time is up).
    bool reachScene(const std::string& scene, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    void storeToken(const std::string& token);
    std::optional<std::string> storedToken() const;
    void setLastWorld(int32_t id);
    int32_t lastWorld() const;

    // A world of the test server the player can enter: running, started an hour ago, with free places.
    nlohmann::json openWorld(int32_t id) const;

    std::string text(const std::string& key) const;
    std::string text(const std::string& key, int value) const;
    static std::string labelOf(const SmartText* t);
    static bool shown(const engine::GameObject* o);
    static bool shown(const SmartText* t);
    static bool clickable(const SmartButton* b);
    static bool click(SmartButton* b);

    platform::FakeGamesSignIn& games() {
        return static_cast<platform::FakeGamesSignIn&>(*doubles->gamesSignIn);
    }

    std::filesystem::path dataFolder;
    LanguageStorage* lang = nullptr;
    ThirdPartyServices* thirdParty = nullptr;
    AS* as = nullptr;
    MobileLogin* login = nullptr;
};
