#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/net/ResponsibleBehaviour.h"

namespace engine {
class GameObject;
}

// The start scene's loader: applies the stored graphics level and frame-rate cap, resets local
// notifications, fetches the main server's configuration ("open/getConfig"), wipes the local files
// when the server's emergency-clear counter asks for it, gates outdated app versions and then shows
// the login.
class AppStartLoader final : public ResponsibleBehaviour {
public:
    static constexpr int editorFrameRate = 999;

    // What the start needs of the main server's configuration.
    struct StartGate {
        int32_t emergencyDataClearCounter = 0;
        std::string minimalFrontendVersionGoogle;
    };

    // The start's steps that belong to the layers above (the login, the notifications, the rules that
    // keep the main server's configuration); the scene builder installs them at start-up.
    struct Hooks {
        // Registers the notification channels and cancels what an earlier run scheduled.
        std::function<void()> resetNotifications;
        // Reads and keeps the text of "open/getConfig"; none, with the reason in *error, when it does
        // not read.
        std::function<std::optional<StartGate>(std::string_view text, std::string* error)>
            readMainServerConfig;
        // Shows the editor's or the phone's login of the start scene.
        std::function<void(bool editor)> showLogin;
    };
    static inline Hooks hooks;

    // The loader's object "AppStartLoader" under parent.
    static AppStartLoader* build(engine::GameObject& parent);

    // The answer of "open/getConfig"; the rest of the start follows from it.
    void onConfigAnswer(const WebanswerSmall& answer);

    void awake() override;
    void start() override;

private:
    void applyGraphicsLevel();
    void applyFrameRate();
};
