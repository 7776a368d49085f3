#include "platform/runtime/Memory.h"

#include <malloc.h>

#include <cstdlib>
#include <vector>

namespace platform::runtime {

void returnFreedMemory() {
#if defined(__GLIBC__)
    // Releases the free pages of every arena, not only the top of the main heap.
    ::malloc_trim(0);
#endif
}

void prepareThreadHeap(std::size_t bytes) {
#if defined(__GLIBC__)
    thread_local std::size_t prepared = 0;
    if (bytes <= prepared) return;
    // A thread's heap widens to fit the blocks asked of it, and keeps that width after they are
    // freed (the pages themselves go back): blocks just under the size the allocator would map
    // on their own widen it in few steps. Freed at once, they leave nothing resident.
    constexpr std::size_t piece = 120 * 1024;
    std::vector<void*> pieces;
    pieces.reserve(bytes / piece + 1);
    for (std::size_t held = 0; held < bytes; held += piece) pieces.push_back(std::malloc(piece));
    for (void* p : pieces) std::free(p);
    prepared = bytes;
#else
    (void)bytes;
#endif
}

}  // namespace platform::runtime
