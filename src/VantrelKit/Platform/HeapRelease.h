#pragma once
// Hands memory the process has freed back to the system. glibc keeps freed blocks in its arenas
// for reuse, so a closed window or an unloaded model of many small allocations would otherwise
// stay in the resident size for the life of the process. Call it after a large release, not in a
// loop: it walks every arena.

namespace vantrel {

void releaseFreedHeap();

// glibc raises its trim threshold (up to 64 MiB) whenever it frees a block it had mapped on its
// own, as loading a speech model does. A thread's heap then keeps up to that much of its free
// top, which releaseFreedHeap() cannot reach outside the main thread's heap: a model freed on its
// decoding thread kept some 30 MiB. Held at glibc's default, the threshold lets the frees
// themselves hand that top back. Call it before freeing something large built on a thread of
// its own; it holds for the whole process from the first call on.
void holdHeapTrimThreshold();

} // namespace vantrel
