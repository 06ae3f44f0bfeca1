#include "platform/heif_library.h"

#include "platform/shared_library.h"

namespace zapic {

const THeifLibrary& HeifLibrary() {
    static TSharedLibrary library(ZAPIC_HEIF_SONAME, "HEIF");
    static const THeifLibrary functions = [] {
        THeifLibrary f;
#define ZAPIC_RESOLVE(name) f.name = library.Get<decltype(f.name)>(#name);
        ZAPIC_HEIF_FUNCTIONS(ZAPIC_RESOLVE)
#undef ZAPIC_RESOLVE
        return f;
    }();
    return functions;
}

} // namespace zapic
