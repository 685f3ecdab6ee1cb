#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>

#include "core/geometry/Utils.h"

// A list kept sorted by key that holds several entries with the same key (path nodes of equal cost,
// triggers of equal priority, timed actions of equal time). A new entry goes before the entries with an
// equal key, so among equal keys the most recently added comes first. Read and consumed by position.
template <class K, class V>
class SortedDuplicateList {
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename std::deque<Entry>::const_iterator;

    void add(K key, V value) {
        auto at = std::lower_bound(entries.begin(), entries.end(), key, [](const Entry& e, const K& k) {
            return Utils::DuplicateKeyComparer<K>::less(e.first, k);
        });
        entries.emplace(at, std::move(key), std::move(value));
    }

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    void clear() { entries.clear(); }
    const Entry& operator[](size_t i) const { return entries[i]; }
    const Entry& at(size_t i) const { return entries.at(i); }
    const Entry& front() const { return entries.front(); }
    void removeAt(size_t i) { entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i)); }
    // Removes and returns the first entry (the smallest key, newest among equals). Not on an empty list.
    Entry popFront() {
        Entry e = std::move(entries.front());
        entries.pop_front();
        return e;
    }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }

private:
    std::deque<Entry> entries;
};
