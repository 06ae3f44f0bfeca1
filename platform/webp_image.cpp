/*
 * Decodes WebP files into pf24bit or pf32bit bitmaps and encodes bitmaps with libwebp's simple
 * encoders. Decode bounds the canvas first, then demuxes the container once for its canvas size
 * and its ICCP and EXIF chunks. A still picture is decoded straight into the bitmap's rows, and an
 * animation goes through the animation decoder for its composed first frame. In both cases
 * FinishDecode applies the colours and orientation from those chunks last. Whether the file was
 * animated waits in pendingAnimated_ and reaches Animated() only when Decoded() runs.
 */
#include "platform/webp_image.h"

#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "platform/color_profile.h"
#include "platform/decode_finish.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/webp_handles.h"
#include "platform/orientation.h"

namespace zapic {

namespace {

// Any status not named here, such as a bitstream error, reads as damaged data.
const char* StatusText(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "a feature is not supported";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends too early";
    default: return "the data is damaged";
    }
}

// Copies the first chunk with this fourcc so it outlives the demuxer. A chunk over
// MaxMetadataBytes comes back empty, as if it were missing.
std::vector<uint8_t> Chunk(const WebPDemuxer* demux, const char* fourcc) {
    WebPChunkIterator it;
    std::vector<uint8_t> bytes;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) {
        if (it.chunk.size <= MaxMetadataBytes) bytes.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
    return bytes;
}

// The first frame of an animation may cover only part of the canvas, so the animation decoder
// composes it to give what is actually shown. Its canvas is tightly packed at width * 4 bytes a
// row and is copied row by row in top-down order.
void DecodeFirstFrame(const WebPData& data, int width, int height, TBitmap& out) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw EInvalidGraphic("WebP image is not valid");
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    TWebPAnimDecoder anim(WebPAnimDecoderNew(&data, &options));
    if (!anim) throw EInvalidGraphic("WebP animation is not valid");
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(anim.get(), &canvas, &timestamp) || !canvas)
        throw EInvalidGraphic("WebP animation is not valid: its first frame is damaged");
    out = TBitmap(width, height, TPixelFormat::pf32bit);
    for (int y = 0; y < height; ++y) std::memcpy(out.ScanLine(y), canvas + size_t(y) * size_t(width) * 4, size_t(width) * 4);
}

} // namespace

void TWebPImage::Decode(const uint8_t* data, size_t size, TBitmap& out) {
    // The canvas of an extended file, checked before libwebp looks further.
    if (size >= 30 && std::memcmp(data + 12, "VP8X", 4) == 0) {
        // The VP8X header stores canvas width and height less one, as 24-bit little-endian
        // numbers: bytes FF 03 00 read as 1023 and give 1024. The 30-byte check keeps both reads
        // inside the data.
        auto le24 = [](const uint8_t* p) { return int64_t(p[0]) | int64_t(p[1]) << 8 | int64_t(p[2]) << 16; };
        CheckDecodeSize("WebP", 1 + le24(data + 24), 1 + le24(data + 27), 32);
    }
    WebPBitstreamFeatures features;
    VP8StatusCode status = WebPGetFeatures(data, size, &features);
    if (status != VP8_STATUS_OK) throw EInvalidGraphic(std::string("WebP image is not valid: ") + StatusText(status));
    const WebPData whole{data, size};
    TWebPDemux demux(WebPDemux(&whole));
    if (!demux) throw EInvalidGraphic("WebP image is not valid: the file ends too early or is damaged");
    const int width = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    const int height = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    // Files without a VP8X chunk reach this point unchecked.
    CheckDecodeSize("WebP", width, height, 32);
    const std::vector<uint8_t> icc = Chunk(demux.get(), "ICCP");
    const std::vector<uint8_t> exif = Chunk(demux.get(), "EXIF");

    pendingAnimated_ = features.has_animation;
    bool alpha = features.has_alpha;
    if (features.has_animation) {
        DecodeFirstFrame(whole, width, height, out);
        // The alpha flag of an animation covers all its frames, so the composed first frame
        // decides. It stays pf32bit only when it has translucent pixels, and otherwise becomes
        // pf24bit below.
        alpha = HasTranslucentPixels(out);
    } else {
        // The decode writes into a bitmap of the canvas size, so the bitstream must have that
        // size.
        if (features.width != width || features.height != height)
            throw EInvalidGraphic("WebP image is not valid: its sizes disagree");
        out = TBitmap(width, height, alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) throw EInvalidGraphic("WebP image is not valid");
        // Straight into the bitmap's bottom-up rows: libwebp writes them flipped.
        config.options.flip = 1;
        config.options.use_threads = 1;
        config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
        // With external memory, libwebp writes into the bitmap's own rows at its stride, so no
        // copy follows. The size given is that of all rows.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = out.Bits();
        config.output.u.RGBA.stride = out.RowBytes();
        config.output.u.RGBA.size = size_t(out.RowBytes()) * size_t(height);
        status = WebPDecode(data, size, &config);
        // The buffer is freed before the status is checked, so a failed decode also releases what
        // libwebp held. The external rows still belong to the bitmap.
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            throw EInvalidGraphic(std::string("WebP image is not valid: ") + StatusText(status));
    }
    if (alpha) out.SetAlphaFormat(TAlphaFormat::afDefined);
    else if (out.PixelFormat() == TPixelFormat::pf32bit) out.SetPixelFormat(TPixelFormat::pf24bit);
    TDecodeFinish finish;
    finish.colors = TColorConverter::FromICC(icc.data(), icc.size());
    finish.orientation = ExifOrientation(exif.data(), exif.size());
    FinishDecode(out, finish);
}

std::vector<uint8_t> TWebPImage::Encode(const TBitmap& picture) const {
    const bool alpha = picture.HasAlpha();
    const int width = picture.Width(), height = picture.Height();
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        throw EInvalidGraphic("WebP images cannot be larger than 16383 x 16383");
    TBitmap converted;
    const TBitmap* source = &picture;
    // Without alpha, the encoder takes 3-byte BGR rows, so any other format is converted on a copy
    // and the caller's picture is left alone. With alpha, rows are read at 4 bytes a pixel.
    if (!alpha && picture.PixelFormat() != TPixelFormat::pf24bit) {
        converted = picture;
        converted.SetPixelFormat(TPixelFormat::pf24bit);
        source = &converted;
    }
    // libwebp takes top-down rows.
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    std::vector<uint8_t> rows(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y) std::memcpy(rows.data() + size_t(y) * rowBytes, source->ScanLine(y), rowBytes);
    uint8_t* output = nullptr;
    const float quality = float(CompressionQuality());
    // The lossless encoders take no quality; otherwise CompressionQuality is used as the lossy
    // quality.
    size_t size = lossless_ ? (alpha ? WebPEncodeLosslessBGRA(rows.data(), width, height, int(rowBytes), &output)
                                     : WebPEncodeLosslessBGR(rows.data(), width, height, int(rowBytes), &output))
                  : alpha ? WebPEncodeBGRA(rows.data(), width, height, int(rowBytes), quality, &output)
                          : WebPEncodeBGR(rows.data(), width, height, int(rowBytes), quality, &output);
    // A size of 0 is libwebp's failure report, and whatever was returned is still freed.
    if (size == 0 || !output) {
        WebPFree(output);
        throw EInvalidGraphic("WebP image could not be written");
    }
    // The bytes are copied out so that nothing returned belongs to libwebp's allocator.
    std::vector<uint8_t> bytes(output, output + size);
    WebPFree(output);
    return bytes;
}

} // namespace zapic
