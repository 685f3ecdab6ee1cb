/*
 * Keeps four JSON objects of settings in memory, each behind its own mutex: global and per-world
 * ones saved to disk, and global and per-world ones saved to a server. Reads answer from memory; a
 * write changes the object and then saves the whole of it, not just the changed key. Global disk
 * settings are checked against a table of defaults, while the login token goes to the platform's
 * credential store instead. Server saves run one at a time per object, and an init counter
 * separates them from saves of an object that has since been replaced. Each object needs its init
 * before its first write.
 */
#include "core/storage/SettingsManager.h"

#include <algorithm>

#include "core/app/CoreServices.h"
#include "core/geometry/MyHashMap.h"
#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/net/NetworkManager.h"
#include "core/storage/DiskUtils.h"
#include "platform/Platform.h"

namespace {

using json = nlohmann::json;
using Default = json (*)();

// The disk loads the settings once its folders are there. Filled before main, so that every
// DiskUtils::init of a program that has settings loads them.
[[maybe_unused]] const bool settingsLoadedByTheDisk = [] {
    // Both pointers are constant-initialized to null, so no later static initialization can
    // overwrite what is stored here.
    DiskUtils::loadGlobalSettings = &SettingsManager::initGlobalSettings;
    DiskUtils::loadWorldSettings = &SettingsManager::initWorldSettings;
    return true;
}();

// The global keys in table order, each with the function that makes its default anew at every read.
const MyHashMap<std::string, Default>& globalSettingKeys() {
    // Built on the first call and unchanged afterwards, so lookups need no lock.
    static const MyHashMap<std::string, Default> keys = [] {
        MyHashMap<std::string, Default> m;
        m.insert("language", [] {
            // Asked at each read, so the function may be set after this table is built; without
            // one the index is 0.
            return json(SettingsManager::defaultLanguageIndex ? SettingsManager::defaultLanguageIndex() : 0);
        });
        m.insert("graphicslevel", [] { return json(0); });
        m.insert("fpscap", [] { return json(0); });
        m.insert("musicVolume", [] { return json(0.5); });
        m.insert("soundVolume", [] { return json(1); });
        m.insert("ambienceVolume", [] { return json(1); });
        // The only null default. It means "no token", and fitsDefaultKind must treat it as a text.
        m.insert(SettingsManager::loginTokenKey, [] { return json(); });
        m.insert("last_played_server_instance_id", [] { return json(-1); });
        m.insert("last_friend_invite_event-timestamp", [] { return json(0); });
        m.insert("last_rate_us_event-timestamp", [] { return json(0); });
        m.insert("preferred_world_type", [] { return json(0); });
        m.insert("notification_General", [] { return json(true); });
        m.insert("notification_Building Upgraded", [] { return json(true); });
        m.insert("notification_Expedition Finished", [] { return json(true); });
        m.insert("notification_Research Finished", [] { return json(true); });
        m.insert("emergencyDataClearCounter", [] { return json(0); });
        m.insert("forceExternalPayment", [] { return json(false); });
        m.insert("dev_login_username", [] { return json("developer"); });
        m.insert("dev_login_dontkick", [] { return json(false); });
        return m;
    }();
    return keys;
}

const Default* findKey(const std::string& key) {
    return globalSettingKeys().tryGet(key);
}

// Turns a key missing from the table into an exception, so a mistyped key fails at its first read
// instead of passing as null.
Default requireKey(const std::string& key) {
    if (const Default* k = findKey(key)) return *k;
    throw SettingsManager::MissingDefault("MISSING DEFAULT SETTING FOR: " + key);
}

void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

// Settings are written back as they were read; a text with broken UTF-8 is repaired, not a reason to lose
// the whole file.
std::string dumpIndented(const json& j) {
    // The default error handler would throw on invalid UTF-8; this one writes a replacement
    // character for it. Non-ASCII text stays unescaped.
    return j.dump(2, ' ', false, json::error_handler_t::replace);
}
std::string dumpCompact(const json& j) {
    // An indent of -1 puts everything on one line, for sending.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// The lock guards both the object and its path. It is also held while the file is written, so two
// writers cannot save their states in the wrong order.
struct SettingsManager::DiskObject {
    std::mutex lock;
    std::optional<json> object;  // none before its init
    std::string path;
};

struct SettingsManager::RemoteObject {
    RemoteObject(bool main, const char* what) : mainServer(main), name(what) {}
    std::mutex lock;
    std::optional<json> object;  // none before its init
    const bool mainServer;
    const char* const name;
    bool inFlight = false;               // a "saveSettings" of this object is running
    std::optional<std::string> pending;  // the newest snapshot, to send when the running save ends
    uint64_t generation = 0;             // counts the inits; a save of an earlier object ends unheard
};

SettingsManager::DiskObject& SettingsManager::globalDisk() {
    static DiskObject o;
    return o;
}
SettingsManager::DiskObject& SettingsManager::worldDisk() {
    static DiskObject o;
    return o;
}
SettingsManager::RemoteObject& SettingsManager::globalRemote() {
    static RemoteObject o(true, "global remote settings");
    return o;
}
SettingsManager::RemoteObject& SettingsManager::worldRemote() {
    static RemoteObject o(false, "world remote settings");
    return o;
}

std::vector<std::string> SettingsManager::globalKeys() {
    return globalSettingKeys().keys();
}

// Compares kinds, not exact types: with the default 0.5 for "musicVolume", a stored 1 fits, but
// "1" or null does not. Ranges are not checked.
bool SettingsManager::fitsDefaultKind(const json& value, const json& def) {
    if (def.is_number()) return value.is_number();
    if (def.is_boolean()) return value.is_boolean();
    return value.is_string();  // texts, and the login token whose default is none
}

void SettingsManager::reportBadValue(const std::string& key, const json& value) {
    report("SETTING " + key + " holds an unusable value (" + std::string(value.type_name()) +
           "); the default is used");
}

// ---- global disk settings

void SettingsManager::initGlobalSettings() {
    // DiskUtils::init calls this after releasing its home lock, which getHomeDir takes again. The
    // folder ends in a slash, giving for example "GameFiles/settings".
    std::string path = DiskUtils::getHomeDir() + "settings";
    // A missing or damaged file becomes an empty object, so every key then reads as its default.
    json loaded = DiskUtils::readFileAsJson(path).value_or(json::object());
    // Filters a local copy before taking the lock, so other threads see either the old object or
    // the finished new one. The file itself keeps the dropped keys until the next write. Erasing
    // invalidates the iterator, so the loop goes on from the one erase returns.
    for (auto it = loaded.begin(); it != loaded.end();) {
        const Default* makeDefault = findKey(it.key());
        if (!makeDefault || it.key() == loginTokenKey) {
            // Unknown keys are dropped silently; the login token never belongs in this file.
            it = loaded.erase(it);
        } else if (!fitsDefaultKind(*it, (*makeDefault)())) {
            reportBadValue(it.key(), *it);
            it = loaded.erase(it);
        } else {
            ++it;
        }
    }
    auto& o = globalDisk();
    std::lock_guard lock(o.lock);
    o.path = path;
    o.object = std::move(loaded);
}

json SettingsManager::readGlobalDiskSetting(const std::string& key) {
    // Comes first so that an unknown key throws in every state, even before init.
    const Default makeDefault = requireKey(key);
    if (key == loginTokenKey) {
        // The store may deliver a report along with a value; the report is passed on and the value
        // is still returned. No token reads as null.
        auto read = platform::Platform::current().credentials->get(loginTokenKey);
        if (!read.report.empty()) report("SETTING " + key + ": " + read.report);
        return read.value ? json(*read.value) : json();
    }
    auto& o = globalDisk();
    std::lock_guard lock(o.lock);
    // Before init there is no object, and the default is returned rather than an error. Writing is
    // stricter and throws.
    if (o.object) {
        if (auto it = o.object->find(key); it != o.object->end()) return *it;
    }
    return makeDefault();
}

// Null means "forget this key": it is erased, and the next read gives the default again. The token
// follows the same rule through remove.
void SettingsManager::writeGlobalDiskSetting(const std::string& key, const json& value) {
    if (key == loginTokenKey) {
        if (!value.is_null() && !value.is_string()) throw std::logic_error("the login token is a text");
        auto& store = *platform::Platform::current().credentials;
        auto result = value.is_null() ? store.remove(loginTokenKey)
                                      : store.set(loginTokenKey, value.get<std::string>());
        // A report is passed on even when the operation succeeded, and a failure is reported even
        // without a text.
        if (!result.report.empty() || !result.ok) report("SETTING " + key + ": " + result.report);
        return;
    }
    auto& o = globalDisk();
    std::lock_guard lock(o.lock);
    if (!o.object) throw std::logic_error("global settings written before DiskUtils::init");
    if (value.is_null())
        o.object->erase(key);
    else
        (*o.object)[key] = value;
    writeDiskFile(o.path, *o.object);
}

json SettingsManager::getDefaultGlobalDiskSetting(const std::string& key) {
    return requireKey(key)();
}

std::string SettingsManager::globalDiskSettingsPath() {
    auto& o = globalDisk();
    std::lock_guard lock(o.lock);
    return o.path;
}

// Failures are reported, not thrown. The caller has already changed the object, so the new value
// holds for this run, and the next successful write saves it too.
void SettingsManager::writeDiskFile(const std::string& path, const json& object) {
    try {
        DiskUtils::writeFileWhole(path, dumpIndented(object));
    } catch (const std::exception& e) {
        report(std::string("SETTINGS NOT SAVED: ") + e.what());
    }
}

// ---- world disk settings

void SettingsManager::initWorldSettings(int32_t worldId, int64_t playerId) {
    // World settings have no table of defaults, so whatever keys the file holds are kept. Entering
    // another world replaces both path and object under one lock, so a write cannot put one
    // world's values into another world's file.
    std::string path = DiskUtils::getWorldFilesPath(worldId, playerId) + "/0general";
    json loaded = DiskUtils::readFileAsJson(path).value_or(json::object());
    auto& o = worldDisk();
    std::lock_guard lock(o.lock);
    o.path = path;
    o.object = std::move(loaded);
}

json SettingsManager::readWorldDiskSetting(const std::string& key) {
    auto& o = worldDisk();
    std::lock_guard lock(o.lock);
    // A missing key and a world not yet entered both read as null; the caller supplies its own
    // default.
    if (!o.object) return json();
    auto it = o.object->find(key);
    return it == o.object->end() ? json() : *it;
}

void SettingsManager::writeWorldDiskSetting(const std::string& key, const json& value) {
    auto& o = worldDisk();
    std::lock_guard lock(o.lock);
    if (!o.object) throw std::logic_error("world settings written before a world was entered");
    if (value.is_null())
        o.object->erase(key);
    else
        (*o.object)[key] = value;
    writeDiskFile(o.path, *o.object);
}

std::string SettingsManager::worldDiskSettingsPath() {
    auto& o = worldDisk();
    std::lock_guard lock(o.lock);
    return o.path;
}

// ---- remote settings

void SettingsManager::initGlobalRemoteSettings(const std::optional<std::string>& text) {
    initRemote(globalRemote(), text);
}
void SettingsManager::initRemoteWorldSettings(const std::optional<std::string>& text) {
    initRemote(worldRemote(), text);
}
json SettingsManager::readGlobalRemoteSetting(const std::string& key) {
    return readRemote(globalRemote(), key);
}
json SettingsManager::readWorldRemoteSetting(const std::string& key) {
    return readRemote(worldRemote(), key);
}
void SettingsManager::writeGlobalRemoteSetting(const std::string& key, const json& value) {
    writeRemote(globalRemote(), key, value);
}
void SettingsManager::writeWorldRemoteSetting(const std::string& key, const json& value) {
    writeRemote(worldRemote(), key, value);
}

// Parsing happens before the lock and before any change, so a malformed text or a non-object
// throws and leaves the previous object, its waiting snapshot and its running save untouched. An
// absent or empty text starts an empty object.
void SettingsManager::initRemote(RemoteObject& o, const std::optional<std::string>& text) {
    json parsed = json::object();
    if (text && !text->empty()) {
        parsed = json::parse(*text);
        if (!parsed.is_object()) {
            throw std::runtime_error(std::string(o.name) + ": the server's text is " + parsed.type_name() +
                                     ", not an object");
        }
    }
    std::lock_guard lock(o.lock);
    o.object = std::move(parsed);
    // A snapshot of the object being replaced must not reach the server as the new object's state,
    // and a save of it that is still running must not hold back the new object's saves.
    o.pending.reset();
    o.inFlight = false;
    // Example: a save of generation 1 is running when init makes it 2. A new write starts its own
    // save at once, and the late answer, carrying 1, is ignored by saveEnded instead of clearing
    // the new save's flag.
    ++o.generation;
}

json SettingsManager::readRemote(RemoteObject& o, const std::string& key) {
    std::lock_guard lock(o.lock);
    if (!o.object) return json();
    auto it = o.object->find(key);
    return it == o.object->end() ? json() : *it;
}

void SettingsManager::writeRemote(RemoteObject& o, const std::string& key, const json& value) {
    std::lock_guard lock(o.lock);
    if (!o.object) throw std::logic_error(std::string(o.name) + " written before they were loaded");
    if (value.is_null())
        o.object->erase(key);
    else
        (*o.object)[key] = value;
    // Taken under the lock, so it is one consistent state. Because it holds all keys, skipping an
    // older snapshot loses nothing: for three quick writes the first is sent, the second waits,
    // the third replaces it, and two requests carry everything.
    std::string snapshot = dumpCompact(*o.object);
    if (o.inFlight) {
        o.pending = std::move(snapshot);  // replaces an older waiting snapshot: only the newest matters
        return;
    }
    // Set before sendSave, which clears it again when nothing can be sent; the other order would
    // leave it set with no answer to come.
    o.inFlight = true;
    sendSave(o, std::move(snapshot), o.generation);
}

// With the object's lock held.
void SettingsManager::sendSave(RemoteObject& o, std::string snapshot, uint64_t generation) {
    CoreServices* g = CoreServices::S;
    if (!g || !g->networkManager) {
        // With the flag cleared, the next write tries again, and its snapshot includes the values
        // that stayed local.
        o.inFlight = false;
        report(std::string("saveSettings: no request layer; the ") + o.name + " stay local");
        return;
    }
    // Only world settings need a joined world; the global ones go to the main server.
    if (!o.mainServer && !g->networkManager->getCurrentGameServerInstance()) {
        o.inFlight = false;
        report(std::string("saveSettings: no world joined; the ") + o.name + " stay local");
        return;
    }
    // The objects are function-local statics, so this pointer outlives any init, which replaces
    // the contents but not the RemoteObject.
    RemoteObject* target = &o;
    g->requestWithCallbackOnMe(
        o.mainServer, "saveSettings",
        [target, generation](const WebanswerSmall&) { saveEnded(*target, generation); },
        Utils::encodeSingle(snapshot), true);
}

// Main thread, when a save's answer has arrived (whatever it was): the newest waiting snapshot goes next.
void SettingsManager::saveEnded(RemoteObject& o, uint64_t generation) {
    std::lock_guard lock(o.lock);
    // The answer belongs to a replaced object; the flag and the waiting snapshot now belong to its
    // successor.
    if (generation != o.generation) return;
    if (o.pending) {
        std::string next = std::move(*o.pending);
        o.pending.reset();
        // The flag stays set across the handover, so a write made meanwhile waits as the next
        // snapshot and does not start a second save.
        sendSave(o, std::move(next), generation);
    } else {
        o.inFlight = false;
    }
}
