#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// The four settings objects of the game, each a JSON object of keys and values with its own lock:
// - global disk settings: the file homedir + "settings" with a fixed set of 19 keys and defaults;
//   the login token "oberServerJWT" alone lives in the platform's credential store, never in the file;
// - world disk settings: the file world folder + "/0general" of the entered world;
// - global remote settings: the account's settings on the main server;
// - world remote settings: the player's settings on the joined world's server.
// A JSON null stands for "none" everywhere: reading an absent key gives null, writing null removes
// the key. Remote changes are sent whole with "saveSettings"; at most one save per object is in
// flight, and the newest snapshot follows when it ends, so an older snapshot never lands last.
class SettingsManager {
public:
    using json = nlohmann::json;

    // A global key outside the table of 19: a mistake in the game's code, not in the data.
    class MissingDefault : public std::logic_error {
    public:
        using std::logic_error::logic_error;
    };

    static constexpr const char* loginTokenKey = "oberServerJWT";
    // The default of "language": the languages read the settings, so they fill this themselves.
    // Empty: 0 (English).
    static inline int32_t (*defaultLanguageIndex)() = nullptr;

    // ---- global disk settings
    // Reads homedir + "settings" (missing or damaged: empty), then drops every key outside the table
    // and every value whose kind does not fit its key's default (reported). The file is not rewritten.
    static void initGlobalSettings();
    // The stored value, else the key's default (null for none). Throws MissingDefault for a key
    // outside the table.
    static json readGlobalDiskSetting(const std::string& key);
    // The stored value converted to T (int32_t, int64_t, float, double, bool or std::string); a value
    // that does not convert (wrong kind, out of T's range, a fraction for an integer) is reported and
    // the default is used instead. Throws MissingDefault for a key outside the table.
    template <class T>
    static T readGlobalDiskSettingAs(const std::string& key);
    // Sets the key (null: removes it) and rewrites the whole file; the login token goes to the
    // credential store instead. A failed write is reported; the change stays in memory.
    static void writeGlobalDiskSetting(const std::string& key, const json& value);
    static json getDefaultGlobalDiskSetting(const std::string& key);
    // The 19 keys in table order.
    static std::vector<std::string> globalKeys();

    // ---- world disk settings
    static void initWorldSettings(int32_t worldId, int64_t playerId);
    static json readWorldDiskSetting(const std::string& key);  // null before a world is entered
    // Sets or removes the key and rewrites "0general". Throws std::logic_error before a world was entered.
    static void writeWorldDiskSetting(const std::string& key, const json& value);

    // ---- remote settings
    // None or the empty text gives an empty object; else the text must be one JSON object, or this
    // throws (nlohmann::json::exception or std::runtime_error) and the object stays as it was.
    static void initGlobalRemoteSettings(const std::optional<std::string>& text);
    static void initRemoteWorldSettings(const std::optional<std::string>& text);
    static json readGlobalRemoteSetting(const std::string& key);
    static json readWorldRemoteSetting(const std::string& key);
    // Sets or removes the key, then sends the whole object with "saveSettings" to its server.
    // Throws std::logic_error before the object was loaded.
    static void writeGlobalRemoteSetting(const std::string& key, const json& value);
    static void writeWorldRemoteSetting(const std::string& key, const json& value);

    // ---- file paths (for tests and the wipes)
    static std::string globalDiskSettingsPath();
    static std::string worldDiskSettingsPath();

private:
    struct DiskObject;
    struct RemoteObject;
    static DiskObject& globalDisk();
    static DiskObject& worldDisk();
    static RemoteObject& globalRemote();
    static RemoteObject& worldRemote();
    static void initRemote(RemoteObject& o, const std::optional<std::string>& text);
    static json readRemote(RemoteObject& o, const std::string& key);
    static void writeRemote(RemoteObject& o, const std::string& key, const json& value);
    static void sendSave(RemoteObject& o, std::string snapshot, uint64_t generation);
    static void saveEnded(RemoteObject& o, uint64_t generation);
    static void writeDiskFile(const std::string& path, const json& object);
    static bool fitsDefaultKind(const json& value, const json& def);
    template <class T>
    static std::optional<T> convert(const json& value);
    static void reportBadValue(const std::string& key, const json& value);
};

template <class T>
std::optional<T> SettingsManager::convert(const json& v) {
    if constexpr (std::is_same_v<T, bool>) {
        if (v.is_boolean()) return v.get<bool>();
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (v.is_string()) return v.get<std::string>();
        return std::nullopt;
    } else if constexpr (std::is_integral_v<T>) {
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
            return static_cast<T>(u);
        }
        if (v.is_number_integer()) {
            auto i = v.get<int64_t>();
            if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                i > static_cast<int64_t>(std::numeric_limits<T>::max()))
                return std::nullopt;
            return static_cast<T>(i);
        }
        if (v.is_number_float()) {
            // A whole number written with a fraction part (3.0) still counts; 2.5 does not.
            double d = v.get<double>();
            if (!std::isfinite(d) || d != std::trunc(d) ||
                d < static_cast<double>(std::numeric_limits<T>::min()) ||
                d > static_cast<double>(std::numeric_limits<T>::max()))
                return std::nullopt;
            return static_cast<T>(d);
        }
        return std::nullopt;
    } else {
        static_assert(std::is_floating_point_v<T>, "settings convert to integers, floats, bools and strings");
        if (!v.is_number()) return std::nullopt;
        double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        if constexpr (std::is_same_v<T, float>) {
            if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
        }
        return static_cast<T>(d);
    }
}

template <class T>
T SettingsManager::readGlobalDiskSettingAs(const std::string& key) {
    json stored = readGlobalDiskSetting(key);
    if (auto v = convert<T>(stored)) return *v;
    json def = getDefaultGlobalDiskSetting(key);
    if (!stored.is_null()) reportBadValue(key, stored);
    if (auto v = convert<T>(def)) return *v;
    return T{};
}
