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

} // namespace quillora
