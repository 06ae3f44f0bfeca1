#pragma once
// OpenEXR's C library (OpenEXRCore), opened when the first OpenEXR picture is decoded: the
// functions the OpenEXR class calls, each typed by the library's own declaration.
#include <openexr.h>

namespace zapic {

#define ZAPIC_EXR_FUNCTIONS(X) \
    X(exr_start_read) \
    X(exr_finish) \
    X(exr_get_user_data) \
    X(exr_get_default_error_message) \
    X(exr_get_count) \
    X(exr_get_storage) \
    X(exr_get_data_window) \
    X(exr_get_channels) \
    X(exr_get_scanlines_per_chunk) \
    X(exr_get_tile_descriptor) \
    X(exr_attr_get_chromaticities) \
    X(exr_read_scanline_chunk_info) \
    X(exr_read_tile_chunk_info) \
    X(exr_decoding_initialize) \
    X(exr_decoding_choose_default_routines) \
    X(exr_decoding_update) \
    X(exr_decoding_run) \
    X(exr_decoding_destroy)

struct TExrLibrary {
#define ZAPIC_LIBRARY_MEMBER(name) decltype(&::name) name;
    ZAPIC_EXR_FUNCTIONS(ZAPIC_LIBRARY_MEMBER)
#undef ZAPIC_LIBRARY_MEMBER
};

// Every function resolved, the library opened on the first call (from any thread). Raises
// EUnsupportedGraphicFormat when the library or one of the functions is missing.
const TExrLibrary& ExrLibrary();

} // namespace zapic
