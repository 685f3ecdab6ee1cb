/*
 * Takes the program from the start screen to the login. Waking applies the stored device settings,
 * then the start requests the server configuration, and its answer drives the rest: read it, wipe
 * local files if asked, check the app version, show the login. A step that fails returns early and
 * leaves the loader active, so the login does not appear. The hooks are shared statics and have to
 * be installed before the loader wakes; an empty one is skipped, except that without a
 * configuration reader the start ends with a report.
 */
#include "core/app/AppStartLoader.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "core/app/AppUpdateOverlay.h"
#include "core/app/CoreServices.h"
#include "core/app/PrefabStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/DiskUtils.h"
#include "core/storage/SettingsManager.h"
#include "engine/Engine.h"

namespace {

void report(const std::string& message) {
    MyTaskManager::reportException(std::runtime_error(message));
}

// The stored index into a table of `size` entries; an index outside it is reported and the key's
// default is used (when that fits the table; else none).
std::optional<size_t> storedIndex(const std::string& key, size_t size) {
    int32_t index = SettingsManager::readGlobalDiskSettingAs<int32_t>(key);
    if (index >= 0 && static_cast<size_t>(index) < size) return static_cast<size_t>(index);
    report("SETTING " + key + " holds " + std::to_string(index) + ", outside its table of " +
           std::to_string(size) + "; the default is used");
    // The default is checked against the table too, since the table may be shorter than it
    // expects. With 3 entries, a stored 7 and a default of 1 give 1; a default of 5 gives none,
    // and the caller then leaves its setting alone.
    auto def = SettingsManager::getDefaultGlobalDiskSetting(key);
    if (def.is_number_integer() && def.get<int64_t>() >= 0 && static_cast<size_t>(def.get<int64_t>()) < size)
        return static_cast<size_t>(def.get<int64_t>());
    return std::nullopt;
}

}  // namespace

AppStartLoader* AppStartLoader::build(engine::GameObject& parent) {
    return parent.engine().createObject("AppStartLoader", &parent)->addComponent<AppStartLoader>();
}

void AppStartLoader::awake() {
    applyGraphicsLevel();
    applyFrameRate();
    if (hooks.resetNotifications) hooks.resetNotifications();
}

void AppStartLoader::applyGraphicsLevel() {
    const PrefabStorage* prefabs = CoreServices::S ? CoreServices::S->prefabStorage : nullptr;
    if (!prefabs) return;
    if (auto i = storedIndex("graphicslevel", prefabs->graphicSettings.size()))
        prefabs->graphicSettings[*i].apply();
}

void AppStartLoader::applyFrameRate() {
    auto& app = engine().app();
    // The editor returns before the stored cap is read, so a bad stored index is not reported
    // there.
    if (app.isEditor) {
        app.targetFrameRate = editorFrameRate;
        return;
    }
    const PrefabStorage* prefabs = CoreServices::S ? CoreServices::S->prefabStorage : nullptr;
    if (!prefabs) return;
    if (auto i = storedIndex("fpscap", prefabs->fpsCaps.size())) app.targetFrameRate = prefabs->fpsCaps[*i];
}

void AppStartLoader::start() {
    requestWithCallbackOnMe(true, "open/getConfig",
                            [this](const WebanswerSmall& answer) { onConfigAnswer(answer); });
}

void AppStartLoader::onConfigAnswer(const WebanswerSmall& answer) {
    // An unexpected answer has been reported by the request layer; the start screen stays as it is.
    if (!answer.asExpected()) return;

    // This text is reported when no reader is installed; an installed reader can replace it with
    // its own reason.
    std::string error = "nothing reads it";
    const std::optional<StartGate> config = hooks.readMainServerConfig
                                                ? hooks.readMainServerConfig(answer.text.value_or(""), &error)
                                                : std::nullopt;
    if (!config) {
        report("open/getConfig: the configuration cannot be read: " + error);
        return;
    }

    // A higher counter on the server means every local file may be stale: wipe all but the login token.
    const int32_t applied = SettingsManager::readGlobalDiskSettingAs<int32_t>("emergencyDataClearCounter");
    // Strictly lower only: 2 stored against 3 from the server wipes once and stores 3, after which
    // equal counters skip the wipe.
    if (applied < config->emergencyDataClearCounter) {
        DiskUtils::resetAllFiles();
        // Written after the wipe, which could otherwise remove the new value and make each later
        // start wipe again.
        SettingsManager::writeGlobalDiskSetting("emergencyDataClearCounter",
                                                config->emergencyDataClearCounter);
    }

    if (!CoreServices::S || !CoreServices::S->appUpdateOverlay)
        throw std::logic_error("the start needs the update overlay of G");
    // Comes after the wipe, so an outdated app has its files cleared as well. It then stops here
    // with the overlay shown and no login.
    if (!CoreServices::S->appUpdateOverlay->isMyGameVersionOkay(config->minimalFrontendVersionGoogle)) return;

    if (hooks.showLogin) hooks.showLogin(engine().app().isEditor);
    gameObject().setActive(false);
}
