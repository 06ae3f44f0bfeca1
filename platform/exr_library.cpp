/*
 * Defines ExrLibrary, resolving every function listed in ZAPIC_EXR_FUNCTIONS from the shared
 * library.
 */
#include "platform/exr_library.h"

#include "platform/shared_library.h"

namespace zapic {

ZAPIC_DEFINE_LIBRARY_TABLE(TExrLibrary, ExrLibrary, ZAPIC_EXR_FUNCTIONS, ZAPIC_EXR_SONAME, "OpenEXR")

} // namespace zapic
