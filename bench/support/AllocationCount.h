#pragma once

#include <cstdint>

// Counts the global allocations the calling thread makes inside `allocationsDuring`; the threads of
// the local servers and of requests go on uncounted. A benchmark that reads it links
// bench/support/AllocationCount.cpp, which replaces the global allocation functions. Under
// ThreadSanitizer, whose runtime defines them itself, the count stays 0.
namespace bench {

struct AllocationCounter {
    static thread_local bool counting;
    static int64_t allocations;
};

// The allocations f makes on this thread; with count false, f runs uncounted and this is 0.
template <class F>
int64_t allocationsDuring(F&& f, bool count = true) {
    const int64_t before = AllocationCounter::allocations;
    AllocationCounter::counting = count;
    f();
    AllocationCounter::counting = false;
    return AllocationCounter::allocations - before;
}

}  // namespace bench
