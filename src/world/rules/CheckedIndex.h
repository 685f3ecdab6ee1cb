#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "world/rules/ConfigManager.h"

// Position lookups into lists that come from the configuration or a server answer. A position the list
// does not hold raises ConfigManager::LookupError naming the list, never reads past its end.
template <class T>
const T& checkedAt(const std::vector<T>& list, int64_t index, std::string_view what) {
    if (index < 0 || static_cast<uint64_t>(index) >= list.size()) {
        throw ConfigManager::LookupError(std::string(what) + ": no entry at " + std::to_string(index) + " (" +
                                         std::to_string(list.size()) + " entries)");
    }
    return list[static_cast<size_t>(index)];
}

template <class T>
T& checkedAt(std::vector<T>& list, int64_t index, std::string_view what) {
    return const_cast<T&>(checkedAt(static_cast<const std::vector<T>&>(list), index, what));
}

// The same for a list whose name is built from values: `what` makes it only when the position is not
// held, so that a lookup that succeeds builds no text.
template <class T, class MakeName>
requires std::is_invocable_r_v<std::string, MakeName>
const T& checkedAt(const std::vector<T>& list, int64_t index, MakeName&& what) {
    if (index < 0 || static_cast<uint64_t>(index) >= list.size()) return checkedAt(list, index, what());
    return list[static_cast<size_t>(index)];
}

// The entry at min(index, last): tables whose last entry stands for every larger index.
template <class T>
const T& clampedAt(const std::vector<T>& list, int64_t index, std::string_view what) {
    if (list.empty()) throw ConfigManager::LookupError(std::string(what) + ": the table is empty");
    if (index < 0) return checkedAt(list, index, what);
    return list[static_cast<size_t>(std::min<int64_t>(index, static_cast<int64_t>(list.size()) - 1))];
}
