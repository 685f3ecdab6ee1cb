/*
 * Reports a failed list lookup as an exception object instead of throwing it, so the lookup can go
 * on to return null.
 */
#include "core/app/AssetIndex.h"

#include <stdexcept>
#include <string>

#include "core/net/MyTaskManager.h"

void AssetIndex::reportMiss(std::string_view listName, int64_t index, size_t size) {
    MyTaskManager::reportException(std::out_of_range("ASSET INDEX OUT OF RANGE: " + std::string(listName) +
                                                     "[" + std::to_string(index) + "] of " +
                                                     std::to_string(size)));
}
