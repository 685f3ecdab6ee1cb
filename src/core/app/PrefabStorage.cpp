#include "core/app/PrefabStorage.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"

void PrefabStorage::GraphicSetting::apply() const {
    auto& app = engine::Engine::current()->app();
    app.shadowDistance = shadow_distance;
    app.lodBias = lod_bias;
}

std::string PrefabStorage::GraphicSetting::getNameTranslationTag() const {
    return "§graphicslevel-" + name + "§";
}

PrefabStorage* PrefabStorage::build(engine::GameObject& owner) {
    auto* p = owner.addComponent<PrefabStorage>();
    p->fpsCaps = {30, 60, 120};
    p->graphicSettings = {{"low", 0.5f, 40.f}, {"medium", 1.f, 80.f}, {"high", 2.f, 150.f}};
    return p;
}
