#pragma once

#include <optional>
#include <string>

#include "core/geometry/RotatingIndex.h"
#include "core/ui/OverlayMenu.h"
#include "engine/Event.h"

class SmartText;
namespace engine {
class GameObject;
class Image;
class InputField;
class Slider;
}  // namespace engine

// The settings screen: language, frame-rate cap, graphics level, the three volumes, one switch per
// notification channel, the creator code, and the repair that reloads the world without its cached
// files. Every change is stored at once and applied at once. One per in-game scene (IG::settingsMenu).
// Main thread.
class SettingsMenu final : public OverlayMenu {
public:
    static constexpr const char* NOTIFICATION_ROW_TEMPLATE = "NotificationSettingRow";

    // ---- bound to the widgets when the scene is built
    void onSoundVolumeChange(float value);
    void onMusicVolumeChange(float value);
    void onAmbienceVolumeChange(float value);
    // The next entry of each table, wrapping to the first past the last; stored and applied.
    void rotateLanguage();
    void rotateFps();
    void rotateGraphicsLevel();
    // Inverts the channel's switch.
    void switchNotificationSetting(const std::string& channel);
    void saveCreatorCode();
    // Declares the world's cached files stale and reloads the world at once.
    void repairGame();

    // The sliders, the notification switches, the language and the creator code as stored.
    void redisplay();

    // ---- set when the scene is built
    engine::Image* langImage = nullptr;
    SmartText* langText = nullptr;
    SmartText* fpsText = nullptr;
    SmartText* graphicsLevelText = nullptr;
    engine::Slider* soundVolume = nullptr;
    engine::Slider* musicVolume = nullptr;
    engine::Slider* ambienceVolume = nullptr;
    std::string notificationSettingPrefab = NOTIFICATION_ROW_TEMPLATE;  // label, off child, on child
    engine::GameObject* notificationSettingListParent = nullptr;
    engine::InputField* creatorCodeInputField = nullptr;

    // ---- set up once, when the menu first starts; every change goes through the menu afterwards
    std::optional<RotatingIndex> languageRotator;
    std::optional<RotatingIndex> fpsRotator;
    std::optional<RotatingIndex> graphicsLevelRotator;

    void start() override;

    // The menu (closed) under parent, with its notification row template registered.
    static SettingsMenu* build(engine::GameObject& parent);

private:
    void showLanguage();
    void showFps();
    void showGraphicsLevel();

    engine::Event<float>::Subscription soundChanged, musicChanged, ambienceChanged;
};
