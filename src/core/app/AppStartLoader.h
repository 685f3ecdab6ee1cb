#pragma once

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
