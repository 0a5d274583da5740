#include "platform/system/MemoryTuning.h"

#include <cstdlib>   // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryTuning {

void keepFreedPictureMemory()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 64 << 20);    // blocks below 64 MB come from the heap ...
    mallopt(M_TRIM_THRESHOLD, 512 << 20);   // ... which keeps up to 512 MB of freed space
#endif
}

} // namespace MemoryTuning
