#pragma once

#include <filesystem>

namespace engine {
class GameObject;
}

// The app-wide object "KeepAlive_G", kept across scene loads.
namespace KeepAlive {

// Fills the template: G first (so that it publishes S before the others wake), then every app-wide
// component with its objects. Language files are read from dataFolder / "lang".
void build(engine::GameObject& root, const std::filesystem::path& dataFolder);

}  // namespace KeepAlive
