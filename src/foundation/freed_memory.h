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
// Called first thing in main(), before any thread.
inline void keepHeapThresholds()
{
#ifdef __GLIBC__
    constexpr int kThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kThreshold);
    mallopt(M_TRIM_THRESHOLD, kThreshold);
#endif
}

// From now on a new thread takes one of the heaps already made instead of one of its own. glibc
// gives each thread its own heap, up to eight per core, and what one worker freed stays in its
// heap while the next read, on another worker, grows a heap of its own. Until this is called
// each thread has its own: the window's start runs the QML loader, the font lists and the
// store's opening beside the GUI thread, all allocating at once, and a heap shared with one of
// them kept the GUI thread waiting for its lock a hundred times before the first frame.
inline void shareHeapsFromNowOn()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace quillora
