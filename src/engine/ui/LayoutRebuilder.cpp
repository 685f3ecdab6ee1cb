/*
 * Keeps a program-wide list of layout controllers and lays out the UI trees whose controllers read
 * other inputs than at their last layout. An update compares signatures first, gathers the top
 * object of each changed tree once, and then rebuilds those trees. A rebuild collects the active
 * controllers parents first, measures in the reverse order and places in the forward order, one
 * axis after the other. It ends by storing the signatures that the next update compares with.
 */
#include "engine/ui/LayoutRebuilder.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

struct State {
    std::vector<LayoutController*> controllers;  // enabled ones
    std::vector<GameObject*> dirtyTops;
    std::vector<LayoutController*> order;  // scratch of a rebuild: parents first
    int64_t rebuilds = 0;
};

State& state() {
    static State s;
    return s;
}

// The object at the top of the UI tree that holds obj.
GameObject& topOf(GameObject& obj) {
    GameObject* top = &obj;
    for (GameObject* p = obj.parent(); p; p = p->parent())
        if (p->getComponent<RectTransform>()) top = p;
    return *top;
}

}  // namespace

void LayoutRebuilder::add(LayoutController* c) {
    State& s = state();
    s.controllers.push_back(c);
    // dirtyTops gets at most one entry per controller, so this room lets the scan run without
    // allocating.
    s.dirtyTops.reserve(s.controllers.size());
    s.order.reserve(s.controllers.size());
}

void LayoutRebuilder::remove(LayoutController* c) {
    std::erase(state().controllers, c);
}

int64_t LayoutRebuilder::rebuildCount() {
    return state().rebuilds;
}

void LayoutRebuilder::updateLayouts() {
    State& s = state();
    s.dirtyTops.clear();
    for (LayoutController* c : s.controllers) {
        if (!c->gameObject().activeInHierarchy()) continue;
        LayoutSignature sig;
        c->addInputs(sig);
        // A lastInputs of 0 counts as changed whatever the signature is.
        if (c->lastInputs != 0 && sig.value() == c->lastInputs) continue;
        GameObject& top = topOf(c->gameObject());
        if (std::find(s.dirtyTops.begin(), s.dirtyTops.end(), &top) == s.dirtyTops.end())
            s.dirtyTops.push_back(&top);
    }
    for (GameObject* top : s.dirtyTops) rebuild(*top);
}

void LayoutRebuilder::forceRebuildLayoutImmediate(RectTransform& rt) {
    rebuild(topOf(rt.gameObject()));
}

void LayoutRebuilder::rebuild(GameObject& top) {
    State& s = state();
    s.order.clear();
    // Parents first, and on one object in the order of their stages.
    const auto visit = [&](auto&& self, GameObject& obj) -> void {
        if (!obj.activeSelf() || obj.isDestroyed()) return;
        const size_t first = s.order.size();
        for (const auto& comp : obj.components())
            if (auto* c = dynamic_cast<LayoutController*>(comp.get()); c && c->isActiveAndEnabled())
                s.order.push_back(c);
        // Insertion sort of just the entries this object added, from first on; equal stages keep
        // their component order.
        for (size_t k = first + 1; k < s.order.size(); ++k)  // stable, and few per object
            for (size_t m = k; m > first && s.order[m]->stage() < s.order[m - 1]->stage(); --m)
                std::swap(s.order[m], s.order[m - 1]);
        for (int i = 0; i < obj.childCount(); ++i) self(self, *obj.child(i));
    };
    if (top.activeInHierarchy()) visit(visit, top);
    // The horizontal axis is finished first because the height of wrapped text is measured at the
    // width it was given.
    for (int axis = 0; axis < 2; ++axis) {
        for (auto it = s.order.rbegin(); it != s.order.rend(); ++it) (*it)->calculateLayoutInput(axis);
        for (LayoutController* c : s.order) c->setLayout(axis);
    }
    // Taken after placing, so sizes the layout itself wrote do not count as a change next time.
    for (LayoutController* c : s.order) {
        LayoutSignature sig;
        c->addInputs(sig);
        c->lastInputs = sig.value() == 0 ? 1 : sig.value();
    }
    ++s.rebuilds;
}

}  // namespace engine
