/*
 * Builds the benchmarks' 4000 x 3000 picture once and encodes it in each compared format, keeping
 * each file's bytes in a function-local static so that only the first call pays for the encoding.
 * Picture() feeds every encoder: RGBRows reorders its rows into packed top-down RGB for JPEG XL,
 * WebP and TIFF, while AVIF and HEIC fill their libraries' own buffers straight from the bitmap.
 * TIFF goes to a path the caller names, because libtiff writes files, and SVG is only text of the
 * same size. The encoders use fast settings, so that building the files stays short.
 */
#pragma once
// The 4000 x 3000 photo-like picture of the benchmarks in every format they compare, each made
// once with the format's own encoder (TIFF: libtiff, LZW strips; SVG: a drawing of that size).
#include <avif/avif.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/photo_fixture.h"
#include "platform/png_image.h"
#include "platform/stream.h"

namespace bench_files {

using namespace zapic;

constexpr int Width = 4000, Height = 3000;

// The same thread count our decoders give the libraries.
inline int Threads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

// The picture is made on the first call only and shared by every encoder.
inline const TBitmap& Picture() {
    static const TBitmap picture = MakePhotoLikePicture(Width, Height);
    return picture;
}

// Top-down RGB rows of the picture, as the encoders take them.
inline std::vector<uint8_t> RGBRows(const TBitmap& b) {
    // 4000 x 3000 x 3 = 36,000,000 bytes. The sizes come from Width and Height, not from b, so b
    // must have at least that many rows and pixels.
    std::vector<uint8_t> rows(size_t(Width) * Height * 3);
    for (int y = 0; y < Height; ++y) {
        const uint8_t* in = b.ScanLine(y);
        uint8_t* out = rows.data() + size_t(y) * Width * 3;
        // Bytes 0 and 2 are swapped, turning the bitmap's pixel order into RGB.
        for (int x = 0; x < Width; ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
    }
    return rows;
}

inline std::vector<uint8_t> EncodeJXL(const std::vector<uint8_t>& rgb) {
    // The smart pointers release the encoder and the runner on return.
    JxlEncoderPtr enc = JxlEncoderMake(nullptr);
    JxlThreadParallelRunnerPtr runner = JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    JxlEncoderSetParallelRunner(enc.get(), JxlThreadParallelRunner, runner.get());
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = Width, info.ysize = Height, info.bits_per_sample = 8, info.num_color_channels = 3;
    JxlEncoderSetBasicInfo(enc.get(), &info);
    JxlColorEncoding srgb;
    // JXL_FALSE selects colour sRGB rather than grey.
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    JxlEncoderSetColorEncoding(enc.get(), &srgb);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    // Effort 3 is a fast setting; distance 1.0 makes the encoding lossy.
    JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 3);
    JxlEncoderSetFrameDistance(settings, 1.0f);
    // Three uint8 channels in native order with alignment 0, which matches RGBRows' packed rows.
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size());
    JxlEncoderCloseInput(enc.get());
    // The output buffer starts at 1 MiB and doubles while the encoder asks for more. The written
    // offset is kept across the resize, because the data may move: after 1 MiB is filled, used =
    // 1,048,576, the buffer grows to 2 MiB and avail becomes 1 MiB.
    std::vector<uint8_t> out(1 << 20);
    uint8_t* next = out.data();
    size_t avail = out.size();
    while (JxlEncoderProcessOutput(enc.get(), &next, &avail) == JXL_ENC_NEED_MORE_OUTPUT) {
        size_t used = size_t(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        avail = out.size() - used;
    }
    // Trimmed to the bytes actually written.
    out.resize(size_t(next - out.data()));
    return out;
}

inline const std::vector<uint8_t>& AvifFile() {
    static const std::vector<uint8_t> file = [] {
        const TBitmap& p = Picture();
        avifImage* image = avifImageCreate(Width, Height, 8, AVIF_PIXEL_FORMAT_YUV420);
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        // With BGR order the bitmap rows are copied as they are, into rows rowBytes apart.
        rgb.format = AVIF_RGB_FORMAT_BGR;
        avifRGBImageAllocatePixels(&rgb);
        for (int y = 0; y < Height; ++y) std::copy_n(p.ScanLine(y), Width * 3, rgb.pixels + size_t(y) * rgb.rowBytes);
        avifImageRGBToYUV(image, &rgb);
        avifRGBImageFreePixels(&rgb);
        avifEncoder* encoder = avifEncoderCreate();
        encoder->speed = AVIF_SPEED_FASTEST;
        encoder->maxThreads = Threads();
        encoder->minQuantizer = encoder->maxQuantizer = 24;
        avifRWData out = AVIF_DATA_EMPTY;
        if (avifEncoderWrite(encoder, image, &out) != AVIF_RESULT_OK) std::fprintf(stderr, "AVIF encoding failed\n");
        std::vector<uint8_t> bytes(out.data, out.data + out.size);
        avifRWDataFree(&out);
        avifEncoderDestroy(encoder);
        avifImageDestroy(image);
        return bytes;
    }();
    return file;
}

// The writer callback appends each chunk to the vector passed as userdata and always reports
// success.
inline heif_error Append(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<std::vector<uint8_t>*>(userdata);
    out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

inline const std::vector<uint8_t>& HeicFile() {
    static const std::vector<uint8_t> file = [] {
        const TBitmap& p = Picture();
        heif_context* context = heif_context_alloc();
        heif_encoder* encoder = nullptr;
        // The HEVC encoder is looked up; the encoding error checked below is the only check made.
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
        heif_encoder_set_lossy_quality(encoder, 85);
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        heif_image* image = nullptr;
        // One interleaved 8-bit RGB plane of the picture's size.
        heif_image_create(Width, Height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, Width, Height, 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < Height; ++y) {
            const uint8_t* in = p.ScanLine(y);
            // Rows are addressed by the stride libheif returns, which may exceed Width * 3.
            uint8_t* out = plane + size_t(y) * size_t(stride);
            for (int x = 0; x < Width; ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
        }
        heif_error e = heif_context_encode_image(context, image, encoder, nullptr, nullptr);
        if (e.code != heif_error_Ok) std::fprintf(stderr, "HEIC encoding failed: %s\n", e.message);
        std::vector<uint8_t> bytes;
        heif_writer writer{1, Append};
        // &bytes becomes the userdata that Append receives.
        heif_context_write(context, &writer, &bytes);
        heif_image_release(image);
        heif_encoder_release(encoder);
        heif_context_free(context);
        return bytes;
    }();
    return file;
}

inline const std::vector<uint8_t>& JxlFile() {
    static const std::vector<uint8_t> file = EncodeJXL(RGBRows(Picture()));
    return file;
}

inline const std::vector<uint8_t>& PngFile() {
    static const std::vector<uint8_t> file = [] {
        TPNGImage png;
        // Encoded by the program's own PNG class rather than by a library called directly.
        png.Assign(Picture());
        TMemoryStream out;
        png.SaveToStream(out);
        return out.TakeBytes();
    }();
    return file;
}

inline const std::vector<uint8_t>& WebpFile() {
    static const std::vector<uint8_t> file = [] {
        const std::vector<uint8_t> rgb = RGBRows(Picture());
        uint8_t* webp = nullptr;
        // Quality 90, with a row stride of Width * 3 matching RGBRows.
        const size_t size = WebPEncodeRGB(rgb.data(), Width, Height, Width * 3, 90, &webp);
        std::vector<uint8_t> bytes(webp, webp + size);
        // The output buffer belongs to libwebp and is released with its own free function.
        WebPFree(webp);
        return bytes;
    }();
    return file;
}

// libtiff writes to a file only; the caller names it.
inline void WriteTiff(const char* path) {
    TIFF* tiff = TIFFOpen(path, "w");
    // If the file cannot be opened, nothing is written.
    if (!tiff) return;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, Width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, Height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // 3000 rows in strips of 64 make 46 full strips and one of 56 rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    const std::vector<uint8_t> rgb = RGBRows(Picture());
    for (int y = 0; y < Height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(rgb.data()) + size_t(y) * Width * 3, uint32_t(y), 0);
    TIFFClose(tiff);
}

// A drawing as big as the photo: shaded bands and a few hundred shapes.
inline std::string SvgText() {
    std::ostringstream svg;
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << Width << "' height='" << Height << "'>"
        << "<defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' stop-color='#135'/>"
        << "<stop offset='1' stop-color='#fc8'/></linearGradient></defs>"
        << "<rect width='100%' height='100%' fill='url(#g)'/>";
    // 400 circles: for i = 11, cx = 4367 % 4000 = 367, cy = 2321, r = 31 and hue = 407 % 360 = 47;
    // radii run from 20 to 109.
    for (int i = 0; i < 400; ++i)
        svg << "<circle cx='" << (i * 397) % Width << "' cy='" << (i * 211) % Height << "' r='" << 20 + i % 90
            << "' fill='hsl(" << (i * 37) % 360 << ",70%,50%)' fill-opacity='0.6'/>";
    svg << "</svg>";
    return svg.str();
}

} // namespace bench_files
