/*
 * Defines SvgLibrary's table of librsvg functions, labelled "SVG".
 */
#include "platform/svg_library.h"

#include "platform/shared_library.h"

namespace zapic {

ZAPIC_DEFINE_LIBRARY_TABLE(TSvgLibrary, SvgLibrary, ZAPIC_SVG_FUNCTIONS, ZAPIC_RSVG_SONAME, "SVG")

} // namespace zapic
