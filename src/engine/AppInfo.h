#pragma once

#include <cstdint>
#include <string>

namespace engine {

// What the engine tells about the app and the device, and the settings it applies.
struct AppInfo {
    // Pixels at each screen edge that the device covers or rounds off.
    struct Insets {
        float left = 0.f, right = 0.f, top = 0.f, bottom = 0.f;
    };

    std::string version = "1.0.0";
    std::string persistentDataPath;  // set by the front end or a test; a writable folder
    std::string systemLanguage = "English";
    std::string deviceId = "desktop-device";
    std::string platformName = "Desktop";
    bool isEditor = false;
    int targetFrameRate = 60;
    int qualityLevel = 2;
    float shadowDistance = 150.f;
    float lodBias = 1.f;
    int timeZoneOffsetMinutes = 0;  // offset of local time from UTC
    int screenWidth = 1080;
    int screenHeight = 1920;
    float screenDpi = 420.f;
    Insets safeAreaInsets;  // a setting of the device; zero on the desktop
};

}  // namespace engine
