/*
 * Replaces the global operator new and delete with malloc and free, adding one to the shared total
 * for each new made while the calling thread's flag is set.
 */
#include "AllocationCount.h"

#include <cstdlib>
#include <new>

thread_local bool bench::AllocationCounter::counting = false;
int64_t bench::AllocationCounter::allocations = 0;

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BENCH_NO_ALLOCATION_COUNT 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define BENCH_NO_ALLOCATION_COUNT 1
#endif

#ifndef BENCH_NO_ALLOCATION_COUNT
// GCC takes the replaced pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    if (bench::AllocationCounter::counting) ++bench::AllocationCounter::allocations;
    // malloc may return null for zero bytes, which would throw here as if memory had run out, so
    // one byte is requested.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#endif
