#include "platform/large_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace zapic {

void AdviseLargePages(void* memory, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t Large = uintptr_t(2) << 20;
    if (!memory || bytes < 2 * Large) return;
    // Only whole large pages inside the block can be backed by them.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + Large - 1) & ~(Large - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(Large - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

} // namespace zapic
