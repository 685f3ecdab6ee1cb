/*
 * Keeps the object tree, its cached active state and its component callbacks in step. A change of
 * active flag or parent first updates the cached state of the subtree, then compares it with the
 * state before, and runs wake or disable calls only when it flipped, so callbacks see a settled
 * tree. Ownership travels as a unique_ptr between a parent's kids and the scene's roots.
 * Destruction has two stages: markDestroyed flags a subtree while its memory stays, and the
 * destructor clears the life flags of objects that go without being marked.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Engine.h"

namespace engine {

GameObject::GameObject(Engine& e, Scene* s, std::string name)
    : eng(&e), sceneOf(s), nameText(std::move(name)), xform(*this), alive(std::make_shared<std::atomic<bool>>(true)) {}

GameObject::~GameObject() {
    alive->store(false, std::memory_order_release);
    for (auto& c : comps) c->alive->store(false, std::memory_order_release);
}

void GameObject::refreshActiveInTree() {
    // Needs the parent's cached value to be current already, which is why the recursion runs from
    // parent to child.
    const bool now = activeFlag && !destroyed && (!parentObj || parentObj->activeInTree);
    if (now == activeInTree) return;  // the subtree below depends on nothing else that changed
    activeInTree = now;
    for (auto& k : kids) k->refreshActiveInTree();
}

void GameObject::setActive(bool on) {
    if (activeFlag == on || destroyed) return;
    // Switching on a child of an inactive parent leaves both was and now false: no callback runs,
    // and the stored flag takes effect once the parent becomes active.
    const bool was = activeInHierarchy();
    activeFlag = on;
    refreshActiveInTree();
    const bool now = activeInHierarchy();
    if (!was && now)
        hierarchyActivated();
    else if (was && !now)
        hierarchyDeactivated();
}

void GameObject::hierarchyActivated() {
    // While waking is suspended the cached state has already changed, but no component or child is
    // woken from here.
    if (eng->wakeSuspended > 0) return;
    // Index loops: a wake call may add components or children.
    for (size_t i = 0; i < comps.size(); ++i) {
        if (!activeInHierarchy()) return;  // a wake call deactivated us
        Component* c = comps[i].get();
        if (c->destroyed) continue;
        c->doAwake();
        // Asked again because doAwake may have deactivated this object or disabled the component.
        if (c->enabledFlag && activeInHierarchy()) c->doEnable();
    }
    for (size_t i = 0; i < kids.size(); ++i) {
        if (!activeInHierarchy()) return;
        GameObject* k = kids[i].get();
        // A child switched off by its own flag keeps its whole subtree asleep.
        if (k->activeFlag && !k->destroyed) k->hierarchyActivated();
    }
}

void GameObject::hierarchyDeactivated() {
    for (size_t i = 0; i < comps.size(); ++i) comps[i]->doDisable();
    // Children with their own flag off were inactive before, so their subtrees have nothing to
    // disable.
    for (size_t i = 0; i < kids.size(); ++i)
        if (kids[i]->activeFlag) kids[i]->hierarchyDeactivated();
}

void GameObject::attach(std::unique_ptr<Component> c, uint8_t frameCalls) {
    Component* raw = c.get();
    // Owner and frame calls are set before registering, so the engine receives a component that is
    // already filled in. On an inactive object the component is registered but not woken;
    // hierarchyActivated does that later.
    raw->owner = this;
    raw->frameCalls = frameCalls;
    comps.push_back(std::move(c));
    eng->registerComponent(raw);
    if (eng->wakeSuspended == 0 && activeInHierarchy()) {
        raw->doAwake();
        if (raw->enabledFlag && activeInHierarchy()) raw->doEnable();
    }
}

std::vector<GameObject*> GameObject::children() const {
    std::vector<GameObject*> out;
    out.reserve(kids.size());
    for (auto& k : kids) out.push_back(k.get());
    return out;
}

// Walks one name per step: "a/b" looks for a among the kids, then b among the kids of a. The first
// match in sibling order is final, so if two children are called a and only the second has b, the
// result is null. Inactive objects are found, and an empty path gives this object.
GameObject* GameObject::find(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (auto& k : at->kids)
            if (!k->destroyed && k->nameText == part) {
                next = k.get();
                break;
            }
        if (!next) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(at);
}

int GameObject::siblingIndex() const {
    const auto& list = parentObj ? parentObj->kids : sceneOf->roots;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void GameObject::setSiblingIndex(int index) {
    auto& list = parentObj ? parentObj->kids : sceneOf->roots;
    const int from = siblingIndex();
    if (from < 0) return;
    // The target is the final index. With four siblings and from = 1, a huge index clamps to 3;
    // after the erase three remain, and inserting at 3 appends. The check on from also ensures the
    // list is not empty, which clamp needs for valid bounds.
    const int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    auto self = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(self));
}

void GameObject::setAsLastSibling() { setSiblingIndex(1 << 30); }

GameObject* GameObject::root() {
    GameObject* o = this;
    while (o->parentObj) o = o->parentObj;
    return o;
}

std::unique_ptr<GameObject> GameObject::detachChild(GameObject* child) {
    for (auto it = kids.begin(); it != kids.end(); ++it)
        if (it->get() == child) {
            // Ownership is moved out before the erase; erasing first would delete the child.
            auto out = std::move(*it);
            kids.erase(it);
            return out;
        }
    return nullptr;
}

void GameObject::setScene(Scene* s) {
    sceneOf = s;
    for (auto& k : kids) k->setScene(s);
}

void GameObject::setParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parentObj || destroyed) return;
    // Starts at newParent itself, so making an object its own parent is refused too.
    for (GameObject* p = newParent; p; p = p->parentObj)
        if (p == this) return;  // would make a cycle
    const bool was = activeInHierarchy();
    // The world pose has to be read while the old parent is still in place, since it is restored
    // under the new one below.
    const Vector3 worldPos = xform.position();
    const Quaternion worldRot = xform.rotation();
    const Vector3 worldScale = xform.lossyScale();

    std::unique_ptr<GameObject> self;
    if (parentObj) {
        self = parentObj->detachChild(this);
    } else {
        auto& roots = sceneOf->roots;
        for (auto it = roots.begin(); it != roots.end(); ++it)
            if (it->get() == this) {
                self = std::move(*it);
                roots.erase(it);
                break;
            }
    }
    parentObj = newParent;
    if (newParent) {
        setScene(newParent->sceneOf);
        newParent->kids.push_back(std::move(self));
    } else {
        sceneOf->roots.push_back(std::move(self));
    }
    refreshActiveInTree();
    if (worldPositionStays) {
        xform.setPosition(worldPos);
        xform.setRotation(worldRot);
        const Vector3 ps = newParent ? newParent->xform.lossyScale() : Vector3{1, 1, 1};
        // Local scale is world scale divided by the parent's: 6 under a parent of 2 gives 3. An
        // axis where the parent's scale is zero keeps the world value instead of dividing by zero.
        xform.localScale = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                            ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                            ps.z != 0 ? worldScale.z / ps.z : worldScale.z};
    }
    const bool now = activeInHierarchy();
    if (!was && now)
        hierarchyActivated();
    else if (was && !now)
        hierarchyDeactivated();
}

// Only flags change here: no callback runs and nothing is freed, so pointers held by loops further
// up stay usable. Afterwards setActive and setParent ignore the object, and its tokens read as
// dead.
void GameObject::markDestroyed() {
    if (destroyed) return;
    destroyed = true;
    activeInTree = false;
    alive->store(false, std::memory_order_release);
    for (auto& c : comps) {
        c->destroyed = true;
        c->alive->store(false, std::memory_order_release);
    }
    for (auto& k : kids) k->markDestroyed();
}

}  // namespace engine
