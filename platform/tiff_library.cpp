/*
 * Defines TiffLibrary, the table of libtiff functions resolved from the shared library.
 */
#include "platform/tiff_library.h"

#include "platform/shared_library.h"

namespace zapic {

ZAPIC_DEFINE_LIBRARY_TABLE(TTiffLibrary, TiffLibrary, ZAPIC_TIFF_FUNCTIONS, ZAPIC_TIFF_SONAME, "TIFF")

} // namespace zapic
