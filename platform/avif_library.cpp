#include "platform/avif_library.h"

#include "platform/shared_library.h"

namespace zapic {

const TAvifLibrary& AvifLibrary() {
    static TSharedLibrary library(ZAPIC_AVIF_SONAME, "AVIF");
    static const TAvifLibrary functions = [] {
        TAvifLibrary f;
#define ZAPIC_RESOLVE(name) f.name = library.Get<decltype(f.name)>(#name);
        ZAPIC_AVIF_FUNCTIONS(ZAPIC_RESOLVE)
#undef ZAPIC_RESOLVE
        return f;
    }();
    return functions;
}

} // namespace zapic
