#pragma once
// Hands memory the process has freed back to the system. glibc keeps freed blocks in its arenas
// for reuse, so a closed window or an unloaded model of many small allocations would otherwise
// stay in the resident size for the life of the process. Call it after a large release, not in a
// loop: it walks every arena.

namespace vantrel {

void releaseFreedHeap();

} // namespace vantrel
