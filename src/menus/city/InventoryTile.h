#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"

class SmartText;
namespace engine {
class Graphic;
class Image;
}  // namespace engine

// What the inventory tiles share: checked picture lookups, the greyed look and plain label texts.
namespace InventoryTile {

// Alpha of a greyed picture; its colour stays.
inline constexpr float GREYED_ALPHA = 80.f / 255.f;

// The list's entry, or "" (no picture) with the miss reported.
std::string sprite(const std::vector<std::string>& list, int64_t index, std::string_view listName);
// The sprites of the app registry's interface assets; "" (reported) without the registry.
std::string craftingResourceSprite(int32_t resource);
std::string itemSprite(int32_t seriesId, int32_t level);
void setGreyed(engine::Graphic* graphic, bool greyed);
// Sets the rich text of the object, when it has one.
void setText(engine::GameObject* object, const std::string& text);
// Count texts: empty for a stack of one.
std::string stackCount(int64_t count);
// The select sound of the inventory tiles.
void playSelectSound();
// A label with its rich text under parent.
SmartText* label(engine::GameObject& parent, const std::string& name);

// The tile of kind T made from a template under parent (the tile sits on the template's root or
// below it); null, reported by the engine, when the template is missing.
template <class T>
T* instantiate(engine::GameObject& parent, const std::string& templateName) {
    engine::GameObject* root = parent.engine().instantiate(templateName, &parent);
    return root ? root->getComponentInChildren<T>(true) : nullptr;
}

}  // namespace InventoryTile
