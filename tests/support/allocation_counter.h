// Counts heap allocations by replacing the global operator new and delete.
// Include this header in exactly one source file of a program: it defines the
// replacements, which a program may have only once.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace testsupport {

inline bool countingAllocations = false;
inline std::size_t allocationCount = 0;

// Counts the allocations made while alive; the counts of nested counters add up.
class AllocationCounter {
public:
    AllocationCounter() : m_start(allocationCount), m_wasCounting(countingAllocations) { countingAllocations = true; }
    ~AllocationCounter() { countingAllocations = m_wasCounting; }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const { return allocationCount - m_start; }

private:
    std::size_t m_start;
    bool m_wasCounting;
};

inline void* countedAllocation(std::size_t size) {
    if (countingAllocations) ++allocationCount;
    // malloc(0) may return null; operator new must not.
    return std::malloc(size ? size : 1);
}

} // namespace testsupport

// Over-aligned forms are left alone: they keep their own matching pair.
// GCC sees free() reached from inlined deletes of new'd memory and warns, but
// every form here allocates with malloc, so free() is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (void* p = testsupport::countedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return testsupport::countedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return testsupport::countedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
