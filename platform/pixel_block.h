#pragma once
// Memory for pixels and for the bytes of picture files.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "platform/large_pages.h"

namespace zapic {

// Pixel memory comes from calloc: a large block is fresh pages that the system hands out zeroed,
// so a new bitmap costs no pass of its own over memory that a decoder writes next anyway.
template <typename T>
struct TZeroedAllocator {
    using value_type = T;
    TZeroedAllocator() = default;
    template <typename U>
    TZeroedAllocator(const TZeroedAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t) { std::free(p); }
    // Elements made without a value are left as calloc gave them: zero.
    template <typename U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const TZeroedAllocator&, const TZeroedAllocator&) { return true; }
};

template <typename T>
T* TZeroedAllocator<T>::allocate(size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) {
        AdviseLargePages(p, n * sizeof(T));
        return static_cast<T*>(p);
    }
    throw std::bad_alloc();
}

using TPixelBlock = std::vector<uint8_t, TZeroedAllocator<uint8_t>>;

} // namespace zapic
