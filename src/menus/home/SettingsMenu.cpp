/*
 * Shows the stored settings in widgets and sends each change to storage and to the part of the
 * game it affects. start fills the three rotators from the stored or active values and draws their
 * labels; afterwards a rotate method steps its rotator, passes the new index on and redraws the
 * label. redisplay copies the remaining stored values into the widgets and rebuilds the
 * notification rows. build creates the object tree and wires the widgets, but the rotators stay
 * empty until start, which is why the show and rotate methods test them first.
 */
#include "menus/home/SettingsMenu.h"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "account/SystemNotificationManager.h"
#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/app/ToastManager.h"
#include "core/audio/MainSoundSystem.h"
#include "core/geometry/Utils.h"
#include "core/lang/LanguageStorage.h"
#include "core/net/MyTaskManager.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartButton.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/CEO.h"
#include "menus/social/InGameSocial.h"
#include "menus/city/MenuText.h"

namespace {

constexpr const char* CREATOR_CODE = "creator_code";

// The disk key of a channel's switch: "news" becomes "notification_news". Drawing and flipping a
// switch both go through here, so they cannot drift apart to different keys.
std::string notificationKey(const std::string& channel) {
    return "notification_" + channel;
}

// Null while there is no G::S or no prefab storage yet; callers then treat the cap and graphics
// tables as empty.
const PrefabStorage* prefabs() {
    return G::S ? G::S->prefabStorage : nullptr;
}

// A rotator over `count` entries set to the stored index of `key`. An index outside the table (an old
// or edited file) would read past it: entry 0 stands in, reported, and outOfTable tells the caller to
// apply it.
RotatingIndex storedRotator(const std::string& key, size_t count, bool& outOfTable) {
    // RotatingIndex takes the highest index, not the count: 4 entries give 3. An empty table gives
    // 0 instead of -1.
    RotatingIndex rotator(count == 0 ? 0 : static_cast<int32_t>(count) - 1);
    const int32_t stored = SettingsManager::readGlobalDiskSettingAs<int32_t>(key);
    // With 3 entries, 0 to 2 pass, while -1 and 3 are replaced. With an empty table no value can
    // pass, so a missing prefab storage is reported here too.
    outOfTable = stored < 0 || static_cast<size_t>(stored) >= count;
    if (outOfTable) {
        MyTaskManager::reportException(std::runtime_error("SETTING " + key + " holds " +
                                                          std::to_string(stored) + ", outside its table of " +
                                                          std::to_string(count) + "; entry 0 is shown"));
    }
    // The setting on disk keeps its old value; the next rotation overwrites it.
    rotator.setAct(outOfTable ? 0 : stored);
    return rotator;
}

}  // namespace

void SettingsMenu::start() {
    OverlayMenu::start();
    const LanguageStorage* languages = G::S ? G::S->languageStorage : nullptr;
    const size_t languageCount = languages ? languages->languages.size() : 0;
    // Highest index again, as in storedRotator. The position comes from the language that is
    // active now, so the first label matches the texts on screen.
    languageRotator.emplace(languageCount == 0 ? 0 : static_cast<int32_t>(languageCount) - 1);
    languageRotator->setAct(languages ? languages->getActiveLangId() : 0);

    bool fpsOutOfTable = false, levelOutOfTable = false;
    const PrefabStorage* p = prefabs();
    fpsRotator.emplace(storedRotator("fpscap", p ? p->fpsCaps.size() : 0, fpsOutOfTable));
    graphicsLevelRotator.emplace(
        storedRotator("graphicslevel", p ? p->graphicSettings.size() : 0, levelOutOfTable));
    showFps();
    showGraphicsLevel();
    // An index that was in range is shown but not applied here. A replaced one is applied, so that
    // the running cap and graphics level agree with the entry on display. The empty tests are
    // needed because front() on an empty vector is undefined.
    if (p && fpsOutOfTable && !p->fpsCaps.empty()) engine().app().targetFrameRate = p->fpsCaps.front();
    if (p && levelOutOfTable && !p->graphicSettings.empty()) p->graphicSettings.front().apply();
    redisplay();
}

void SettingsMenu::redisplay() {
    // A notifying set would run the change handlers, which would write back the value just read
    // and make the sound system refresh for nothing.
    if (musicVolume)
        musicVolume->setValueWithoutNotify(SettingsManager::readGlobalDiskSettingAs<float>("musicVolume"));
    if (soundVolume)
        soundVolume->setValueWithoutNotify(SettingsManager::readGlobalDiskSettingAs<float>("soundVolume"));
    if (ambienceVolume)
        ambienceVolume->setValueWithoutNotify(
            SettingsManager::readGlobalDiskSettingAs<float>("ambienceVolume"));

    if (notificationSettingListParent) {
        // The old rows go at the end of the frame; the new ones stand after them until then.
        const int32_t old = notificationSettingListParent->childCount();
        // Hiding the old rows keeps both sets from showing at once during the frame they share.
        for (int32_t i = 0; i < old; ++i) notificationSettingListParent->child(i)->setActive(false);
        Utils::clearChildren(notificationSettingListParent, 0);
        for (const char* name : SystemNotificationManager::channelList) {
            const std::string channel = name;
            engine::GameObject* row =
                engine().instantiate(notificationSettingPrefab, notificationSettingListParent);
            // Children 0 to 2 are read below. A template without them is reported and its channel
            // skipped, while the loop goes on to the next channel.
            if (!row || row->childCount() < 3) {
                MyTaskManager::reportException(std::runtime_error("SETTINGS: the notification row template " +
                                                                  notificationSettingPrefab +
                                                                  " lacks its label, off and on children"));
                continue;
            }
            const bool on = SettingsManager::readGlobalDiskSettingAs<bool>(notificationKey(channel));
            if (auto* label = row->child(0)->getComponent<SmartText>())
                label->setTaggedText("§notification_" + channel + "_desc§");
            row->child(1)->setActive(!on);
            row->child(2)->setActive(on);
            // channel is captured by value: the loop variable ends with this pass, but the
            // listener stays on the button.
            if (auto* button = row->getComponent<SmartButton>())
                button->addOnClickListener([this, channel] { switchNotificationSetting(channel); });
        }
    }

    showLanguage();
    if (creatorCodeInputField) {
        // get<std::string>() throws on any other JSON type, so a value that is not a string shows
        // as an empty field.
        const nlohmann::json code = SettingsManager::readGlobalRemoteSetting(CREATOR_CODE);
        creatorCodeInputField->setTextWithoutNotify(code.is_string() ? code.get<std::string>() : "");
    }
}

void SettingsMenu::showLanguage() {
    const LanguageStorage* languages = G::S ? G::S->languageStorage : nullptr;
    if (!languages || !languageRotator) return;
    const auto index = static_cast<size_t>(languageRotator->getAct());
    // With an empty language list the rotator stands at 0, which this test also catches, since 0
    // is not below a size of 0.
    if (index >= languages->languages.size()) return;
    const LanguageStorage::Lang& lang = languages->languages[index];
    if (langImage) langImage->spriteName = lang.logo;
    UiBuild::writeText(langText, lang.name);
}

void SettingsMenu::showFps() {
    const PrefabStorage* p = prefabs();
    if (!p || !fpsRotator || p->fpsCaps.empty()) return;
    UiBuild::writeText(fpsText,
                       std::to_string(p->fpsCaps[static_cast<size_t>(fpsRotator->getAct())]) + " FPS");
}

void SettingsMenu::showGraphicsLevel() {
    const PrefabStorage* p = prefabs();
    if (!p || !graphicsLevelRotator || p->graphicSettings.empty() || !graphicsLevelText) return;
    // The level's name is a translation tag, so it needs the tagged setter; the language name and
    // the frame rate are written as plain text.
    graphicsLevelText->setTaggedText(
        p->graphicSettings[static_cast<size_t>(graphicsLevelRotator->getAct())].getNameTranslationTag());
}

void SettingsMenu::onSoundVolumeChange(float value) {
    SettingsManager::writeGlobalDiskSetting("soundVolume", value);
}

void SettingsMenu::onMusicVolumeChange(float value) {
    // changeSoundVolumes takes no value, so the new volume has to be stored before the call. The
    // ambience handler keeps the same order.
    SettingsManager::writeGlobalDiskSetting("musicVolume", value);
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->changeSoundVolumes();
}

void SettingsMenu::onAmbienceVolumeChange(float value) {
    SettingsManager::writeGlobalDiskSetting("ambienceVolume", value);
    if (G::S && G::S->mainSoundSystem) G::S->mainSoundSystem->changeSoundVolumes();
}

void SettingsMenu::rotateLanguage() {
    LanguageStorage* languages = G::S ? G::S->languageStorage : nullptr;
    if (!languages || !languageRotator || languages->languages.empty()) return;
    // No setting is written here: the index goes to LanguageStorage, which is also where start
    // reads the active language from. The label is drawn after the change.
    languages->changeLanguage(languageRotator->getNext());
    showLanguage();
}

void SettingsMenu::rotateFps() {
    const PrefabStorage* p = prefabs();
    if (!p || !fpsRotator || p->fpsCaps.empty()) return;
    // With three caps the index runs 0, 1, 2 and back to 0, so it stays a valid position in
    // fpsCaps. The empty test above must come first, as an empty table has no entry for index 0.
    const int32_t index = fpsRotator->getNext();
    // The position in the table is stored, not the frame rate. Reordering or inserting caps
    // therefore changes what a player's stored value means; the graphics level works the same way.
    SettingsManager::writeGlobalDiskSetting("fpscap", index);
    showFps();
    engine().app().targetFrameRate = p->fpsCaps[static_cast<size_t>(index)];
}

void SettingsMenu::rotateGraphicsLevel() {
    const PrefabStorage* p = prefabs();
    if (!p || !graphicsLevelRotator || p->graphicSettings.empty()) return;
    const int32_t index = graphicsLevelRotator->getNext();
    SettingsManager::writeGlobalDiskSetting("graphicslevel", index);
    showGraphicsLevel();
    p->graphicSettings[static_cast<size_t>(index)].apply();
}

void SettingsMenu::switchNotificationSetting(const std::string& channel) {
    const std::string key = notificationKey(channel);
    // redisplay replaces all rows, including the one just clicked. Since the old rows last until
    // the end of the frame, the running listener and the string that channel refers to outlive
    // this call.
    SettingsManager::writeGlobalDiskSetting(key, !SettingsManager::readGlobalDiskSettingAs<bool>(key));
    redisplay();
}

void SettingsMenu::saveCreatorCode() {
    if (!creatorCodeInputField) return;
    try {
        // The text goes out as typed, and an empty field is written as well.
        SettingsManager::writeGlobalRemoteSetting(CREATOR_CODE, creatorCodeInputField->text());
    } catch (const std::logic_error& e) {
        // The account's settings were never loaded: nothing to send them with.
        MyTaskManager::reportException(e);
        // Leaving here keeps the success message from appearing for a code that was not stored.
        return;
    }
    if (G::S && G::S->toastManager)
        G::S->toastManager->postSuccessMessage(MenuText::get("creator-code-set-success"));
}

void SettingsMenu::repairGame() {
    try {
        // The mark has to be written before the scene is left, so that it is in place when the
        // world loads again.
        SettingsManager::writeWorldDiskSetting("emergencyDataClearCounter", -1);
    } catch (const std::logic_error& e) {
        MyTaskManager::reportException(e);
        // Without the mark a reload would repair nothing, so the player stays in the world.
        return;
    }
    if (InGameSocial::S && InGameSocial::S->ceo)
        InGameSocial::S->ceo->slowSceneLeave("GameLoadingScene", true);
}

SettingsMenu* SettingsMenu::build(engine::GameObject& parent) {
    engine::Engine& e = parent.engine();
    // Templates are registered by name with the engine, so a second menu built on the same engine
    // reuses the first registration.
    if (!e.templates().has(NOTIFICATION_ROW_TEMPLATE))
        e.templates().registerTemplate(NOTIFICATION_ROW_TEMPLATE, [](engine::GameObject& row) {
            row.addComponent<engine::RectTransform>();
            row.addComponent<engine::Image>();
            row.addComponent<engine::Button>();
            row.addComponent<SmartButton>();
            // The order of these three children is a contract with redisplay, which takes label,
            // off mark and on mark by index and shows exactly one of the two marks.
            SmartText::build(row, "Label", "");
            UiBuild::object(row, "Off");
            UiBuild::object(row, "On");
            UiBuild::listRow(row);
        });

    // Created inactive, so the widget pointers below are filled in while the menu is still closed.
    engine::GameObject* root = UiBuild::object(parent, "SettingsMenu", false);
    auto* m = root->addComponent<SettingsMenu>();

    // Each setting says what it is: a caption before the row or slider, a text on every button.
    const auto caption = [](engine::GameObject& parent, const char* tag) { SmartText::build(parent, "Caption", tag); };
    const auto button = [](engine::GameObject& parent, const char* name, const char* tag) {
        SmartButton* b = SmartButton::build(parent, name);
        SmartText::build(b->gameObject(), "Label", tag);
        return b;
    };
    // A row of caption, value and the button that changes it; the button wide enough for its text.
    const auto settingRow = [](engine::GameObject& row) {
        // Call this after the row's button is made: the child named "Next" is looked up and used
        // without a null test. Its width is set after listRow has laid out the row.
        UiBuild::listRow(row);
        if (auto* e = row.find("Next")->getComponent<engine::LayoutElement>())
            e->minWidth = e->preferredWidth = UiBuild::look::TILE.x;
    };

    engine::GameObject* language = UiBuild::object(*root, "Language");
    caption(*language, "§settings-language§");
    m->langImage = UiBuild::object(*language, "Logo")->addComponent<engine::Image>();
    m->langText = SmartText::build(*language, "Name", "");
    button(*language, "Next", "§settings-button-change§")->bindEditorListener([m] { m->rotateLanguage(); });
    settingRow(*language);

    engine::GameObject* fps = UiBuild::object(*root, "FrameRate");
    caption(*fps, "§settings-framerate§");
    m->fpsText = SmartText::build(*fps, "Cap", "");
    button(*fps, "Next", "§settings-button-change§")->bindEditorListener([m] { m->rotateFps(); });
    settingRow(*fps);

    engine::GameObject* graphics = UiBuild::object(*root, "GraphicsLevel");
    caption(*graphics, "§settings-graphics§");
    m->graphicsLevelText = SmartText::build(*graphics, "Level", "");
    button(*graphics, "Next", "§settings-button-change§")->bindEditorListener([m] { m->rotateGraphicsLevel(); });
    settingRow(*graphics);

    // The caption is created before its slider, so it comes first among root's children.
    const auto slider = [root, caption](const char* name, const char* tag) {
        caption(*root, tag);
        return UiBuild::object(*root, name)->addComponent<engine::Slider>();
    };
    m->soundVolume = slider("SoundVolume", "§settings-sound§");
    m->musicVolume = slider("MusicVolume", "§settings-music§");
    m->ambienceVolume = slider("AmbienceVolume", "§settings-ambience§");
    // The subscriptions are kept in members, so they last as long as the menu whose pointer the
    // lambdas hold.
    m->soundChanged = m->soundVolume->onValueChanged.subscribe([m](float v) { m->onSoundVolumeChange(v); });
    m->musicChanged = m->musicVolume->onValueChanged.subscribe([m](float v) { m->onMusicVolumeChange(v); });
    m->ambienceChanged =
        m->ambienceVolume->onValueChanged.subscribe([m](float v) { m->onAmbienceVolumeChange(v); });

    caption(*root, "§settings-notifications§");
    // Stays empty until redisplay fills it with one row per channel.
    m->notificationSettingListParent = UiBuild::object(*root, "Notifications");

    caption(*root, "§settings-creatorcode§");
    engine::GameObject* creator = UiBuild::object(*root, "CreatorCode");
    m->creatorCodeInputField = UiBuild::object(*creator, "Input")->addComponent<engine::InputField>();
    button(*creator, "Save", "§settings-button-save§")->bindEditorListener([m] { m->saveCreatorCode(); });

    button(*root, "Repair", "§settings-button-repair§")->bindEditorListener([m] { m->repairGame(); });
    SmartButton::build(*root, "Close")->bindEditorListener([m] { m->close(); });
    UiBuild::menuFrame(*root, "§menu-title-settings§");
    return m;
}
