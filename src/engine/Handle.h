#pragma once

#include "engine/LifeToken.h"

namespace engine {

// Non-owning reference to a scene object or component that reads as null once its target is destroyed.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(T* target) : ptr(target), token(target ? target->lifeToken() : LifeToken()) {}

    T* get() const { return token.alive() ? ptr : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Handle& o) const { return get() == o.get(); }
    bool refersTo(const void* p) const { return get() == p; }

private:
    T* ptr = nullptr;
    LifeToken token;
};

}  // namespace engine
