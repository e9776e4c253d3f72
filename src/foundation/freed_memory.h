#pragma once

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quillora {

// Gives the pages of freed heap memory back to the system. The heap returns pages only from its
// end on its own; after a long answer many megabytes freed in its middle (a fast server's
// buffered stream, a finished answer's HTML) stay resident while newer data sits above them.
inline void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Keeps the heap's thresholds where they start. glibc raises them after a large block is freed
// (up to 32 MiB for mapped blocks, twice that for trimming), and from then on freed memory below
// them stays in the process: a window that idles for hours after start-up's large reads keeps it.
// The threads other than the GUI thread share one heap: glibc gives each thread its own, up to
// eight per core, and what one worker freed stays in its heap while the next read, on another
// worker, grows a heap of its own. None of them allocates enough to contend.
// Called first thing in main(), before any thread.
inline void keepHeapThresholds()
{
#ifdef __GLIBC__
    constexpr int kThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kThreshold);
    mallopt(M_TRIM_THRESHOLD, kThreshold);
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace quillora
