#pragma once
// Fresh memory costs a fault for every page on its first touch, and on a virtual machine each
// fault is dear: a screen-sized buffer of 4 KiB pages can take longer to touch than to fill.
// Large blocks ask for 2 MiB pages instead, where the system allows them on request.
#include <cstddef>

namespace zapic {

// Advises the system to back the untouched block [memory, memory + bytes) with large pages.
// Does nothing for small blocks or where the system does not offer them.
void AdviseLargePages(void* memory, size_t bytes);

} // namespace zapic
