/*
 * Fills the registry of sounds and playlists and picks the voice for a selected unit or city.
 * build walks a table that pairs each named sound with its clip, then sets the voice lists and
 * generates the playlists from numbered names. The random generator is shared with the playlists
 * of the sound system, which draw their start track from it. Sounds are handed out as pointers
 * into the registry, so they stay valid only while the component lives and its voice lists are not
 * changed.
 */
#include "core/audio/SoundStorage.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "core/app/CoreServices.h"
#include "core/net/MyTaskManager.h"
#include "engine/GameObject.h"

namespace {

// The manifest of the game's sounds: clip name and length in seconds.
struct ClipEntry {
    // A pointer to a member, not to an object: it names the field to fill, and build applies it to
    // the new component.
    SoundStorage::Sound SoundStorage::*field;
    const char* clip;
    float length;
    float volume = 1.f;
};

// A named sound without an entry here keeps an empty clip, and playGlobalSound then returns null
// for it. A new Sound field therefore needs a line in this table too.
const ClipEntry SOUND_MANIFEST[] = {
    {&SoundStorage::standardButton, "ui/click", 0.15f},
    {&SoundStorage::standardButton2, "ui/click2", 0.2f},
    {&SoundStorage::selectTickButton, "ui/tick", 0.1f},
    {&SoundStorage::buildingFinishedNotification, "notify/building_finished", 1.5f},
    {&SoundStorage::buildingStart, "city/building_start", 1.2f},
    {&SoundStorage::unitStart, "city/unit_start", 1.0f},
    {&SoundStorage::researchStart, "research/start", 1.3f},
    {&SoundStorage::unitResearched, "research/unit", 2.0f},
    {&SoundStorage::otherResearched, "research/other", 2.0f},
    {&SoundStorage::countdown, "hud/countdown", 11.0f},
    {&SoundStorage::enterCity, "city/enter", 1.6f},
    {&SoundStorage::questClaim, "quest/claim", 1.4f},
    {&SoundStorage::clanJoin, "social/clan_join", 1.8f},
    {&SoundStorage::chatOpen, "social/chat_open", 0.4f},
    {&SoundStorage::gemUsage, "shop/gems", 0.9f},
    {&SoundStorage::inAppPurchase, "shop/purchase", 2.2f},
    {&SoundStorage::researchFinishedPopupOpen, "research/finished_popup", 1.7f},
    {&SoundStorage::ruineClicked, "map/ruin", 0.8f},
    {&SoundStorage::tuppesSend, "explorer/send", 1.1f},
    {&SoundStorage::tuppesFinish, "explorer/finish", 1.5f},
    {&SoundStorage::itemCraft, "forge/craft", 1.6f},
    {&SoundStorage::chestOpen, "forge/chest_open", 2.4f},
    {&SoundStorage::singleItemFlyingOutOfChest, "forge/item_fly", 0.5f},
    {&SoundStorage::flagLootSpawnSound, "flags/loot", 0.7f},
    {&SoundStorage::itemEquip, "forge/equip", 0.6f},
    {&SoundStorage::unitSelectBarracks, "city/barracks_select", 0.5f},
    {&SoundStorage::inventoryItemSelect, "forge/item_select", 0.3f},
    {&SoundStorage::resourceUpgrade, "city/resource_upgrade", 1.0f},
    {&SoundStorage::vellmarkIsWinningWarning, "hud/vellmark_winning", 3.0f},
    {&SoundStorage::eplorerBackLootMenuSound, "explorer/loot_menu", 1.9f},
    {&SoundStorage::pirateBaseLootMenuSound, "pirates/loot_menu", 1.9f},
    {&SoundStorage::gameStartMelody, "music/game_start", 6.0f},
    {&SoundStorage::tutorialTalkMale, "tutorial/talk_male", 0.6f},
    {&SoundStorage::tutorialTalkFemale, "tutorial/talk_female", 0.6f},
    {&SoundStorage::citySiegeSound, "map/city_siege", 2.5f},
    {&SoundStorage::pathPlanSound, "map/path_plan", 0.2f},
    {&SoundStorage::pathPlanFightSound, "map/path_plan_fight", 0.3f},
    {&SoundStorage::resourceSpreadSound, "hud/resource_spread", 1.2f},
    {&SoundStorage::campaignBeginSoundHorn, "campaign/horn", 2.8f},
    {&SoundStorage::campaignBeginSoundDrums, "campaign/drums", 3.2f},
    {&SoundStorage::campaignSoundLoss, "campaign/loss", 3.5f},
    {&SoundStorage::campaignSoundWin, "campaign/win", 3.5f},
    {&SoundStorage::campaignSoundStar, "campaign/star", 0.8f},
    {&SoundStorage::campaignSoundNoStar, "campaign/no_star", 0.8f},
    {&SoundStorage::campaignFightBegins, "campaign/fight_begins", 1.5f},
    {&SoundStorage::campaignWoosh, "campaign/woosh", 0.4f},
};

// The values are matched to the members of Sound by position, so reordering that struct would
// change their meaning. The result has delay 0 and so starts at once.
SoundStorage::Sound sound(const char* clip, float length, float volume = 1.f) {
    return {engine::AudioClip{clip, length}, volume, 0.f, false};
}

// Numbers the clips from 1 and makes each 7 s longer than the one before: "music/menu" with 3
// tracks and 140 s gives music/menu1 with 147 s, music/menu2 with 154 s and music/menu3 with 161
// s. These lengths also time the change of tracks, since nextTrack waits for the clip length plus
// its gap.
SoundStorage::Playlist tracks(const std::string& prefix, int count, float length) {
    SoundStorage::Playlist out;
    for (int i = 1; i <= count; ++i)
        out.push_back({prefix + std::to_string(i), length + 7.f * static_cast<float>(i)});
    return out;
}

}  // namespace

// Seeded once, on the first call, with the low 32 bits of the clock's milliseconds; later calls
// continue the same sequence.
std::mt19937& SoundStorage::prng() {
    static std::mt19937 generator(
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count()));
    return generator;
}

const SoundStorage* SoundStorage::ofApp() {
    const CoreServices* g = CoreServices::S;
    return g ? g->soundStorage : nullptr;
}

// Defined here so that the voice lookup template in the header can report an exception without the
// header including the task manager.
void SoundStorage::reportLookup(const std::exception& e) {
    MyTaskManager::reportException(e);
}

// Null stands for no voice, which playGlobalSound accepts and ignores.
const SoundStorage::Sound* SoundStorage::getSelectedSound(bool naval) const {
    // The counter is static, so this const method can advance it. It moves before the list is
    // checked, so a selection that finds an empty list counts as well.
    const bool special = basicSpecialCounter.getNext() == 0;
    const std::vector<Sound>& list = special ? (naval ? navalSelectSpecial : landSelectSpecial)
                                             : (naval ? navalSelectBasic : landSelectBasic);
    // Needed before the draw: size() - 1 on an empty list would wrap around to the largest size_t
    // and give an index far outside the list.
    if (list.empty()) return nullptr;
    std::uniform_int_distribution<size_t> pick(0, list.size() - 1);
    return &list[pick(prng())];
}

// Has to run before MainSoundSystem wakes, because that component copies the playlists then and
// does not see tracks set later.
SoundStorage* SoundStorage::build(engine::GameObject& owner) {
    auto* s = owner.addComponent<SoundStorage>();
    for (const ClipEntry& e : SOUND_MANIFEST) s->*(e.field) = sound(e.clip, e.length, e.volume);
    s->pirateVoiceLines = {sound("pirates/voice1", 1.4f), sound("pirates/voice2", 1.6f),
                           sound("pirates/voice3", 1.2f)};
    s->navalSelectBasic = {sound("voices/naval_basic1", 0.9f), sound("voices/naval_basic2", 1.0f)};
    s->navalSelectSpecial = {sound("voices/naval_special1", 1.6f)};
    s->landSelectBasic = {sound("voices/land_basic1", 0.8f), sound("voices/land_basic2", 0.9f),
                          sound("voices/land_basic3", 0.8f)};
    s->landSelectSpecial = {sound("voices/land_special1", 1.5f), sound("voices/land_special2", 1.7f)};
    s->cityAmbient = tracks("ambience/city", 2, 90.f);
    s->forgeAmbient = tracks("ambience/forge", 1, 75.f);
    // The clip numbers start at 1 but the positions at 0, so position 0 holds music/civ1 and
    // position 7 holds music/civ8.
    s->civSoundTracks = tracks("music/civ", 8, 150.f);
    s->menuSoundTracks = tracks("music/menu", 3, 140.f);
    s->campaignSoundTracks = tracks("music/campaign", 3, 130.f);
    s->mapMusic = tracks("music/map", 5, 160.f);
    s->mapAmbience = tracks("ambience/map", 3, 100.f);
    return s;
}
