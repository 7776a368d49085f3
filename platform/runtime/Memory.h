#pragma once
// Handing memory the process no longer uses back to the system.
//
// The allocator keeps what a large, short-lived piece of work freed (a read of thousands of
// documents, say) for later use, so it still counts as the process's resident memory. Call this
// once such work is done; it costs a few milliseconds, so call it off the loop (on the
// background executor).
//
// Safe from any thread.

#include <cstddef>

namespace platform::runtime {

void returnFreedMemory();

// Readies the calling thread's own heap to hand out about `bytes` more without asking the system
// again. The allocator gives each thread that allocates a heap of its own, which it otherwise
// widens a page or two at a time, each widening a call that stops every other thread of the
// process from taking new memory meanwhile: threads that build much at once (a large read
// shared out) call this first. Takes no memory: only the first use of each page does. Once per
// thread does; a later call with no more bytes costs nothing.
void prepareThreadHeap(std::size_t bytes);

}  // namespace platform::runtime
