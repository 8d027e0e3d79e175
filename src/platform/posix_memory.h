// Large blocks of memory that the system may back with huge pages.
#pragma once

#include <cstddef>
#include <memory>

namespace qen::platform {

// A huge page: one page fault, and one entry of the processor's address cache, where ordinary
// pages take 512. A store filling tens of megabytes spends much of its time in page faults.
inline constexpr size_t HUGE_PAGE = size_t(2) << 20;

// A zeroed block of at least `bytes`, aligned to a huge page, which the system is asked to back
// with huge pages where it can (it works the same where it cannot). Throws std::bad_alloc, as
// new does, when there is no memory for it.
void* allocateLarge(size_t bytes);
// Gives back a block of allocateLarge, with the size it was asked for.
void releaseLarge(void* block, size_t bytes);

// An allocator for arrays that may grow large: those of a huge page or more take blocks of
// allocateLarge, smaller ones come from the heap.
template <typename T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n * sizeof(T) < HUGE_PAGE) return std::allocator<T>().allocate(n);
        return static_cast<T*>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) {
        if (n * sizeof(T) < HUGE_PAGE) return std::allocator<T>().deallocate(block, n);
        releaseLarge(block, n * sizeof(T));
    }
    bool operator==(const LargeAllocator&) const { return true; }
};

} // namespace qen::platform
