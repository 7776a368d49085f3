#include "platform/runtime/Memory.h"

#include <malloc.h>

namespace platform::runtime {

void returnFreedMemory() {
#if defined(__GLIBC__)
    // Releases the free pages of every arena, not only the top of the main heap.
    ::malloc_trim(0);
#endif
}

}  // namespace platform::runtime
