/*
 * Defines HeifLibrary(), the table of libheif functions the header declares.
 */
#include "platform/heif_library.h"

#include "platform/shared_library.h"

namespace zapic {

ZAPIC_DEFINE_LIBRARY_TABLE(THeifLibrary, HeifLibrary, ZAPIC_HEIF_FUNCTIONS, ZAPIC_HEIF_SONAME, "HEIF")

} // namespace zapic
