#include "platform/tiff_library.h"

#include "platform/shared_library.h"

namespace zapic {

const TTiffLibrary& TiffLibrary() {
    static TSharedLibrary library(ZAPIC_TIFF_SONAME, "TIFF");
    static const TTiffLibrary functions = [] {
        TTiffLibrary f;
#define ZAPIC_RESOLVE(name) f.name = library.Get<decltype(f.name)>(#name);
        ZAPIC_TIFF_FUNCTIONS(ZAPIC_RESOLVE)
#undef ZAPIC_RESOLVE
        return f;
    }();
    return functions;
}

} // namespace zapic
