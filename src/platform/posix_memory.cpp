#include "posix_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace qen::platform {

namespace {

size_t hugePages(size_t bytes) { return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

} // namespace

void* allocateLarge(size_t bytes) {
    // Mapped with a huge page to spare, so that an aligned block fits; the rest is unmapped.
    const size_t size = hugePages(bytes), room = size + HUGE_PAGE;
    void* mapped = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<char*>(mapped);
    char* block = start + (HUGE_PAGE - reinterpret_cast<uintptr_t>(start) % HUGE_PAGE) % HUGE_PAGE;
    if (block > start) munmap(start, static_cast<size_t>(block - start));
    char* end = block + size;
    if (end < start + room) munmap(end, static_cast<size_t>(start + room - end));
    madvise(block, size, MADV_HUGEPAGE); // a wish: refused, the block works all the same
    return block;
}

void releaseLarge(void* block, size_t bytes) { munmap(block, hugePages(bytes)); }

} // namespace qen::platform
