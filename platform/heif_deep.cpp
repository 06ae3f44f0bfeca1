/*
 * Decodes HEIF pictures whose luma has more than 8 bits without libheif's conversion to 8 bits. It
 * first collects colour information: the raw ICC profile, the nclx primaries and transfer (or,
 * failing those, the HEVC stream's own colour description), and the container's peak light level.
 * It then asks libheif for 16-bit little-endian interleaved RGB or RGBA. After validating the
 * plane layout, it hands each row to TDeepRGBConverter, which writes the 24- or 32-bit bitmap.
 * 8-bit pictures are refused before any work, so the caller can take its own path.
 */
#include "platform/heif_deep.h"

#include <bit>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/decode_limits.h"
#include "platform/deep_rgb.h"
#include "platform/exceptions.h"
#include "platform/heif_library.h"
#include "platform/hevc_vui.h"

namespace zapic {

namespace {

struct ImageDeleter {
    void operator()(heif_image* i) const { HeifLibrary().heif_image_release(i); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* p) const { HeifLibrary().heif_nclx_color_profile_free(p); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { HeifLibrary().heif_decoding_options_free(o); }
};

// Maps a libheif error to an exception. The security-limit subcode is tested before the error
// code, so a limit hit is reported as EOutOfResources even under another code.
void Check(const heif_error& error) {
    if (error.code == heif_error_Ok) return;
    const std::string message = std::string("HEIF picture could not be decoded: ") +
                                (error.message && *error.message ? error.message : "unknown error");
    if (error.subcode == heif_suberror_Security_limit_exceeded) throw EOutOfResources(message);
    if (error.code == heif_error_Memory_allocation_error) throw EOutOfMemory(message);
    throw EInvalidGraphic(message);
}

} // namespace

bool DecodeDeepHEIF(heif_image_handle* handle, bool alpha, const uint8_t* data, size_t size, TBitmap& bitmap,
                    std::vector<uint8_t>& icc) {
    const THeifLibrary& heif = HeifLibrary();
    // At 8 bits or fewer it returns false before touching bitmap or icc.
    if (heif.heif_image_handle_get_luma_bits_per_pixel(handle) <= 8) return false;

    TSampleColours colours;
    const size_t profileSize = heif.heif_image_handle_get_raw_color_profile_size(handle);
    // A profile that is too large, or that fails to read, is ignored rather than raised.
    // colours.icc then stays empty.
    if (profileSize > 0 && profileSize <= MaxMetadataBytes) {
        std::vector<uint8_t> profile(profileSize);
        if (heif.heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok)
            colours.icc = std::move(profile);
    }
    heif_color_profile_nclx* rawNclx = nullptr;
    const heif_error got = heif.heif_image_handle_get_nclx_color_profile(handle, &rawNclx);
    // Taken into ownership whatever `got` says, so a profile handed over with an error is still
    // freed.
    std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(rawNclx);
    size_t configurationSize = 0;
    const uint8_t* configuration = nullptr;
    TVideoColours stream;
    // The nclx profile is preferred. The HEVC configuration is searched for only when there is
    // none. If neither is found, colours keeps its defaults.
    if (got.code == heif_error_Ok && nclx) {
        colours.primaries = int(nclx->color_primaries);
        colours.transfer = int(nclx->transfer_characteristics);
    } else if ((configuration = FindHEVCConfiguration(data, size, configurationSize)) &&
               HEVCColourDescription(configuration, configurationSize, stream)) {
        // Without a colr box, the colours the HEVC stream itself states.
        colours.primaries = stream.primaries;
        colours.transfer = stream.transfer;
    }
    colours.peakNits = ContainerPeakNits(data, size);

    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif.heif_decoding_options_alloc());
    // 0 keeps the full bit depth, which the converter needs for tone mapping.
    options->convert_hdr_to_8bit = 0;
    heif_image* rawImage = nullptr;
    Check(heif.heif_decode_image(handle, &rawImage, heif_colorspace_RGB,
                                 alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE,
                                 options.get()));
    std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
    int stride = 0;
    const uint8_t* plane = heif.heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif.heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif.heif_image_get_height(image.get(), heif_channel_interleaved);
    const int bits = heif.heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    const int channels = alpha ? 4 : 3;
    // Only 9 to 16 bits are accepted. Rows must hold two bytes per sample, for example 100 pixels
    // of RGBA need at least 800 bytes. An even stride keeps every row aligned for uint16_t.
    if (!plane || w <= 0 || h <= 0 || bits <= 8 || bits > 16 || stride < w * channels * 2 || stride % 2)
        throw EInvalidGraphic("HEIF picture could not be decoded: unexpected pixel layout");
    // channels · 8 is the bitmap's bits per pixel (24 or 32), not the source depth.
    CheckDecodeSize("HEIF", w, h, channels * 8);

    bitmap = TBitmap(w, h, alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    // The largest sample value sets the scale, for example 1023 for 10 bits. Premultiplication is
    // only queried when there is alpha.
    TDeepRGBConverter converter(colours, alpha, alpha && heif.heif_image_handle_is_premultiplied_alpha(handle), w,
                                (1 << bits) - 1);
    // Little-endian words, as this machine's own.
    static_assert(std::endian::native == std::endian::little);
    for (int y = 0; y < h; ++y)
        converter.ConvertRow(reinterpret_cast<const uint16_t*>(plane + size_t(y) * size_t(stride)), bitmap.ScanLine(y));
    if (alpha) bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
    // icc receives the profile even when colours came from nclx. It is empty when the file has
    // none.
    icc = std::move(colours.icc);
    return true;
}

} // namespace zapic
