/*
 * Decides whether detailed logs are shown, from the editor flag or from a list of device
 * identifiers that a mutex guards, so the list can be replaced while other threads ask.
 */
#include "core/geometry/Config.h"

#include <algorithm>
#include <mutex>

#include "engine/Engine.h"

namespace {

std::mutex devicesLock;
std::vector<std::string> developerDevices;  // guarded by devicesLock

bool isDeviceIdForm(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

bool Config::shouldShowDetailedLogs() {
    engine::Engine* e = engine::Engine::current();
    if (!e) return false;
    if (e->app().isEditor) return true;
    // Without a running engine or inside the editor the answer is given above, without taking the
    // lock.
    const std::string& id = e->app().deviceId;
    std::lock_guard lock(devicesLock);
    return std::find(developerDevices.begin(), developerDevices.end(), id) != developerDevices.end();
}

void Config::setDeveloperDevices(std::vector<std::string> deviceIds) {
    // Filtering happens on the caller's own copy before the lock is taken. The new list then
    // replaces the old one, so an empty or wholly invalid list leaves no developer device.
    std::erase_if(deviceIds, [](const std::string& id) { return !isDeviceIdForm(id); });
    std::lock_guard lock(devicesLock);
    developerDevices = std::move(deviceIds);
}
