/*
 * Shows a ruin's icon with one of two small marks for the player's explorers. onSpawn creates the
 * icon and keeps its two children; resetAll connects a tap to selecting the ruin, resetTransform
 * places the icon and update refreshes the marks. The later steps test for the icon, since onSpawn
 * may return without one. The icon template must keep its child order, because the marks are found
 * by index.
 */
#include "map/objects/RuineContainer.h"

#include <algorithm>

#include "account/G.h"
#include "core/app/PrefabStorage.h"
#include "core/geometry/Utils.h"
#include "core/ui/SpriteTapListener.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "map/views/EntityContext.h"
#include "map/InGameMap.h"
#include "map/views/UnitInputController.h"
#include "world/actions/ResearchController.h"
#include "world/model/LocalMe.h"
#include "world/model/MapEntity.h"
#include "world/model/PlayerManager.h"

using engine::GameObject;

MapEntity* RuineContainer::getRuine() const {
    return dynamic_cast<MapEntity*>(entity);
}

void RuineContainer::onSpawn() {
    if (!G::S || !G::S->prefabStorage) return;
    GameObject* icon = engine().instantiate(G::S->prefabStorage->ruineIcon, &gameObject());
    if (!icon) return;
    attachedUI = icon;
    if (icon->childCount() > 1) {
        runningTuppesClockIcon = icon->child(0);
        explorersIdleIcon = icon->child(1);
    }
}

void RuineContainer::setSoftActive(bool active) {
    MapEntityContainer::setSoftActive(active);
    gameObject().setActive(active);
}

void RuineContainer::resetAll(bool anon) {
    MapEntityContainer::resetAll(anon);
    auto* listener = attachedUI ? attachedUI->getComponent<SpriteTapListener>() : nullptr;
    if (!listener) return;
    listener->onTap = [this] {
        // Looked up at the tap rather than captured, so the listener follows whichever entity is
        // linked at that moment.
        MapEntity* ruine = getRuine();
        if (ruine && context && context->inputController) context->inputController->selectMapEntity(*ruine);
    };
}

void RuineContainer::resetTransform() {
    MapEntityContainer::resetTransform();
    // The offset is added in world space, so the container's rotation does not tilt it.
    if (attachedUI) attachedUI->transform().setPosition(transform().position() + ICON_OFFSET);
}

void RuineContainer::update(float dt) {
    MapEntityContainer::update(dt);
    updateExplorerIcons();
}

void RuineContainer::updateExplorerIcons() {
    const MapEntity* ruine = getRuine();
    if (!ruine || !runningTuppesClockIcon || !explorersIdleIcon) return;
    bool running = false, free = false;
    const int32_t unlocked = InGameMap::S && InGameMap::S->researchController
                                 ? InGameMap::S->researchController->getUnlockedTuppiCount()
                                 : 0;
    if (unlocked > 0) {
        const auto& tuppi = PlayerManager::getMyself().tuppi;
        // Only unlocked slots count, and the list may be shorter than their number: 5 entries with
        // 3 unlocked checks the first 3, 2 entries with 3 unlocked checks both.
        const size_t n = std::min(tuppi.size(), static_cast<size_t>(unlocked));
        const int64_t now = Utils::Now();
        for (size_t i = 0; i < n; ++i) {
            // An explorer whose finishAt equals now has already finished.
            if (tuppi[i].destination == ruine->p && tuppi[i].finishAt > now) running = true;
            if (!tuppi[i].chestLoot) free = true;
        }
    }
    runningTuppesClockIcon->setActive(running);
    // The clock wins: if one explorer is running here while another is free, only the clock shows.
    explorersIdleIcon->setActive(free && !running);
}

void RuineContainer::registerIconTemplate(engine::Engine& eng, const std::string& name) {
    if (name.empty() || eng.templates().has(name)) return;
    eng.templates().registerTemplate(name, [](GameObject& root) {
        root.addComponent<engine::SpriteRenderer>()->sprite = "ui/ruine_icon";
        root.addComponent<SpriteTapListener>();
        // Created in the order onSpawn reads them: the clock at index 0, the idle mark at index 1.
        for (const char* icon : {"RunningTuppesClockIcon", "ExplorersIdleIcon"}) {
            GameObject* child = root.engine().createObject(icon, &root);
            child->addComponent<engine::SpriteRenderer>()->sprite = std::string("ui/") + icon;
            // Hidden until an update has decided which mark applies.
            child->setActive(false);
        }
    });
}
