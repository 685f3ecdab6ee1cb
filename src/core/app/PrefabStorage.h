#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class GameObject;
}

// The registry of editor-set assets of the registry G. For now the two settings tables the app start
// applies: the graphics levels (by the setting "graphicslevel") and the frame-rate caps (by "fpscap").
class PrefabStorage final : public engine::Component {
public:
    struct GraphicSetting {
        std::string name;  // part of its display key
        float lod_bias = 1.f;
        float shadow_distance = 150.f;

        // Sets the engine's shadow distance and level-of-detail bias.
        void apply() const;
        // "§graphicslevel-" + name + "§".
        std::string getNameTranslationTag() const;
    };

    std::vector<int> fpsCaps;
    std::vector<GraphicSetting> graphicSettings;

    // The tables the game ships with, set on a fresh component under the persistent object.
    static PrefabStorage* build(engine::GameObject& owner);
};
