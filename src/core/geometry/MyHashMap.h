#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geometry/JsonKey.h"

namespace myhashmap_detail {

template <class V>
struct IsUniquePtr : std::false_type {};
template <class B, class D>
struct IsUniquePtr<std::unique_ptr<B, D>> : std::true_type {};

// What a search hands out for a stored value: a copy, or the raw pointer of an owning unique_ptr.
template <class V>
struct FoundOf {
    using type = V;
};
template <class B, class D>
struct FoundOf<std::unique_ptr<B, D>> {
    using type = B*;
};
template <class V>
using Found = typename FoundOf<V>::type;

template <class V>
Found<V> found(const V& v) {
    if constexpr (IsUniquePtr<V>::value) {
        return v.get();
    } else {
        return v;
    }
}

// A stored value seen as a T: the pointer to it when the value holds a T, else null.
template <class T, class V>
struct As;
template <class T, class B>
struct As<T, std::shared_ptr<B>> {
    using Result = std::shared_ptr<T>;
    static Result cast(const std::shared_ptr<B>& v) { return std::dynamic_pointer_cast<T>(v); }
};
template <class T, class B>
struct As<T, B*> {
    using Result = T*;
    static Result cast(B* v) { return dynamic_cast<T*>(v); }
};
template <class T, class B, class D>
struct As<T, std::unique_ptr<B, D>> {
    using Result = T*;
    static Result cast(const std::unique_ptr<B, D>& v) { return dynamic_cast<T*>(v.get()); }
};

}  // namespace myhashmap_detail

// The game's dictionary: a hash map that enumerates in insertion order (a replaced value keeps its
// place, a removed key leaves the order of the rest alone) and can be searched by a predicate over its
// values. References to stored values stay valid until their key is removed.
// In JSON it is an object whose member names are the keys (JsonKey: hexes as "x-y").
template <class K, class V, class Hash = std::hash<K>, class KeyEq = std::equal_to<K>>
class MyHashMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;
    using Found = myhashmap_detail::Found<V>;

    MyHashMap() = default;
    explicit MyHashMap(size_t capacity) { index.reserve(capacity); }
    MyHashMap(const MyHashMap& other) : entries(other.entries) { rebuildIndex(); }
    MyHashMap(MyHashMap&&) noexcept = default;  // list nodes move, so the index stays valid
    MyHashMap& operator=(const MyHashMap& other) {
        if (this != &other) {
            MyHashMap copy(other);
            swap(copy);
        }
        return *this;
    }
    MyHashMap& operator=(MyHashMap&&) noexcept = default;

    void swap(MyHashMap& other) noexcept {
        entries.swap(other.entries);
        index.swap(other.index);
    }

    // ---- map operations
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    void clear() {
        index.clear();
        entries.clear();
    }
    void reserve(size_t n) { index.reserve(n); }
    bool contains(const K& key) const { return index.count(key) != 0; }

    // Adds the pair; false, and nothing changes, when the key is present.
    bool insert(K key, V value) {
        if (contains(key)) return false;
        append(std::move(key), std::move(value));
        return true;
    }
    // Adds the pair, or replaces the value of a present key in its place.
    V& insert_or_assign(K key, V value) {
        auto it = index.find(key);
        if (it != index.end()) return it->second->second = std::move(value);
        return append(std::move(key), std::move(value));
    }
    // The value of key; throws std::out_of_range when it is absent.
    V& at(const K& key) {
        auto it = index.find(key);
        if (it == index.end()) throw std::out_of_range("MyHashMap: no such key");
        return it->second->second;
    }
    const V& at(const K& key) const { return const_cast<MyHashMap*>(this)->at(key); }
    // The value of key, or null when it is absent.
    V* tryGet(const K& key) {
        auto it = index.find(key);
        return it == index.end() ? nullptr : &it->second->second;
    }
    const V* tryGet(const K& key) const { return const_cast<MyHashMap*>(this)->tryGet(key); }
    // Whether the key was present.
    bool remove(const K& key) {
        auto it = index.find(key);
        if (it == index.end()) return false;
        entries.erase(it->second);
        index.erase(it);
        return true;
    }

    iterator begin() { return entries.begin(); }
    iterator end() { return entries.end(); }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    std::vector<K> keys() const {
        std::vector<K> out;
        out.reserve(size());
        for (const auto& e : entries) out.push_back(e.first);
        return out;
    }
    std::vector<Found> values() const {
        std::vector<Found> out;
        out.reserve(size());
        for (const auto& e : entries) out.push_back(myhashmap_detail::found(e.second));
        return out;
    }

    // ---- searches over the values, in enumeration order
    // The first value the predicate accepts; a default value (null, 0, false) when none does.
    template <class Pred>
    Found Find(Pred&& pred) const {
        for (const auto& e : entries)
            if (pred(e.second)) return myhashmap_detail::found(e.second);
        return Found{};
    }
    // Every value the predicate accepts.
    template <class Pred>
    std::vector<Found> FindAll(Pred&& pred) const {
        std::vector<Found> out;
        for (const auto& e : entries)
            if (pred(e.second)) out.push_back(myhashmap_detail::found(e.second));
        return out;
    }
    // Every value that holds a T and that the predicate, given the T, accepts. The predicate is not
    // called for values of other types. For maps of shared_ptr, raw pointers or unique_ptr to a base.
    template <class T, class Pred>
    std::vector<typename myhashmap_detail::As<T, V>::Result> FindAll(Pred&& pred) const {
        std::vector<typename myhashmap_detail::As<T, V>::Result> out;
        for (const auto& e : entries) {
            auto t = myhashmap_detail::As<T, V>::cast(e.second);
            if (t && pred(static_cast<const T&>(*t))) out.push_back(std::move(t));
        }
        return out;
    }
    template <class Pred>
    bool Exists(Pred&& pred) const {
        for (const auto& e : entries)
            if (pred(e.second)) return true;
        return false;
    }

private:
    V& append(K key, V value) {
        entries.emplace_back(std::move(key), std::move(value));
        auto last = std::prev(entries.end());
        try {
            index.emplace(last->first, last);
        } catch (...) {
            entries.pop_back();
            throw;
        }
        return last->second;
    }
    void rebuildIndex() {
        index.clear();
        index.reserve(entries.size());
        for (auto it = entries.begin(); it != entries.end(); ++it) index.emplace(it->first, it);
    }

    std::list<value_type> entries;  // insertion order
    std::unordered_map<K, iterator, Hash, KeyEq> index;
};

template <class K, class V, class H, class E>
void to_json(nlohmann::json& j, const MyHashMap<K, V, H, E>& map) {
    j = keyedToJson(map);
}

// Throws nlohmann::json::type_error for anything that is not an object of keys and values.
template <class K, class V, class H, class E>
void from_json(const nlohmann::json& j, MyHashMap<K, V, H, E>& map) {
    keyedFromJson(j, map);
}
