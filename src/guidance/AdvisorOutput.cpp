/*
 * Runs the advisor's panels: buildPanels fills the slots with hidden panels and labels, and show
 * reveals one, types its text through the Typewriter and plays a voice line or a general talk
 * sound. A panel and its label share one index, and empty slots are skipped. Call indexVoiceLines
 * before show needs recordings and again when voiceLines changes, because the map points into that
 * list.
 */
#include "guidance/AdvisorOutput.h"

#include <limits>

#include "account/G.h"
#include "core/audio/MainSoundSystem.h"
#include "core/lang/LanguageStorage.h"
#include "core/storage/SettingsManager.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace {

// The end of the step that starts at `from`: one character, or a whole tag.
size_t stepEnd(const std::string& message, size_t from) {
    // A tag is one step, so it is not typed out piece by piece: "<b>Hi" takes three steps. An
    // unclosed tag runs to the end of the message.
    if (message[from] != '<') return from + 1;
    const size_t close = message.find('>', from + 1);
    return close == std::string::npos ? message.size() : close + 1;
}

}  // namespace

void Typewriter::write(engine::Component& owner, SmartText& label, std::string message) {
    // Comes before the early returns, so an older routine cannot go on typing even when there is
    // nothing new to write.
    stop();
    engine::RichText* text = label.label();
    if (!text) return;
    text->text.clear();
    if (message.empty()) return;
    size_t next = stepEnd(message, 0);
    // The first step is written here at once; the routine starts from next and appends the rest.
    text->text = message.substr(0, next);
    if (next >= message.size()) return;
    engine::Handle<engine::RichText> target(text);
    routine = owner.every(STEP_SECONDS, [target, message = std::move(message), next]() mutable {
        engine::RichText* t = target.get();
        // The label may be destroyed while typing, so the handle is resolved again on every tick.
        if (!t) return false;
        const size_t end = stepEnd(message, next);
        t->text.append(message, next, end - next);
        next = end;
        return next < message.size();
    });
}

void Typewriter::stop() { routine.stop(); }

void AdvisorOutput::indexVoiceLines() {
    voiceLineHashMap.clear();
    // When two lines share a tag, the later one wins.
    for (const VoiceLine& line : voiceLines) voiceLineHashMap[line.lanTag] = &line;
}

void AdvisorOutput::buildPanels(engine::GameObject& root, std::initializer_list<PanelPlace> places) {
    namespace at = UiBuild::anchor;
    namespace look = UiBuild::look;
    size_t i = 0;
    for (const PanelPlace& place : places) {
        // Places beyond the number of slots are ignored.
        if (i >= tutorialParents.size()) break;
        engine::GameObject* panel = root.engine().createObject(std::string("Advisor") + place.name, &root);
        panel->addComponent<engine::RectTransform>();
        // Mirrors the margin: left panels are moved right from their corner, right panels left.
        const float side = place.left ? 1.f : -1.f;
        UiBuild::place(*panel, place.left ? at::BOTTOM_LEFT : at::BOTTOM_RIGHT, {side * look::MARGIN, look::MARGIN},
                       {520.f, 160.f});
        UiBuild::backing(*panel, look::PANEL);
        SmartText* text = SmartText::build(*panel, "Text", "");
        UiBuild::fill(text->gameObject(), 16.f, 12.f, 16.f, 12.f);
        UiBuild::styleText(text, look::FONT, engine::RichText::Alignment::LEFT);
        panel->setActive(false);
        tutorialParents[i] = panel;
        tutorialTexts[i] = text;
        ++i;
    }
}

void AdvisorOutput::hideAll() {
    for (engine::GameObject* panel : tutorialParents)
        if (panel) panel->setActive(false);
}

void AdvisorOutput::slowWrite(engine::Component& owner, std::string message, int32_t panel) {
    if (panel < 0 || panel >= MAX_PANELS) return;
    SmartText* label = tutorialTexts[static_cast<size_t>(panel)];
    if (!label) return;
    slowWriter.write(owner, *label, std::move(message));
}

void AdvisorOutput::show(engine::Component& owner, int32_t panel, const std::optional<std::string>& key) {
    bool newlyShown = false;
    for (int32_t i = 0; i < MAX_PANELS; ++i) {
        engine::GameObject* p = tutorialParents[static_cast<size_t>(i)];
        if (!p) continue;
        // Must be read before setActive below, which would make the panel look as if it had been
        // open already.
        if (i == panel) newlyShown = !p->activeSelf();
        p->setActive(i == panel);
    }
    // The loop has hidden all panels by now, so an index outside the range acts as a way to close
    // them.
    if (panel < 0 || panel >= MAX_PANELS) return;
    G* g = G::S;
    MainSoundSystem* sound = g ? g->mainSoundSystem : nullptr;
    if (key) {
        const auto language = SettingsManager::readGlobalDiskSettingAs<int32_t>("language");
        // Without language storage the key itself is shown.
        slowWrite(owner, g && g->languageStorage ? g->languageStorage->getText(*key) : *key, panel);
        const auto line = voiceLineHashMap.find(*key);
        // With no recording for this key and language the text is still typed, and the talk sound
        // below may play instead.
        if (line != voiceLineHashMap.end() && language >= 0 &&
            static_cast<size_t>(language) < line->second->clipsPerLanguage.size() && sound) {
            // Ends the previous voice line so that two do not overlap.
            if (engine::GameObject* old = playing.get()) old->engine().destroy(old);
            playing = sound->playGlobalSound(line->second->clipsPerLanguage[static_cast<size_t>(language)],
                                             std::numeric_limits<float>::max());
            // The voice line takes the place of the talk sound.
            newlyShown = false;
        }
    }
    // Plays only when the panel was hidden before, so new text in an open panel does not repeat
    // it. A non-null sound implies a non-null g.
    if (newlyShown && sound && g->soundStorage && panel < PANEL_COUNT) {
        const bool woman = panel == 0 || panel == 1;
        sound->playGlobalSound(woman ? g->soundStorage->tutorialTalkFemale : g->soundStorage->tutorialTalkMale);
    }
}
