/*
 * Keeps one provider each for the scene, the HUD and the tutorials, and passes the menu stack's
 * questions on to them. Registering stores a pointer with its life token, and each question reads
 * the slot through get, which gives null once the token is dead. The caller then receives a
 * neutral answer: no scene, time 0, menu allowed, or no warning.
 */
#include "core/ui/OverlayMenuServices.h"

namespace {

template <class T>
struct Slot {
    T* provider = nullptr;
    engine::LifeToken alive;

    T* get() const { return alive.alive() ? provider : nullptr; }
    void set(T* p, engine::LifeToken token) {
        provider = p;
        // A null provider drops the token it came with, so an emptied slot never counts as alive.
        alive = p ? std::move(token) : engine::LifeToken();
    }
};

Slot<MenuStackScene> sceneSlot;
Slot<MenuStackHud> hudSlot;
Slot<MenuStackTutorial> tutorialSlot;

}  // namespace

void OverlayMenuServices::setScene(MenuStackScene* scene, engine::LifeToken alive) {
    sceneSlot.set(scene, alive);
}
void OverlayMenuServices::setHud(MenuStackHud* hud, engine::LifeToken alive) {
    hudSlot.set(hud, alive);
}
void OverlayMenuServices::setTutorial(MenuStackTutorial* tutorial, engine::LifeToken alive) {
    tutorialSlot.set(tutorial, alive);
}

MenuStackScene* OverlayMenuServices::scene() {
    return sceneSlot.get();
}

int64_t OverlayMenuServices::hudLastAnimated() {
    const MenuStackHud* hud = hudSlot.get();
    return hud ? hud->lastAnimated() : 0;
}

bool OverlayMenuServices::isOverlayMenuAllowed(const OverlayMenu& menu) {
    const MenuStackTutorial* tutorial = tutorialSlot.get();
    return tutorial ? tutorial->isOverlayMenuAllowed(menu) : true;
}

void OverlayMenuServices::showTutorialBlockedFeatureWarning() {
    if (MenuStackTutorial* tutorial = tutorialSlot.get()) tutorial->showTutorialBlockedFeatureWarning();
}
