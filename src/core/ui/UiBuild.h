#pragma once

#include <string>

class SmartText;
namespace engine {
class Engine;
class GameObject;
class Image;
}  // namespace engine

// The small builders the screens use when they put their objects together in code, and the two ways
// they write a text on a label.
namespace UiBuild {

// Whether e holds a template of that name. When it does not, that is reported for user (the screen
// that wanted a copy), and the caller leaves out what it would have made from it.
bool hasTemplate(engine::Engine& e, const std::string& name, const std::string& user);

// A child of parent with a rectangle; inactive when active is false.
engine::GameObject* object(engine::GameObject& parent, const std::string& name, bool active = true);
// A child of parent with a rectangle and an image.
engine::Image* image(engine::GameObject& parent, const std::string& name);

// A plain text on the label: its language tag goes first, so a language change leaves the text as
// it is. Does nothing without a label.
void setPlainText(SmartText* label, const std::string& text);
// Writes the text on the label's rich text and leaves a language tag where it is (the next language
// change translates the tag again). Does nothing without a label or rich text.
void writeText(SmartText* label, const std::string& text);

}  // namespace UiBuild
