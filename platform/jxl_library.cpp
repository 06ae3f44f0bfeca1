/*
 * Opens libjxl and libjxl_threads on the first call and fills one table of their function
 * pointers, each resolved by its own name from the header's X-macro lists.
 */
#include "platform/jxl_library.h"

#include "platform/shared_library.h"

namespace zapic {

const TJxlLibrary& JxlLibrary() {
    static TSharedLibrary library(ZAPIC_JXL_SONAME, "JPEG XL");
    static TSharedLibrary threads(ZAPIC_JXL_THREADS_SONAME, "JPEG XL");
    // A function-local static's initializer runs once, even when threads call at the same time.
    static const TJxlLibrary functions = [] {
        TJxlLibrary f;
#define ZAPIC_RESOLVE(name) f.name = library.Get<decltype(f.name)>(#name);
        ZAPIC_JXL_FUNCTIONS(ZAPIC_RESOLVE)
#undef ZAPIC_RESOLVE
#define ZAPIC_RESOLVE(name) f.name = threads.Get<decltype(f.name)>(#name);
        ZAPIC_JXL_THREADS_FUNCTIONS(ZAPIC_RESOLVE)
#undef ZAPIC_RESOLVE
        return f;
    }();
    return functions;
}

} // namespace zapic
