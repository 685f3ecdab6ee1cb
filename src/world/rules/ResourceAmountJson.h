/*
 * Reads a resource amount from JSON; when objectOrNull returns null, out keeps the values it had
 * before.
 */
#pragma once

#include "world/rules/ConfigManager.h"
#include "world/rules/JsonRecordReader.h"

namespace jsonread {

// {"resourceID": number, "amount": number}
template <class T>
void read(const json& j, ConfigManager::ResourceAmount<T>& out, const Path& p) {
    const json* o = objectOrNull(j, p);
    if (!o) return;
    field(*o, "resourceID", out.resourceID, p);
    field(*o, "amount", out.amount, p);
}

}  // namespace jsonread
