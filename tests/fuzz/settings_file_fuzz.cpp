// The global settings file's reader on arbitrary bytes: whatever the file holds, the settings load,
// every key reads as a value of its default's kind (a damaged file reads as empty), and the typed
// reads never throw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzHome.h"
#include "core/storage/SettingsManager.h"

namespace {

bool sameKind(const nlohmann::json& value, const nlohmann::json& def) {
    if (def.is_number()) return value.is_number();
    if (def.is_boolean()) return value.is_boolean();
    return value.is_string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzHome& home = FuzzHome::get();
    FuzzHome::put(home.homeDir() + "settings", std::string_view(reinterpret_cast<const char*>(data), size));
    SettingsManager::initGlobalSettings();
    for (const std::string& key : SettingsManager::globalKeys()) {
        if (key == SettingsManager::loginTokenKey) continue;  // kept by the credential store, not the file
        const nlohmann::json def = SettingsManager::getDefaultGlobalDiskSetting(key);
        if (!sameKind(SettingsManager::readGlobalDiskSetting(key), def)) std::abort();
        if (def.is_number_integer()) {
            (void)SettingsManager::readGlobalDiskSettingAs<int32_t>(key);
            (void)SettingsManager::readGlobalDiskSettingAs<int64_t>(key);
        } else if (def.is_number()) {
            (void)SettingsManager::readGlobalDiskSettingAs<float>(key);
        } else if (def.is_boolean()) {
            (void)SettingsManager::readGlobalDiskSettingAs<bool>(key);
        } else {
            (void)SettingsManager::readGlobalDiskSettingAs<std::string>(key);
        }
    }
    return 0;
}
