#pragma once

#include <cstdint>
#include <string>

namespace engine {

// What the engine tells about the app and the device, and the settings it applies.
struct AppInfo {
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
};

}  // namespace engine
