/*
 * Reads the wood and stone of one city and writes them into two bars, each with a text, a slider
 * position and a fill picture. Enabling picks the city and subscribes to building changes; those
 * events and the countdown in update both lead to updateResources, which runs refresh behind an
 * exception guard. Disabling drops the subscription.
 */
#include "menus/city/LocalResourceDisplay.h"

#include <exception>

#include "core/geometry/Utils.h"
#include "core/net/MyTaskManager.h"
#include "core/types/LocalResource.h"
#include "core/ui/SmartText.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "map/views/CityView.h"
#include "menus/city/InGameCityMenus.h"
#include "world/actions/BuildingController.h"
#include "world/model/RealtimeCity.h"

namespace {

constexpr float REFRESH_SECONDS = 1.f;

}  // namespace

void LocalResourceDisplay::updateResources(int64_t /*ignored*/) {
    if (!myCity) return;
    try {
        refresh();
    } catch (const std::exception& e) {
        MyTaskManager::reportException(e);  // a city or rule table without the storage's entries
    }
}

void LocalResourceDisplay::refresh() {
    const RealtimeCity::Building* storage = myCity->getBuilding(BuildingType::STORAGE);
    if (!storage) return;
    // Both bars share this one capacity, that of the storage building's current level; a city
    // without the building leaves the bars as they were.
    const auto capacity = static_cast<float>(storage->getCurrentLevelConfig().capacity);
    const auto show = [&](LocalResource r, engine::Slider* slider, SmartText* text, engine::Image* fill) {
        const float stored = myCity->getLocalResourceStorage(r);
        if (text && text->label())
            text->label()->text = Utils::roundValue(stored, false) + "/" + Utils::roundValue(capacity, false);
        // With 250 stored of 1000 the slider stands at 0.25. A capacity of 0 gives 0 instead of a
        // division by zero.
        if (slider) slider->setValue(capacity != 0.f ? stored / capacity : 0.f);
        // The storages stop at the capacity, so a full one equals it exactly.
        if (fill) fill->spriteName = stored == capacity ? storageFullSprite : storageNotFullSprite;
    };
    show(LocalResource::WOOD, storedSliderWood, storedTextWood, fillImageWood);
    show(LocalResource::STONE, storedSliderStone, storedTextStone, fillImageStone);
}

void LocalResourceDisplay::onEnable() {
    // The selection is read here alone, so a city selected while the display stays enabled shows
    // after the next enabling.
    myCity = InGameCityMenus::S && InGameCityMenus::S->cityView
                 ? InGameCityMenus::S->cityView->getSelectedRealtimeCity()
                 : nullptr;
    updateResources();
    // The callback captures this, so the subscription must not outlive the component; onDisable
    // resets it.
    buildingUpdate =
        BuildingController::buildingUpdate.subscribe([this](int64_t id) { updateResources(id); });
}

void LocalResourceDisplay::onDisable() {
    buildingUpdate.reset();
}

void LocalResourceDisplay::update(float dt) {
    lastUpdate -= dt;
    if (lastUpdate > 0) return;
    // Adding the period keeps the overshoot: 0.1 left and a frame of 0.3 give -0.2, then 0.8 until
    // the next refresh. After a frame of several seconds the value stays negative, and the
    // following frames refresh one by one until it has caught up.
    lastUpdate += REFRESH_SECONDS;
    if (myCity) updateResources();
}

LocalResourceDisplay* LocalResourceDisplay::build(engine::GameObject& parent) {
    engine::GameObject* root = parent.engine().createObject("LocalResourceDisplay", &parent);
    root->addComponent<engine::RectTransform>();
    auto* d = root->addComponent<LocalResourceDisplay>();
    d->storageNotFullSprite = "ui/storage_bar";
    d->storageFullSprite = "ui/storage_bar_full";
    // The widget pointers are taken by reference, so the lambda fills the component's own fields.
    const auto bar = [&](const char* name, engine::Slider*& slider, SmartText*& text, engine::Image*& fill) {
        engine::GameObject* o = parent.engine().createObject(name, root);
        o->addComponent<engine::RectTransform>();
        slider = o->addComponent<engine::Slider>();
        engine::GameObject* f = parent.engine().createObject("Fill", o);
        f->addComponent<engine::RectTransform>();
        fill = f->addComponent<engine::Image>();
        text = SmartText::build(*o, "Stored", "");
    };
    bar("Wood", d->storedSliderWood, d->storedTextWood, d->fillImageWood);
    bar("Stone", d->storedSliderStone, d->storedTextStone, d->fillImageStone);
    return d;
}
