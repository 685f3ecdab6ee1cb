/*
 * Forms the scene tree: an object owns its children and components through unique_ptr and points
 * back to its parent without owning it. Component lookups test types with dynamic_cast, so asking
 * for a base class also finds what derives from it, and they skip destroyed components. New
 * components pass through addComponent to attach, which may wake them at once. Raw pointers handed
 * out here do not keep their target alive; a life token shares the alive flag and can still be
 * asked after the object is gone.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/LifeToken.h"
#include "engine/Transform.h"

namespace engine {

class Engine;
struct Scene;

// A named node of a scene: an active flag, a layer, a transform, children and components.
// Owned by its parent (or its scene when it is a root); destroyed at the end of a frame.
class GameObject {
public:
    // Children hold this object's address as their parent and the transform is built with a
    // reference to it, so an object must stay where it was created.
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return nameText; }
    void setName(std::string n) { nameText = std::move(n); }
    int layer() const { return layerIndex; }
    void setLayer(int l) { layerIndex = l; }
    const std::string& tag() const { return tagText; }
    void setTag(std::string t) { tagText = std::move(t); }

    bool activeSelf() const { return activeFlag; }
    bool activeInHierarchy() const { return activeInTree; }
    void setActive(bool on);

    Transform& transform() { return xform; }
    const Transform& transform() const { return xform; }

    GameObject* parent() const { return parentObj; }
    void setParent(GameObject* newParent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(kids.size()); }
    // Throws std::out_of_range for a bad index; a negative one becomes a huge size_t and throws as
    // well.
    GameObject* child(int i) const { return kids.at(static_cast<size_t>(i)).get(); }
    // Returns a copy of the list, so the caller can reparent or reorder children while looping
    // over it.
    std::vector<GameObject*> children() const;
    // A descendant by a "a/b/c" path of names, or nullptr.
    GameObject* find(std::string_view path) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();

    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        // Worked out here because attach sees only a Component pointer and no longer knows T.
        constexpr uint8_t frameCalls = Component::frameCallsOf<T>();
        // The component's awake and enable calls may run inside attach, before the caller has the
        // pointer.
        attach(std::move(c), frameCalls);
        return raw;
    }
    template <class T>
    T* getComponent() const {
        // Goes in the order the components were added, so with several matches the oldest one not
        // destroyed wins.
        for (auto& c : comps)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : comps)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyed()) out.push_back(t);
        return out;
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        // An inactive object ends the search for its whole subtree, as nothing below it can be
        // active.
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto& k : kids)
            if (auto* t = k->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collect<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* getComponentInParent() const {
        // Starts with this object itself and ignores whether the objects on the way up are active.
        for (const GameObject* o = this; o; o = o->parentObj)
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return comps; }

    bool isDestroyed() const { return destroyed; }
    LifeToken lifeToken() const { return LifeToken(alive); }
    Engine& engine() const { return *eng; }
    Scene* scene() const { return sceneOf; }
    GameObject* root();

private:
    friend class Engine;
    friend class Component;
    GameObject(Engine& e, Scene* s, std::string name);

    void attach(std::unique_ptr<Component> c, uint8_t frameCalls);
    // Brings the kept active-in-hierarchy state of this object and its subtree up to date after its
    // own flag, its parent or its destruction changed.
    void refreshActiveInTree();
    void hierarchyActivated();
    void hierarchyDeactivated();
    void markDestroyed();
    void setScene(Scene* s);
    std::unique_ptr<GameObject> detachChild(GameObject* child);
    template <class T>
    void collect(std::vector<T*>& out, bool includeInactive) const {
        // Appends depth first to one shared vector: an object's own matches come before those of
        // its children, and siblings follow in their order.
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto* t : getComponents<T>()) out.push_back(t);
        for (auto& k : kids) k->collect<T>(out, includeInactive);
    }

    Engine* eng;
    // The same for a whole subtree; setScene passes a change down to the children.
    Scene* sceneOf;
    std::string nameText;
    std::string tagText;
    int layerIndex = 0;
    // This object's own switch. It is kept while a parent is inactive, so the object returns to
    // its earlier state when the parent does.
    bool activeFlag = true;
    bool activeInTree = true;  // activeFlag of this object and of every parent, and not destroyed
    bool destroyed = false;
    // Null for a root, which is then held in the roots of its scene.
    GameObject* parentObj = nullptr;
    Transform xform;
    std::vector<std::unique_ptr<GameObject>> kids;
    std::vector<std::unique_ptr<Component>> comps;
    // Shared with the tokens, so the flag outlives the object for as long as a token refers to it.
    std::shared_ptr<std::atomic<bool>> alive;
};

}  // namespace engine
