#pragma once
// Handing memory the process no longer uses back to the system.
//
// The allocator keeps what a large, short-lived piece of work freed (a read of thousands of
// documents, say) for later use, so it still counts as the process's resident memory. Call this
// once such work is done; it costs a few milliseconds, so call it off the loop (on the
// background executor).
//
// Safe from any thread.

namespace platform::runtime {

void returnFreedMemory();

}  // namespace platform::runtime
