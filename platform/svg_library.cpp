#include "platform/svg_library.h"

#include "platform/shared_library.h"

namespace zapic {

const TSvgLibrary& SvgLibrary() {
    static TSharedLibrary library(ZAPIC_RSVG_SONAME, "SVG");
    static const TSvgLibrary functions = [] {
        TSvgLibrary f;
#define ZAPIC_RESOLVE(name) f.name = library.Get<decltype(f.name)>(#name);
        ZAPIC_SVG_FUNCTIONS(ZAPIC_RESOLVE)
#undef ZAPIC_RESOLVE
        return f;
    }();
    return functions;
}

} // namespace zapic
