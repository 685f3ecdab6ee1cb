#pragma once

#include <exception>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/geometry/RotatingIndex.h"
#include "engine/AudioClip.h"
#include "engine/Component.h"

namespace engine {
class GameObject;
}

// The registry of every sound and playlist of the app, a component of the registry G. What the
// engine's editor would hold is filled by build() from the game's sound manifest.
class SoundStorage final : public engine::Component {
public:
    struct Sound {
        std::optional<engine::AudioClip> clip_DE;
        float volume = 1.f;  // relative to the setting "soundVolume"
        // Below 0: playback starts that far into the clip; above 0: it starts that much later.
        float delay = 0.f;  // seconds
        // The entity scene objects let this sound play to its end instead of cutting it.
        bool forceFinish = false;
    };
    using Playlist = std::vector<engine::AudioClip>;

    // ---- named sounds
    Sound standardButton, standardButton2, selectTickButton, buildingFinishedNotification, buildingStart,
        unitStart, researchStart, unitResearched, otherResearched, countdown, enterCity, questClaim, clanJoin,
        chatOpen, gemUsage, inAppPurchase, researchFinishedPopupOpen, ruineClicked, tuppesSend, tuppesFinish,
        itemCraft, chestOpen, singleItemFlyingOutOfChest, flagLootSpawnSound, itemEquip, unitSelectBarracks,
        inventoryItemSelect, resourceUpgrade, vellmarkIsWinningWarning, eplorerBackLootMenuSound,
        pirateBaseLootMenuSound, gameStartMelody, tutorialTalkMale, tutorialTalkFemale, citySiegeSound,
        pathPlanSound, pathPlanFightSound;
    std::vector<Sound> pirateVoiceLines;
    Sound resourceSpreadSound, campaignBeginSoundHorn, campaignBeginSoundDrums, campaignSoundLoss,
        campaignSoundWin, campaignSoundStar, campaignSoundNoStar, campaignFightBegins, campaignWoosh;

    // ---- selection voices
    std::vector<Sound> navalSelectBasic, navalSelectSpecial, landSelectBasic, landSelectSpecial;

    // ---- playlists
    Playlist cityAmbient, forgeAmbient;
    Playlist civSoundTracks;  // one per civilisation, by civilisation id
    Playlist menuSoundTracks, campaignSoundTracks, mapMusic, mapAmbience;

    // Counts selections over all entities: every 7th one takes a special voice.
    static inline RotatingIndex basicSpecialCounter{6};
    static std::mt19937& prng();  // seeded from the clock

    // The voice played when the player selects a unit or city: a random one of the naval or land
    // voices, special on every 7th selection; none when that list is empty or the entity's series
    // is not in the world's tables (reported).
    template <class Entity>
    static const Sound* getPlayerEntitySelectedSound(const Entity& entity) {
        const SoundStorage* storage = ofApp();
        if (!storage) return nullptr;
        bool naval = false;
        try {
            naval = entity.getSeriesConfig().isNaval();
        } catch (const std::out_of_range& e) {
            reportLookup(e);
            return nullptr;
        }
        return storage->getSelectedSound(naval);
    }
    const Sound* getSelectedSound(bool naval) const;

    // The app's sounds and playlists, set on a fresh component of owner.
    static SoundStorage* build(engine::GameObject& owner);

private:
    // The app's sound registry (G's), or null before it exists.
    static const SoundStorage* ofApp();
    static void reportLookup(const std::exception& e);
};
