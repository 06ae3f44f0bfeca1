#pragma once
// librsvg, opened when the first SVG picture is read: the functions the SVG class calls, each
// typed by its library's own declaration. The cairo, GIO and GLib calls are those of librsvg's
// own dependencies and come with it.
#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

namespace zapic {

#define ZAPIC_SVG_FUNCTIONS(X) \
    X(rsvg_handle_new_from_stream_sync) \
    X(rsvg_handle_set_dpi) \
    X(rsvg_handle_get_intrinsic_size_in_pixels) \
    X(rsvg_handle_get_intrinsic_dimensions) \
    X(rsvg_handle_render_document) \
    X(g_memory_input_stream_new_from_data) \
    X(g_object_unref) \
    X(g_error_free) \
    X(cairo_image_surface_create_for_data) \
    X(cairo_create) \
    X(cairo_destroy) \
    X(cairo_surface_flush) \
    X(cairo_surface_destroy)

struct TSvgLibrary {
#define ZAPIC_LIBRARY_MEMBER(name) decltype(&::name) name;
    ZAPIC_SVG_FUNCTIONS(ZAPIC_LIBRARY_MEMBER)
#undef ZAPIC_LIBRARY_MEMBER
};

// Every function resolved, librsvg opened on the first call (from any thread). Raises
// EUnsupportedGraphicFormat when the library or one of the functions is missing.
const TSvgLibrary& SvgLibrary();

} // namespace zapic
