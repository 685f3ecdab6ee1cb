#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Checked lookups into the asset lists of the registries. The index often comes from outside (a
// world configuration's ids, a server answer), and a list may lack an entry for it: that is reported
// and gives null, never a read outside the list.
class AssetIndex {
public:
    AssetIndex() = delete;

    template <class T>
    static const T* at(const std::vector<T>& list, int64_t index, std::string_view listName) {
        if (index < 0 || static_cast<uint64_t>(index) >= list.size()) {
            reportMiss(listName, index, list.size());
            return nullptr;
        }
        return &list[static_cast<size_t>(index)];
    }

    static void reportMiss(std::string_view listName, int64_t index, size_t size);
};
