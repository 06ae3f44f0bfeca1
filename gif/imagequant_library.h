#pragma once
// libimagequant, opened when a picture is first reduced with it: the functions the reduction
// calls, each typed by libimagequant's own declaration. Starting the program pays nothing for
// it, nor for the OpenMP runtime it brings.
#include <libimagequant.h>

namespace zapic {

#define ZAPIC_IMAGEQUANT_FUNCTIONS(X) \
    X(liq_attr_create) \
    X(liq_attr_destroy) \
    X(liq_set_max_colors) \
    X(liq_set_speed) \
    X(liq_image_create_custom) \
    X(liq_image_destroy) \
    X(liq_image_quantize) \
    X(liq_set_dithering_level) \
    X(liq_get_palette) \
    X(liq_write_remapped_image_rows) \
    X(liq_result_destroy)

struct TImageQuantLibrary {
#define ZAPIC_LIBRARY_MEMBER(name) decltype(&::name) name;
    ZAPIC_IMAGEQUANT_FUNCTIONS(ZAPIC_LIBRARY_MEMBER)
#undef ZAPIC_LIBRARY_MEMBER
};

// Every function resolved, the library opened on the first call (from any thread). Raises
// EUnsupportedGraphicFormat when the library or one of the functions is missing.
const TImageQuantLibrary& ImageQuantLibrary();

} // namespace zapic
