/*
 * Decodes PNG bytes into an 8-bit sRGB bitmap and encodes bitmaps as 8-bit RGB or RGBA PNG files,
 * in both directions through libpng with callbacks over memory. Decode checks the IHDR size and
 * walks the colour chunks itself, then gives libpng a heap Reader as its error and I/O pointer:
 * ReadBytes serves bytes from it, and OnError stores the message and longjmps back to Decode's
 * setjmp, which throws it as EInvalidGraphic. Files with cICP, or with 16-bit samples and a
 * profile, are read by TDeepPNGReader. All others are expanded and read straight into the bitmap's
 * scan lines, then colour-converted and oriented by FinishDecode. Encode mirrors this with a heap
 * Writer that collects the output bytes.
 */
#include "platform/png_image.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

#include "platform/color_profile.h"
#include "platform/decode_finish.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/orientation.h"
#include "platform/png_deep.h"

namespace zapic {

// libpng reports errors by longjmp to the setjmp of the running operation; all state of an
// operation lives in one heap object, so no destructor is skipped between the two.
namespace {

// Owns the libpng read structures and every buffer the read allocates, so whichever way Decode
// leaves, the unique_ptr frees all of it; `at` is the read position in `data`, and `message` keeps
// its default text unless OnError overwrites it.
struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    char message[200] = "PNG image is not valid";
    std::vector<png_bytep> rows;
    std::vector<uint8_t> icc;
    std::vector<uint8_t> exif;
    std::unique_ptr<TDeepPNGReader> deep;

    ~Reader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// Formats libpng's text into the Reader's fixed buffer (snprintf cuts it at 199 characters) and
// jumps back to the setjmp in Decode; libpng requires that an error handler never returns.
[[noreturn]] void OnError(png_structp png, png_const_charp text) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "PNG image is not valid: %s", text);
    png_longjmp(png, 1);
}

// Warnings are dropped: they neither fail the decode nor become picture warnings.
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, size_t count) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // Compared as count > remaining rather than at + count > size, so the test cannot overflow;
    // e.g. size 100, at 90, count 16 gives 16 > 10 and a libpng error.
    if (count > r->size - r->at) png_error(png, "the file ends too early");
    std::memcpy(out, r->data + r->at, count);
    r->at += count;
}

// Copies the iCCP profile and the eXIf block out of libpng's memory so that they outlive the png
// structs; a block longer than MaxMetadataBytes is skipped, and the empty() tests keep an earlier
// copy if this runs again.
void KeepMetadata(Reader& r) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (r.icc.empty() && png_get_iCCP(r.png, r.info, &name, &compression, &profile, &length) && profile &&
        length <= MaxMetadataBytes)
        r.icc.assign(profile, profile + length);
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (r.exif.empty() && png_get_eXIf_1(r.png, r.info, &exifLength, &exif) && exif && exifLength <= MaxMetadataBytes)
        r.exif.assign(exif, exif + exifLength);
}

} // namespace

void TPNGImage::Decode(const uint8_t* data, size_t size, TBitmap& out) {
    // The size in IHDR, checked before libpng reads on through the chunks ahead of the pixels.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        // Big-endian 32-bit read; the top byte is widened to int64 first, so a value with its top
        // bit set is passed on as positive. E.g. the bytes 00 00 01 00 give 256.
        auto be32 = [](const uint8_t* p) { return int64_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; };
        // Checked at 24 bits per pixel, the smaller of the two sizes; the check with alpha taken
        // into account follows png_read_info.
        CheckDecodeSize("PNG", be32(data + 16), be32(data + 20), 24);
    }
    // Walked over the raw bytes before libpng sees them, so a chunk that claims more than the file
    // holds is refused before libpng allocates for it.
    const TPNGColourChunks chunks = ReadPNGColourChunks(data, size);
    if (chunks.cutShort) throw EInvalidGraphic("PNG image is not valid: the file ends too early");
    auto r = std::make_unique<Reader>();
    r->data = data;
    r->size = size;
    // r.get() becomes the error pointer here and the I/O pointer below, which is how OnError and
    // ReadBytes find this Reader.
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r.get(), OnError, OnWarning);
    if (!r->png) throw EOutOfMemory("Out of memory");
    r->info = png_create_info_struct(r->png);
    if (!r->info) throw EOutOfMemory("Out of memory");
    // Changed between setjmp and a possible longjmp, so they are volatile, as the C rules for
    // setjmp require.
    volatile bool alpha = false, deep = false;
    // Nonzero only when OnError has longjmp'd here; the throw then leaves through the unique_ptr,
    // which frees the libpng state.
    if (setjmp(png_jmpbuf(r->png))) {
        throw EInvalidGraphic(r->message);
    } else {
        png_set_read_fn(r->png, r.get(), ReadBytes);
        // libpng's own cap stays above ours, so that our gate gives the clear message.
        png_set_user_limits(r->png, 4 * TBitmapLimits::MaxDimension, 4 * TBitmapLimits::MaxDimension);
        // libpng keeps at most 1000 ancillary chunks, and no single chunk may need more than
        // MaxMetadataBytes of memory.
        png_set_chunk_cache_max(r->png, 1000);
        png_set_chunk_malloc_max(r->png, MaxMetadataBytes);
        png_read_info(r->png, r->info);
        png_uint_32 width = 0, height = 0;
        int depth = 0, colorType = 0, interlace = 0;
        png_get_IHDR(r->png, r->info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
        // A tRNS chunk (palette or key colour) makes pixels transparent too, so it counts as alpha
        // even without an alpha channel.
        alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r->png, r->info, PNG_INFO_tRNS);
        CheckDecodeSize("PNG", width, height, alpha ? 32 : 24);
        KeepMetadata(*r);
        // Allocated before the pixels are read, so that the row pointers below can point straight
        // into it.
        out = TBitmap(int(width), int(height), alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);

        // Colours stated by cICP, or 16 bits in a profile's colours: 16 bits until the display
        // step (png_deep.h).
        deep = chunks.cicp || (depth == 16 && !r->icc.empty());
        // E.g. a 16-bit file with iCCP takes this path, while an 8-bit file with iCCP and no cICP
        // takes the 8-bit path and is converted afterwards by FinishDecode.
        if (deep) {
            r->deep = std::make_unique<TDeepPNGReader>();
            r->deep->Read(r->png, r->info, chunks, r->icc, out);
        } else {
            // Together these expand palettes and low bit depths to 8 bits and tRNS to an alpha
            // channel, scale 16 bits down, copy grey into three channels and swap to the bitmap's
            // blue-green-red order.
            png_set_expand(r->png);
            png_set_scale_16(r->png);
            png_set_gray_to_rgb(r->png);
            png_set_bgr(r->png);
            // A profile decides the colours; without one, a gAMA chunk that is not sRGB's is honoured.
            double gamma = 0;
            // 0.45455 is sRGB's gamma; a value within 0.001 of it, a present sRGB chunk or a
            // profile all leave the gamma alone.
            if (r->icc.empty() && !png_get_valid(r->png, r->info, PNG_INFO_sRGB) &&
                png_get_gAMA(r->png, r->info, &gamma) && gamma > 0 && std::abs(gamma - 0.45455) > 0.001)
                png_set_gamma(r->png, PNG_DEFAULT_sRGB, gamma);
            // Makes png_read_image run all seven Adam7 passes itself, so interlaced files fill the
            // same row pointers.
            png_set_interlace_handling(r->png);
            png_read_update_info(r->png, r->info);
            const size_t channels = png_get_channels(r->png, r->info);
            // Checks that the transforms produced the layout `out` was made for: 3 or 4 bytes per
            // pixel at 8 bits.
            if (channels != (alpha ? 4u : 3u) || png_get_bit_depth(r->png, r->info) != 8)
                png_error(r->png, "unexpected pixel layout");

            r->rows.resize(height);
            for (png_uint_32 y = 0; y < height; ++y) r->rows[y] = out.ScanLine(int(y));
            png_read_image(r->png, r->rows.data());
        }
        // The chunks after the pixels are not read: what they could say (an eXIf placed late)
        // does not pay for walking a damaged tail.
    }
    if (alpha) out.SetAlphaFormat(TAlphaFormat::afDefined);
    TDecodeFinish finish;
    // The deep path has already converted the colours, so only the 8-bit path gets a converter
    // from the profile.
    if (!deep) finish.colors = TColorConverter::FromICC(r->icc.data(), r->icc.size());
    finish.orientation = ExifOrientation(r->exif.data(), r->exif.size());
    FinishDecode(out, finish);
}

namespace {

// Same ownership as Reader, for writing: the destructor frees libpng's structs, and `bytes`
// collects the encoded file.
struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> bytes;
    char message[200] = "PNG image could not be written";
    ~Writer() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

[[noreturn]] void OnWriteError(png_structp png, png_const_charp text) {
    auto* w = static_cast<Writer*>(png_get_error_ptr(png));
    std::snprintf(w->message, sizeof w->message, "PNG image could not be written: %s", text);
    png_longjmp(png, 1);
}

// vector::insert may throw bad_alloc, and an exception must not cross libpng's C frames, so it is
// caught here and turned into a libpng error, whose longjmp leaves from outside the catch block.
void WriteBytes(png_structp png, png_bytep data, size_t count) {
    auto* w = static_cast<Writer*>(png_get_io_ptr(png));
    bool ok = true;
    try {
        w->bytes.insert(w->bytes.end(), data, data + count);
    } catch (...) {
        ok = false;
    }
    if (!ok) png_error(png, "out of memory");
}

// Nothing to flush: the output is a vector in memory.
void FlushBytes(png_structp) {}

// Returns false after a libpng error (the message is in the writer).
bool WritePNG(Writer* w, const TBitmap* source, bool alpha, png_bytepp rows) {
    // The setjmp is in this function, so the longjmp only unwinds this frame, which holds no
    // objects with destructors; Encode throws once this returns false.
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_set_write_fn(w->png, w, WriteBytes, FlushBytes);
    png_set_IHDR(w->png, w->info, png_uint_32(source->Width()), png_uint_32(source->Height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The written file declares sRGB, which matches the sRGB bitmaps it is given.
    png_set_sRGB(w->png, w->info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(w->png, w->info);
    // Set after png_write_info; it swaps the bitmap's blue-green-red rows into PNG's
    // red-green-blue order on the way out.
    png_set_bgr(w->png);
    png_write_image(w->png, rows);
    png_write_end(w->png, w->info);
    return true;
}

} // namespace

std::vector<uint8_t> TPNGImage::Encode(const TBitmap& picture) const {
    const bool alpha = picture.HasAlpha();
    const TBitmap* source = &picture;
    TBitmap converted;
    // A picture without alpha that is not pf24bit (e.g. pf32bit without alpha) is written from a
    // converted copy, because the IHDR says 3 bytes per pixel; with alpha, the pf32bit rows are
    // written as RGBA.
    if (!alpha && picture.PixelFormat() != TPixelFormat::pf24bit) {
        converted = picture;
        converted.SetPixelFormat(TPixelFormat::pf24bit);
        source = &converted;
    }
    auto w = std::make_unique<Writer>();
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, w.get(), OnWriteError, OnWarning);
    if (!w->png) throw EOutOfMemory("Out of memory");
    w->info = png_create_info_struct(w->png);
    if (!w->info) throw EOutOfMemory("Out of memory");
    std::vector<png_bytep> rows(size_t(source->Height()));
    // The const_cast is there only because libpng's row type is not const; writing only reads the
    // rows.
    for (int y = 0; y < source->Height(); ++y) rows[size_t(y)] = const_cast<png_bytep>(source->ScanLine(y));
    if (!WritePNG(w.get(), source, alpha, rows.data())) throw EInvalidGraphic(w->message);
    // Moves the bytes out of the Writer before the Writer is destroyed.
    return std::move(w->bytes);
}

} // namespace zapic
