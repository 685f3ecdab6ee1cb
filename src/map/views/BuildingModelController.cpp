/*
 * Keeps a building model in step with its level, its upgrade state and whether its menu was
 * opened. openMenu() stores the opening in the world's settings, and updateClickIndicator() reads
 * it back.
 */
#include "map/views/BuildingModelController.h"

#include "account/G.h"
#include "core/audio/MainSoundSystem.h"
#include "core/audio/SoundStorage.h"
#include "core/storage/SettingsManager.h"
#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "map/views/InnerCityMenu.h"

std::string BuildingModelController::everClickedKey(const InnerCityMenu& m) {
    return "everClickedBuilding-" + enumName(m.type);
}

void BuildingModelController::updateLook(int32_t level, bool isInUpgrade) {
    if (bauarbeiter) {
        bauarbeiter->setActive(isInUpgrade);
        if (auto* source = bauarbeiter->getComponent<engine::AudioSource>()) {
            const nlohmann::json volume = SettingsManager::readGlobalDiskSetting("ambienceVolume");
            // A setting that is not a number leaves the source's volume as it was.
            if (volume.is_number()) source->volume = volume.get<float>();
        }
    }
    // At level 2, parts 0, 1 and 2 show; at level -1 none do.
    for (size_t k = 0; k < partsPerLevel.size(); ++k)
        if (partsPerLevel[k]) partsPerLevel[k]->setActive(level >= static_cast<int32_t>(k));
    updateClickIndicator(level > 0);
}

void BuildingModelController::updateClickIndicator(bool minLevel1) {
    if (!clickIndicator) return;
    // Only a stored true counts as clicked, so a model without a menu keeps its marker.
    const bool clicked = menu && SettingsManager::readWorldDiskSetting(everClickedKey(*menu)) == true;
    clickIndicator->setActive(minLevel1 && !clicked);
}

void BuildingModelController::openMenu() {
    if (G::S && G::S->mainSoundSystem && G::S->soundStorage)
        G::S->mainSoundSystem->playGlobalSound(G::S->soundStorage->standardButton);
    if (!menu) return;
    menu->open(false);
    SettingsManager::writeWorldDiskSetting(everClickedKey(*menu), true);
    // Must follow the write, because the marker's state is read from the setting.
    updateClickIndicator(true);
}
