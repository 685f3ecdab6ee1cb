/*
 * Checks MyHashMap, a hash map that enumerates in insertion order, and the sorted list and
 * comparer that allow duplicate keys. The map tests cover predicate searches, typed searches over
 * a class hierarchy, copying and moving, stable references and JSON with text keys. The list tests
 * spell out the resulting order, and the last test runs the comparer through the standard sort,
 * where an inconsistent ordering would be undefined behaviour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include <nlohmann/json.hpp>

#include "core/geometry/MyHashMap.h"
#include "core/geometry/SortedDuplicateList.h"
#include "core/geometry/Utils.h"

namespace {

// The virtual destructor makes the type polymorphic, which the dynamic_cast below needs, and lets
// a derived object be deleted through a base pointer.
struct Entity {
    virtual ~Entity() = default;
    int64_t id = 0;
    Int2D pos;
};
struct Unit : Entity {
    int hp = 10;
};
struct City : Entity {
    std::string name;
};

// Returns the base pointer on purpose, so that a typed search has to find out the real type at run
// time.
template <class T>
std::shared_ptr<Entity> make(int64_t id, Int2D pos) {
    auto e = std::make_shared<T>();
    e->id = id;
    e->pos = pos;
    return e;
}

}  // namespace

TEST(MyHashMap, SearchesOnEmptyMaps) {
    MyHashMap<int64_t, std::shared_ptr<Entity>> entities;
    EXPECT_EQ(entities.Find([](const auto&) { return true; }), nullptr);
    EXPECT_TRUE(entities.FindAll([](const auto&) { return true; }).empty());
    EXPECT_TRUE(entities.FindAll<City>([](const City&) { return true; }).empty());
    EXPECT_FALSE(entities.Exists([](const auto&) { return true; }));

    MyHashMap<Int2D, int64_t> owners;
    // Without a match, Find returns the value type's default: null for pointers, 0 here. Where
    // that default can also be a stored value, only Exists tells the two apart.
    EXPECT_EQ(owners.Find([](int64_t) { return true; }), 0);
}

TEST(MyHashMap, ExistsAndFindOnPlainValues) {
    MyHashMap<Int2D, bool> requested;
    for (int i = 0; i < 5; ++i) requested.insert({i, i}, false);
    auto isTrue = [](bool b) { return b; };
    EXPECT_FALSE(requested.Exists(isTrue));
    // The result is false both before and after a stored false is considered, so this line shows
    // the default and not a match.
    EXPECT_FALSE(requested.Find(isTrue));
    requested.insert_or_assign({3, 3}, true);
    EXPECT_TRUE(requested.Exists(isTrue));
    EXPECT_EQ(requested.FindAll(isTrue).size(), 1u);
}

TEST(MyHashMap, EnumeratesInInsertionOrder) {
    MyHashMap<std::string, int> m;
    EXPECT_TRUE(m.insert("e", 5));
    EXPECT_TRUE(m.insert("a", 1));
    EXPECT_TRUE(m.insert("c", 3));
    EXPECT_FALSE(m.insert("a", 100));  // present: unchanged
    EXPECT_EQ(m.at("a"), 1);
    // Replacing a value keeps the key's place, so "a" stays second. Removing a key and inserting
    // it again, as done with "e" below, moves it to the end.
    m.insert_or_assign("a", 2);  // replaced in place
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"e", "a", "c"}));
    EXPECT_EQ(m.values(), (std::vector<int>{5, 2, 3}));

    EXPECT_TRUE(m.remove("e"));
    EXPECT_FALSE(m.remove("e"));
    m.insert("e", 6);
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"a", "c", "e"}));
    // The order is now a=2, c=3, e=6, so the matches are 3 and 6, and Find returns the first of
    // them.
    EXPECT_EQ(m.FindAll([](int v) { return v > 2; }), (std::vector<int>{3, 6}));
    EXPECT_EQ(m.Find([](int v) { return v > 2; }), 3);

    EXPECT_EQ(m.tryGet("zz"), nullptr);
    EXPECT_THROW(m.at("zz"), std::out_of_range);
    // tryGet points at the stored value itself, so writing through it changes the map.
    ASSERT_NE(m.tryGet("c"), nullptr);
    *m.tryGet("c") = 30;
    EXPECT_EQ(m.at("c"), 30);
    EXPECT_EQ(m.size(), 3u);
}

TEST(MyHashMap, CopiesAreIndependentAndReferencesStayValid) {
    MyHashMap<Int2D, int> a(1000);
    a.insert({1, 1}, 1);
    int& first = a.at({1, 1});
    // Five thousand inserts go well past the 1000 passed to the constructor. None of the keys
    // equals {1, 1}, since the second component is always negative.
    for (int i = 0; i < 5000; ++i) a.insert({i, -i - 5}, i);
    EXPECT_EQ(&first, &a.at({1, 1}));  // growth moves no value

    // A copy must share nothing with its source: replacing and removing in b may not show in a,
    // and the reverse.
    MyHashMap<Int2D, int> b = a;
    b.insert_or_assign({1, 1}, 99);
    b.remove({0, -5});
    EXPECT_EQ(a.at({1, 1}), 1);
    EXPECT_TRUE(a.contains({0, -5}));
    EXPECT_EQ(b.at({1, 1}), 99);
    EXPECT_EQ(b.size(), a.size() - 1);

    // From here on b has been moved from and is not used again.
    MyHashMap<Int2D, int> c = std::move(b);
    EXPECT_EQ(c.at({1, 1}), 99);
    c.remove({1, 1});
    EXPECT_FALSE(c.contains({1, 1}));
    // Assignment replaces the old contents instead of merging, so the key {1, 1} that a still held
    // has to vanish.
    a = c;
    EXPECT_FALSE(a.contains({1, 1}));
    EXPECT_EQ(a.keys(), c.keys());
}

TEST(MyHashMap, TypedFindAllSkipsOtherTypesWithoutAsking) {
    MyHashMap<int64_t, std::shared_ptr<Entity>> entities;
    entities.insert(1, make<Unit>(1, {2, 2}));
    entities.insert(2, make<City>(2, {2, 2}));
    entities.insert(3, make<Unit>(3, {5, 5}));
    entities.insert(4, make<City>(4, {5, 5}));
    entities.insert(5, make<City>(5, {2, 2}));

    int calls = 0;
    // The type is checked before the predicate is called, so it can take a City directly. City 4
    // is asked and refused because of its position, which leaves 2 and 5.
    auto cities = entities.FindAll<City>([&](const City& c) {
        ++calls;
        return c.pos == Int2D{2, 2};
    });
    EXPECT_EQ(calls, 3);  // the three cities only
    ASSERT_EQ(cities.size(), 2u);
    EXPECT_EQ(cities[0]->id, 2);
    EXPECT_EQ(cities[1]->id, 5);

    auto firstOnHex = entities.Find([](const std::shared_ptr<Entity>& e) { return e->pos == Int2D{5, 5}; });
    ASSERT_NE(firstOnHex, nullptr);
    // Unit 3 and city 4 share this hex; the one inserted first wins.
    EXPECT_EQ(firstOnHex->id, 3);

    // Owning and non-owning pointers work the same way.
    MyHashMap<int64_t, std::unique_ptr<Entity>> owned;
    owned.insert(1, std::make_unique<Unit>());
    owned.insert(2, std::make_unique<City>());
    EXPECT_EQ(owned.FindAll<City>([](const City&) { return true; }).size(), 1u);
    // For a map of unique_ptr, Find hands out a plain pointer and the map keeps ownership.
    Entity* found = owned.Find([](const std::unique_ptr<Entity>& e) { return dynamic_cast<Unit*>(e.get()); });
    EXPECT_EQ(found, owned.at(1).get());

    // This map only borrows the objects, so it must not be used after owned has gone.
    MyHashMap<int64_t, Entity*> raw;
    raw.insert(1, owned.at(1).get());
    raw.insert(2, owned.at(2).get());
    EXPECT_EQ(raw.FindAll<Unit>([](const Unit& u) { return u.hp == 10; }).size(), 1u);
}

TEST(MyHashMap, JsonObjectKeyedByText) {
    MyHashMap<Int2D, int64_t> owners;
    owners.insert({12, 7}, 5);
    owners.insert({0, 3}, -1);
    nlohmann::json j = owners;
    EXPECT_EQ(j, nlohmann::json::parse(R"({"12-7":5,"0-3":-1})"));
    auto back = j.get<MyHashMap<Int2D, int64_t>>();
    EXPECT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at({12, 7}), 5);

    MyHashMap<int64_t, std::string> names;
    names.insert(-1, "pirates");
    names.insert(42, "me");
    nlohmann::json n = names;
    EXPECT_EQ(n, nlohmann::json::parse(R"({"-1":"pirates","42":"me"})"));
    EXPECT_EQ(n.get<decltype(names)>().at(-1), "pirates");

    // In turn: a key without a second component, a value of the wrong type, an array instead of an
    // object, and a key that is no coordinate pair.
    const char* bad[] = {R"({"12":1})", R"({"1-2":"x"})", R"([1,2])", R"({" 42":1})"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW((nlohmann::json::parse(text).get<MyHashMap<Int2D, int64_t>>()),
                     nlohmann::json::exception);
    }
    // Integer keys must be used up to the last character; "4x" is not read as 4.
    EXPECT_THROW((nlohmann::json::parse(R"({"4x":1})").get<MyHashMap<int64_t, int>>()),
                 nlohmann::json::exception);
}

TEST(MyHashMapDuplicateKeys, NewEntryGoesBeforeEqualKeys) {
    SortedDuplicateList<int, char> list;
    list.add(2, 'a');
    list.add(1, 'b');
    // Goes in front of the older entry with key 2, which gives b, c, a. Taking the front removes
    // b, and removeAt(0) then removes c.
    list.add(2, 'c');
    std::string order;
    for (const auto& [k, v] : list) order += v;
    EXPECT_EQ(order, "bca");
    EXPECT_EQ(list.popFront().second, 'b');
    list.removeAt(0);
    EXPECT_EQ(list.front().second, 'a');
    EXPECT_EQ(list.size(), 1u);
}

TEST(MyHashMapDuplicateKeys, FloatKeysWithNaNFirst) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SortedDuplicateList<float, int> list;
    // The entries build up as 1, then 2 1, 2 3 1, 4 2 3 1, 4 2 3 5 1 and finally 4 2 3 5 6 1. NaN
    // sorts even before minus infinity, and equal keys, NaN included, put the newest first.
    list.add(1.0f, 1);
    list.add(nan, 2);
    list.add(-INFINITY, 3);
    list.add(nan, 4);
    list.add(0.5f, 5);
    list.add(1.0f, 6);
    std::vector<int> order;
    for (const auto& e : list) order.push_back(e.second);
    EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 5, 6, 1}));
}

TEST(MyHashMapDuplicateKeys, ComparerIsAStrictWeakOrdering) {
    using C = Utils::DuplicateKeyComparer<float>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(C::Compare(2.0f, 2.0f), 0);  // equal keys are equal, so sorting stays defined
    EXPECT_LT(C::Compare(1.0f, 2.0f), 0);
    EXPECT_GT(C::Compare(3.0f, 2.0f), 0);
    // A plain < would make NaN equivalent to every number, which breaks the ordering that sorting
    // requires. Here it is below all numbers and equal to itself.
    EXPECT_LT(C::Compare(nan, -INFINITY), 0);
    EXPECT_EQ(C::Compare(nan, nan), 0);
    EXPECT_FALSE(C{}(2.0f, 2.0f));

    // Many equal keys through the standard algorithms: no disorder, no overrun.
    std::mt19937 rng(7);
    std::vector<float> keys(5000);
    // Only four distinct numbers over 5000 keys give long runs of equals. Roughly one key in fifty
    // becomes NaN, because adding NaN to a number yields NaN.
    for (auto& k : keys) k = static_cast<float>(rng() % 4) + (rng() % 50 == 0 ? nan : 0.0f);
    std::stable_sort(keys.begin(), keys.end(), C{});
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), C{}));
    EXPECT_TRUE(std::isnan(keys.front()));
}
