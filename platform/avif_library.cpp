/*
 * Instantiates the libavif function table that AvifLibrary returns, one entry per listed function.
 */
#include "platform/avif_library.h"

#include "platform/shared_library.h"

namespace zapic {

ZAPIC_DEFINE_LIBRARY_TABLE(TAvifLibrary, AvifLibrary, ZAPIC_AVIF_FUNCTIONS, ZAPIC_AVIF_SONAME, "AVIF")

} // namespace zapic
