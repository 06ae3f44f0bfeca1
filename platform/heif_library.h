#pragma once
// libheif, opened when the first HEIF picture is decoded: the functions the HEIF class calls,
// each typed by libheif's own declaration.
#include <libheif/heif.h>

namespace zapic {

#define ZAPIC_HEIF_FUNCTIONS(X) \
    X(heif_context_alloc) \
    X(heif_context_free) \
    X(heif_context_set_maximum_image_size_limit) \
    X(heif_context_set_max_decoding_threads) \
    X(heif_context_read_from_memory_without_copy) \
    X(heif_context_get_primary_image_handle) \
    X(heif_image_handle_release) \
    X(heif_image_handle_has_alpha_channel) \
    X(heif_image_handle_is_premultiplied_alpha) \
    X(heif_image_handle_get_width) \
    X(heif_image_handle_get_height) \
    X(heif_image_handle_get_ispe_width) \
    X(heif_image_handle_get_ispe_height) \
    X(heif_image_handle_get_luma_bits_per_pixel) \
    X(heif_image_handle_get_raw_color_profile_size) \
    X(heif_image_handle_get_raw_color_profile) \
    X(heif_image_handle_get_nclx_color_profile) \
    X(heif_nclx_color_profile_free) \
    X(heif_decoding_options_alloc) \
    X(heif_decoding_options_free) \
    X(heif_decode_image) \
    X(heif_image_release) \
    X(heif_image_get_plane_readonly) \
    X(heif_image_get_width) \
    X(heif_image_get_height) \
    X(heif_image_get_bits_per_pixel_range)

struct THeifLibrary {
#define ZAPIC_LIBRARY_MEMBER(name) decltype(&::name) name;
    ZAPIC_HEIF_FUNCTIONS(ZAPIC_LIBRARY_MEMBER)
#undef ZAPIC_LIBRARY_MEMBER
};

// Every function resolved, libheif opened on the first call (from any thread). Raises
// EUnsupportedGraphicFormat when the library or one of the functions is missing.
const THeifLibrary& HeifLibrary();

} // namespace zapic
