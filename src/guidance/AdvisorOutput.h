#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/audio/SoundStorage.h"
#include "engine/Handle.h"
#include "engine/Routine.h"

namespace engine {
class Component;
class GameObject;
}  // namespace engine
class SmartText;

// Writes a message into a label letter by letter on engine time: one plain character every 0.01 s,
// a rich-text tag ("<" up to and including the next ">", or to the end) whole in one step. The first
// character is written at once. Starting a new message stops the one still being written. The
// routine belongs to the owner component, so it stops with it.
class Typewriter {
public:
    static constexpr float STEP_SECONDS = 0.01f;

    void write(engine::Component& owner, SmartText& label, std::string message);
    void stop();
    bool isWriting() const { return routine.isRunning(); }

private:
    engine::Routine routine;
};

// The advisor of the tutorials: up to five panels (left woman, right woman, left man, right man and
// the campaign's left barbarian), each with its label, the spoken lines by language key and the
// advisor's sound when a panel appears without a line (the barbarian has none). The in-game
// tutorials (the first four panels) and the campaign's tutorial (all five) each own one; the scene
// sets the panels, labels and lines.
class AdvisorOutput {
public:
    static constexpr int32_t PANEL_COUNT = 4;  // the in-game advisors
    static constexpr int32_t MAX_PANELS = 5;   // with the campaign's barbarian
    static constexpr int32_t NO_PANEL = -1;

    struct VoiceLine {
        std::string lanTag;  // the full language key the line speaks
        std::vector<SoundStorage::Sound> clipsPerLanguage;  // by the disk setting "language"
    };

    std::array<engine::GameObject*, MAX_PANELS> tutorialParents{};
    std::array<SmartText*, MAX_PANELS> tutorialTexts{};
    std::vector<VoiceLine> voiceLines;

    // Builds the lines by key; after voiceLines are set.
    void indexVoiceLines();
    // One hidden advisor panel per place under root, in the lower left or right corner as its flag
    // says, each with its label; they become the panels 0, 1, ... in this order.
    struct PanelPlace {
        const char* name;
        bool left;
    };
    void buildPanels(engine::GameObject& root, std::initializer_list<PanelPlace> places);
    // Shows exactly the panel at `panel` (NO_PANEL: hides all). With a key, writes its text into
    // that panel's label and speaks its line when there is one for the language; a newly shown
    // panel without a line plays the advisor's sound (female for panels 0 and 1, male for 2 and 3,
    // none for 4).
    void show(engine::Component& owner, int32_t panel, const std::optional<std::string>& key);
    void hideAll();
    // Writes the message into the label of that panel.
    void slowWrite(engine::Component& owner, std::string message, int32_t panel);

    Typewriter& typewriter() { return slowWriter; }
    engine::GameObject* playingVoiceLine() const { return playing.get(); }

private:
    Typewriter slowWriter;
    engine::Handle<engine::GameObject> playing;
    std::unordered_map<std::string, const VoiceLine*> voiceLineHashMap;
};
