/*
 * Decodes one frame of an animated PNG by building a standalone PNG in memory and reading it with
 * libpng. BuildStream writes the signature, an IHDR carrying the frame's size, the file's shared
 * chunks and the frame's data as IDAT chunks. DecodeAPNGFrame then reads that stream through
 * ReadBytes into the caller's bitmap as 8-bit BGRA. libpng errors land in OnError, which records
 * the text in the FrameReader and longjmps back to the setjmp in DecodeAPNGFrame, where the text
 * is thrown as EInvalidGraphic.
 */
#include "platform/apng_frame.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "platform/color_profile.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"

namespace zapic {

namespace {

// As in the still decoder: every libpng state of one decode lives in one heap object, so the
// longjmp of an error skips no destructor.
struct FrameReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> stream;
    // Read offset into stream; ReadBytes advances it and never moves it past the end.
    size_t at = 0;
    // One pointer per output row, each aimed straight at a scan line of the caller's bitmap, so
    // libpng decodes in place.
    std::vector<png_bytep> rows;
    std::vector<uint8_t> icc;
    // Text thrown when the decode fails; OnError overwrites it with libpng's own reason.
    char message[200] = "APNG image is not valid";
    ~FrameReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// Must not return to libpng, so after keeping the text it jumps back to the setjmp in
// DecodeAPNGFrame.
[[noreturn]] void OnError(png_structp png, png_const_charp text) {
    auto* r = static_cast<FrameReader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "APNG image is not valid: %s", text);
    png_longjmp(png, 1);
}

// Warnings are dropped, so only hard errors stop a decode.
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, size_t count) {
    auto* r = static_cast<FrameReader*>(png_get_io_ptr(png));
    // A read past the end raises a libpng error, which reaches OnError, rather than copying out of
    // range.
    if (count > r->stream.size() - r->at) png_error(png, "the file ends too early");
    std::memcpy(out, r->stream.data() + r->at, count);
    r->at += count;
}

void PutBE32(std::vector<uint8_t>& s, uint32_t v) {
    s.insert(s.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// Writes length, type, body and a CRC over type and body only. For IEND (length 0) that is 4 + 4 +
// 0 + 4 = 12 bytes.
void PutChunk(std::vector<uint8_t>& s, const char* type, const uint8_t* body, size_t length) {
    PutBE32(s, uint32_t(length));
    const size_t start = s.size();
    s.insert(s.end(), type, type + 4);
    if (length) s.insert(s.end(), body, body + length);
    PutBE32(s, uint32_t(crc32(0, s.data() + start, uInt(length + 4))));
}

void BuildStream(const uint8_t* file, const TAPNGLayout& layout, const TAPNGFrameChunks& frame,
                 std::vector<uint8_t>& s) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Signature 8, IHDR 25 (12 of framing plus 13 of body) and IEND 12. Shared spans already count
    // their own framing, while each data span gets 12 more for the IDAT framing it gains.
    size_t total = 8 + 25 + 12;
    for (const TByteSpan& c : layout.Shared) total += c.size;
    for (const TByteSpan& d : frame.Data) total += d.size + 12;
    s.clear();
    s.reserve(total);
    s.insert(s.end(), signature, signature + 8);
    uint8_t header[13];
    std::memcpy(header, layout.Header, 13);
    const uint32_t w = uint32_t(frame.Facts.Area.Width()), h = uint32_t(frame.Facts.Area.Height());
    // Overwrites the first 8 header bytes, big-endian width then height, and keeps the file's bit
    // depth, colour type and the rest. A width of 300 becomes 00 00 01 2C.
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(w >> (24 - 8 * i));
        header[4 + i] = uint8_t(h >> (24 - 8 * i));
    }
    PutChunk(s, "IHDR", header, 13);
    // Checksums are made afresh, so that the stream says only what the file's own checks passed.
    for (const TByteSpan& c : layout.Shared) PutChunk(s, reinterpret_cast<const char*>(file + c.offset + 4), file + c.offset + 8, c.size - 12);
    // Each data span is taken as bare compressed payload and rewrapped as IDAT.
    for (const TByteSpan& d : frame.Data) PutChunk(s, "IDAT", file + d.offset, d.size);
    PutChunk(s, "IEND", nullptr, 0);
}

} // namespace

void DecodeAPNGFrame(const uint8_t* file, const TAPNGLayout& layout, int index, TBitmap& out,
                     std::shared_ptr<const TColorConverter>* colors) {
    // at() throws for an index outside the frame list.
    const TAPNGFrameChunks& frame = layout.Frames.at(size_t(index));
    const int width = frame.Facts.Area.Width(), height = frame.Facts.Area.Height();
    // Checked before any stream or pixel memory is allocated.
    CheckDecodeSize("APNG", width, height, 32);
    auto r = std::make_unique<FrameReader>();
    BuildStream(file, layout, frame, r->stream);
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r.get(), OnError, OnWarning);
    if (!r->png) throw EOutOfMemory("Out of memory");
    r->info = png_create_info_struct(r->png);
    if (!r->info) throw EOutOfMemory("Out of memory");
    // The bitmap is reallocated only when its size or format differs, so a run of equal-sized
    // frames reuses one pixel buffer.
    if (out.Width() != width || out.Height() != height || out.PixelFormat() != TPixelFormat::pf32bit)
        out = TBitmap(width, height, TPixelFormat::pf32bit);
    out.SetAlphaFormat(TAlphaFormat::afDefined);
    // Every object the decode needs already exists here, so jumping back only ends in a C++ throw,
    // and the unique_ptr then destroys the libpng state.
    if (setjmp(png_jmpbuf(r->png))) throw EInvalidGraphic(r->message);
    png_set_read_fn(r->png, r.get(), ReadBytes);
    png_set_user_limits(r->png, 4 * TBitmapLimits::MaxDimension, 4 * TBitmapLimits::MaxDimension);
    png_set_chunk_malloc_max(r->png, MaxMetadataBytes);
    png_read_info(r->png, r->info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    // The profile is copied only when the caller asked for colours and the profile fits the
    // metadata limit. Otherwise icc stays empty.
    if (colors && png_get_iCCP(r->png, r->info, &name, &compression, &profile, &profileLength) && profile &&
        profileLength <= MaxMetadataBytes)
        r->icc.assign(profile, profile + profileLength);
    // Palette, low bit depths and tRNS are expanded, 16 bits scaled to 8, gray made RGB, channels
    // put in BGR order and an opaque filler added. Any source therefore ends as 4 bytes per pixel.
    png_set_expand(r->png);
    png_set_scale_16(r->png);
    png_set_gray_to_rgb(r->png);
    png_set_bgr(r->png);
    png_set_filler(r->png, 0xFF, PNG_FILLER_AFTER);
    double gamma = 0;
    // Gamma is corrected only when neither an ICC profile nor an sRGB chunk speaks for the
    // colours, and the gAMA value is positive and more than 0.001 away from 0.45455.
    if (r->icc.empty() && !png_get_valid(r->png, r->info, PNG_INFO_sRGB) && png_get_gAMA(r->png, r->info, &gamma) &&
        gamma > 0 && std::abs(gamma - 0.45455) > 0.001)
        png_set_gamma(r->png, PNG_DEFAULT_sRGB, gamma);
    // Makes png_read_image run every interlace pass, so the rows end complete.
    png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    // Confirms that the transforms gave 4 channels of 8 bits at the frame's size before libpng
    // writes into scan lines of exactly that size.
    if (png_get_channels(r->png, r->info) != 4 || png_get_bit_depth(r->png, r->info) != 8 ||
        png_get_image_width(r->png, r->info) != png_uint_32(width) ||
        png_get_image_height(r->png, r->info) != png_uint_32(height))
        png_error(r->png, "unexpected pixel layout");
    r->rows.resize(size_t(height));
    for (int y = 0; y < height; ++y) r->rows[size_t(y)] = out.ScanLine(y);
    png_read_image(r->png, r->rows.data());
    // Built from whatever profile was kept, which may be empty.
    if (colors) *colors = TColorConverter::FromICC(r->icc.data(), r->icc.size());
}

} // namespace zapic
