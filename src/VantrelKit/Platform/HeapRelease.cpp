#include "HeapRelease.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantrel {

void releaseFreedHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void holdHeapTrimThreshold()
{
#if defined(__GLIBC__)
    // glibc's default; setting it also stops the threshold from moving.
    static const bool held = mallopt(M_TRIM_THRESHOLD, 128 * 1024) == 1;
    (void)held;
#endif
}

} // namespace vantrel
