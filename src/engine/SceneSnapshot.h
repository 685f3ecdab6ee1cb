#pragma once

#include <string>

namespace engine {

class Engine;
class GameObject;

// A plain-text picture of what the player could see and use: the active scene, then the scene of
// kept objects. One line per active object, indented two spaces per depth, its name and then its
// widgets in component order:
//   label "text"                  enabled labels, text verbatim (\, " and line breaks escaped)
//   button clickable | button not clickable
//   toggle on | toggle off        (" not interactable" when locked)
//   slider 3 of 0..10             (" not interactable" when locked)
//   input "text" | input "***"    masked fields show one * per character, never the text;
//                                 an empty field shows its placeholder: input "" placeholder "Name"
//   anything else                 what its component's describe() returns, when not empty
// Inactive objects and everything below them are left out. The same scene gives the same text.
class SceneSnapshot {
public:
    static std::string capture(Engine& eng);
    // One object and its active descendants, starting at the given depth.
    static std::string captureObject(const GameObject& obj, int depth = 0);
};

}  // namespace engine
