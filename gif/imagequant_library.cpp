/*
 * Defines ImageQuantLibrary, which fills TImageQuantLibrary from the libimagequant shared library.
 */
#include "gif/imagequant_library.h"

#include "platform/shared_library.h"

namespace zapic {

ZAPIC_DEFINE_LIBRARY_TABLE(TImageQuantLibrary, ImageQuantLibrary, ZAPIC_IMAGEQUANT_FUNCTIONS, ZAPIC_IMAGEQUANT_SONAME,
                           "libimagequant")

} // namespace zapic
