/*
 * Decodes a HEIF file from memory into a BGR or BGRA bitmap with libheif, and wraps the result as
 * a TGraphic. DecodeHEIF bounds libheif's allocations by the pixel budget, checks both the coded
 * and displayed sizes, and then tries DecodeDeepHEIF. Only when that declines does it decode 8-bit
 * interleaved RGB(A), swap it to BGR(A), undo premultiplied alpha, and pass the ICC profile or
 * nclx code points to FinishDecode. THEIFImage keeps the original file bytes alongside the decoded
 * bitmap, profile and depth, so that saving writes the file back unchanged.
 */
#include "platform/heif_image.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "platform/color_profile.h"
#include "platform/decode_finish.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/heif_deep.h"
#include "platform/heif_library.h"
#include "platform/stream.h"

namespace zapic {

namespace {

struct ContextDeleter {
    void operator()(heif_context* c) const { HeifLibrary().heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { HeifLibrary().heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { HeifLibrary().heif_image_release(i); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* p) const { HeifLibrary().heif_nclx_color_profile_free(p); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { HeifLibrary().heif_decoding_options_free(o); }
};

// `step` completes the message, as in "could not be read". The exception type follows the same
// order as in heif_deep.cpp.
void Check(const heif_error& error, const char* step) {
    if (error.code == heif_error_Ok) return;
    std::string message = std::string("HEIF picture could not be ") + step + ": " +
                          (error.message && *error.message ? error.message : "unknown error");
    if (error.subcode == heif_suberror_Security_limit_exceeded) throw EOutOfResources(message);
    if (error.code == heif_error_Memory_allocation_error) throw EOutOfMemory(message);
    throw EInvalidGraphic(message);
}

// CheckDecodeSize applies the general limits. The product check adds this decode's own pixel
// budget, computed in 64 bits so that two int sides cannot overflow.
void CheckSize(int64_t maxPixels, int64_t width, int64_t height, int bits) {
    CheckDecodeSize("HEIF", width, height, bits);
    if (width * height > maxPixels)
        throw EOutOfResources("HEIF image is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
}

} // namespace

void DecodeHEIF(const uint8_t* data, size_t size, TBitmap& target, int& bitDepth, std::vector<uint8_t>& icc,
                int64_t maxPixels) {
    const THeifLibrary& heif = HeifLibrary();
    std::unique_ptr<heif_context, ContextDeleter> context(heif.heif_context_alloc());
    if (!context) throw EOutOfMemory("Out of memory");
    // libheif checks each side of every image alone, and 1.15 takes a grid's canvas size from
    // the grid itself, unchecked against the size the container states: only a side limit whose
    // square is within the pixel budget keeps what it allocates within that budget.
    const int sideLimit = int(std::min<int64_t>(TBitmapLimits::MaxDimension, int64_t(std::sqrt(double(maxPixels)))));
    // At least 1, so a budget of 0 still passes libheif a positive limit.
    heif.heif_context_set_maximum_image_size_limit(context.get(), std::max(sideLimit, 1));
    heif.heif_context_set_max_decoding_threads(context.get(),
                                               int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
    // The bytes are read in place without a copy, so data must stay valid until the context is
    // freed. That happens at this function's return.
    Check(heif.heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr), "read");
    heif_image_handle* rawHandle = nullptr;
    Check(heif.heif_context_get_primary_image_handle(context.get(), &rawHandle), "read");
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);

    const bool alpha = heif.heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const int width = heif.heif_image_handle_get_width(handle.get());
    const int height = heif.heif_image_handle_get_height(handle.get());
    // The coded size may differ from the shown one (a crop); both must fit before decoding.
    CheckSize(maxPixels, heif.heif_image_handle_get_ispe_width(handle.get()),
              heif.heif_image_handle_get_ispe_height(handle.get()), alpha ? 32 : 24);
    CheckSize(maxPixels, width, height, alpha ? 32 : 24);

    // More than 8 bits: 16 bits until the display step (heif_deep.h).
    if (TBitmap deep; DecodeDeepHEIF(handle.get(), alpha, data, size, deep, icc)) {
        bitDepth = heif.heif_image_handle_get_luma_bits_per_pixel(handle.get());
        target = std::move(deep);
        return;
    }
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif.heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    Check(heif.heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                                 alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()),
          "decoded");
    std::unique_ptr<heif_image, ImageDeleter> image(rawImage);

    int stride = 0;
    const uint8_t* plane = heif.heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif.heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif.heif_image_get_height(image.get(), heif_channel_interleaved);
    const int bpp = alpha ? 4 : 3;
    // The 8-bit path requires exactly 8 bits per sample and at least w · bpp bytes per row.
    if (!plane || w <= 0 || h <= 0 ||
        heif.heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8 || stride < w * bpp)
        throw EInvalidGraphic("HEIF picture could not be decoded: unexpected pixel layout");
    // The decoded size is checked again, because it may differ from the handle's size.
    CheckSize(maxPixels, w, h, bpp * 8);

    TBitmap bitmap(w, h, alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    const bool premultiplied = alpha && heif.heif_image_handle_is_premultiplied_alpha(handle.get());
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = plane + size_t(y) * size_t(stride);
        uint8_t* out = bitmap.ScanLine(y);
        if (alpha) {
            for (int x = 0; x < w; ++x, in += 4, out += 4) {
                uint8_t a = in[3];
                // Premultiplied samples are divided by alpha with rounding. For example, a = 128
                // and in = 64 gives (16320 + 64) / 128 = 128. Results are capped at 255. Alpha 0
                // and 255 are copied as they are.
                if (premultiplied && a != 0 && a != 255) {
                    out[0] = uint8_t(std::min(255, (in[2] * 255 + a / 2) / a));
                    out[1] = uint8_t(std::min(255, (in[1] * 255 + a / 2) / a));
                    out[2] = uint8_t(std::min(255, (in[0] * 255 + a / 2) / a));
                } else {
                    // libheif gives R, G, B, but the bitmap stores B, G, R.
                    out[0] = in[2], out[1] = in[1], out[2] = in[0];
                }
                out[3] = a;
            }
        } else {
            for (int x = 0; x < w; ++x, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
        }
    }

    icc.clear();
    const size_t profileSize = heif.heif_image_handle_get_raw_color_profile_size(handle.get());
    if (profileSize > 0 && profileSize <= MaxMetadataBytes) {
        std::vector<uint8_t> profile(profileSize);
        if (heif.heif_image_handle_get_raw_color_profile(handle.get(), profile.data()).code == heif_error_Ok)
            icc = std::move(profile);
    }
    TDecodeFinish finish; // libheif has turned the picture already
    if (!icc.empty()) {
        // An ICC profile takes precedence. The nclx code points are used only without one.
        finish.colors = TColorConverter::FromICC(icc.data(), icc.size());
    } else {
        heif_color_profile_nclx* rawNclx = nullptr;
        const heif_error got = heif.heif_image_handle_get_nclx_color_profile(handle.get(), &rawNclx);
        // libheif hands over the profile it allocated even with an error (an unknown code point).
        std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(rawNclx);
        if (got.code == heif_error_Ok && nclx)
            finish.colors = TColorConverter::FromCICP(int(nclx->color_primaries), int(nclx->transfer_characteristics));
    }
    if (alpha) bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
    FinishDecode(bitmap, finish);
    // The depth reported is never below 8.
    bitDepth = std::max(8, heif.heif_image_handle_get_luma_bits_per_pixel(handle.get()));
    target = std::move(bitmap);
}

THEIFImage::THEIFImage() = default;
THEIFImage::~THEIFImage() = default;

void THEIFImage::Assign(const TPersistent& source) {
    // Copying from itself is skipped. Any other graphic type goes to the base class.
    if (auto* heif = dynamic_cast<const THEIFImage*>(&source)) {
        if (heif == this) return;
        file_ = heif->file_;
        image_ = heif->image_;
        icc_ = heif->icc_;
        bitDepth_ = heif->bitDepth_;
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

bool THEIFImage::AssignTo(TPersistent& destination) const {
    // Only a TBitmap destination gets the decoded picture. Other destinations go to the base
    // class.
    auto* bitmap = dynamic_cast<TBitmap*>(&destination);
    if (!bitmap) return TGraphic::AssignTo(destination);
    *bitmap = image_;
    return true;
}

void THEIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (Empty()) return;
    image_.Draw(canvas, rect);
}

void THEIFImage::LoadFromStream(TStream& stream) {
    // Reads from the current position to the end. Size is measured before reading and capped by
    // MaxPixelBytes.
    int64_t size = stream.Size() - stream.Position();
    if (size <= 0) throw EInvalidGraphic("HEIF picture is empty");
    if (size > TBitmapLimits::MaxPixelBytes) throw EOutOfResources("HEIF file is too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
    TBitmap image;
    int depth = 0;
    std::vector<uint8_t> icc;
    // Decoding happens before any member changes. If it throws, the object keeps its previous
    // picture.
    DecodeHEIF(bytes.data(), bytes.size(), image, depth, icc);
    file_ = std::move(bytes);
    image_ = std::move(image);
    icc_ = std::move(icc);
    bitDepth_ = depth;
    Changed();
}

void THEIFImage::SaveToStream(TStream& stream) const {
    if (file_.empty()) throw EInvalidGraphic("HEIF picture is empty");
    // The stored original bytes are written back without re-encoding.
    stream.WriteBuffer(file_.data(), int64_t(file_.size()));
}

} // namespace zapic
