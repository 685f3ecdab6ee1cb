/*
 * Gives the rows of the premium overview a shared lifecycle and a set of null-tolerant helpers for
 * labels, images and child objects. Enabling a row rebuilds it and then subscribes it to its
 * change event; disabling drops that subscription. A row keeps just the city's id and resolves it
 * through getRc at each use, so code that calls getRc has to handle null.
 */
#include "menus/city/CityManagementRow.h"

#include <stdexcept>

#include "account/G.h"
#include "core/app/ToastManager.h"
#include "core/geometry/Utils.h"
#include "core/ui/OverlayMenu.h"
#include "core/ui/RichTextEscape.h"
#include "core/ui/SmartText.h"
#include "core/ui/UiBuild.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "map/views/CEO.h"
#include "map/views/CameraController.h"
#include "menus/city/InGameCityMenus.h"
#include "map/views/MapView.h"
#include "menus/city/MenuText.h"
#include "world/model/LocalMe.h"
#include "world/model/PlayerManager.h"
#include "world/model/RealtimeCity.h"

void CityManagementRow::init(int64_t cityId) {
    realtimeCityId = cityId;
    setPopulation();
}

RealtimeCity* CityManagementRow::getRc() const {
    LocalMe* me = PlayerManager::findMyself();
    return me ? me->realtimeCities.tryGet(realtimeCityId) : nullptr;
}

void CityManagementRow::onEnable() {
    redisplay();
    subscribe();
}

void CityManagementRow::onDisable() {
    unsubscribe();
}

bool CityManagementRow::showOnlyWithCity() {
    if (getRc()) return true;
    gameObject().setActive(false);
    return false;
}

void CityManagementRow::setCityName(const RealtimeCity& city) {
    // The name is player text, so its markup characters are escaped and show up as characters
    // instead of being read as tags.
    setText(cityName, RichTextEscape::escape(city.name));
}

void CityManagementRow::setPopulation() {
    // With the city gone the label keeps the text it had.
    if (const RealtimeCity* city = getRc()) setText(cityPopulation, std::to_string(city->pp));
}

void CityManagementRow::zoomOnCity() {
    const RealtimeCity* city = getRc();
    if (!city || !InGameCityMenus::S) return;
    // The hex is copied before the view switch and closeAll, so the camera step below no longer
    // reads the city record.
    const Int2D hex = city->p;
    if (InGameCityMenus::S->ceo && InGameCityMenus::S->ceo->getActiveViewType() != CEO::ViewType::MAP)
        InGameCityMenus::S->ceo->switchToMapView();
    OverlayMenu::closeAll();
    if (InGameCityMenus::S->mapView && InGameCityMenus::S->mapView->cameraController)
        InGameCityMenus::S->mapView->cameraController->focusOn(
            Utils::coordToVec(hex), CameraController::TransitionMode::SMOOTH, -1.f);
}

void CityManagementRow::setText(SmartText* label, const std::string& text) {
    UiBuild::writeText(label, text);
}

void CityManagementRow::setText(engine::GameObject* object, const std::string& text) {
    if (auto* label = object ? object->getComponent<engine::RichText>() : nullptr) label->text = text;
}

void CityManagementRow::setSprite(engine::GameObject* object, const std::string& sprite) {
    if (auto* image = object ? object->getComponent<engine::Image>() : nullptr) image->spriteName = sprite;
}

void CityManagementRow::setActive(engine::GameObject* object, bool on) {
    if (object) object->setActive(on);
}

engine::GameObject* CityManagementRow::childOf(engine::GameObject* object, int32_t index) {
    // A null object or an index outside 0 to childCount - 1 gives null. The object overloads of
    // setText and setSprite, and setActive, accept that null, so nested calls need no check of
    // their own.
    return object && index >= 0 && index < object->childCount() ? object->child(index) : nullptr;
}

engine::GameObject* CityManagementRow::parentOf(SmartText* label) {
    return label ? label->gameObject().parent() : nullptr;
}

void CityManagementRow::warn(const std::string& key) {
    if (G::S && G::S->toastManager) G::S->toastManager->postWarningMessage(MenuText::get(key));
}
