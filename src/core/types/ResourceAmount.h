#pragma once

#include "core/net/JsonRecordReader.h"

// An amount of one resource, as the world configuration and the main server's configuration write
// it: {"resourceID": number, "amount": number}. T is the resource enumeration.
template <class T>
struct ResourceAmount {
    T resourceID{};
    float amount = 0;
    ResourceAmount() = default;
    ResourceAmount(T resourceID, float amount) : resourceID(resourceID), amount(amount) {}
};

namespace jsonread {

template <class T>
void read(const json& j, ResourceAmount<T>& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "resourceID", out.resourceID, p);
    field(*o, "amount", out.amount, p);
}

}  // namespace jsonread
