// PQ and HLG pictures in every container that carries them, made with the formats' own
// encoders in the test, against the tone-mapping operator computed independently
// (hdr_reference.h).
#include <gtest/gtest.h>

#include <avif/avif.h>
#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <libheif/heif.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "hdr_reference.h"
#include "picture_test_util.h"
#include "platform/avif_image.h"
#include "platform/deep_rgb.h"
#include "platform/heif_image.h"
#include "platform/jxl_image.h"
#include "platform/png_image.h"
#include "platform/stream.h"

using namespace zapic;
using namespace zapic::testing_util;
namespace ref = zapic::testing_util::hdr;

namespace {

using Signal = std::array<double, 3>; // red, green, blue of 0..1

// Dark to far above reference white, grey and coloured: PQ 0.58 is 203 cd/m², 0.75 is 1000.
const std::vector<Signal>& Signals() {
    // Sixteen signals, one for each pixel of the 8 x 2 picture in row order. The list must hold
    // Width * Height entries, because every encoder and ExpectPicture index it by pixel.
    static const std::vector<Signal> s = {
        {0, 0, 0},          {0.1, 0.1, 0.1},    {0.3, 0.3, 0.3},   {0.45, 0.45, 0.45}, {0.58, 0.58, 0.58},
        {0.68, 0.68, 0.68}, {0.75, 0.75, 0.75}, {0.85, 0.85, 0.85}, {0.95, 0.95, 0.95}, {0.6, 0.4, 0.2},
        {0.3, 0.55, 0.7},   {0.8, 0.5, 0.45},   {0.5, 0.75, 0.3},  {0.2, 0.25, 0.72},  {0.9, 0.62, 0.1},
        {0.66, 0.66, 0.2},
    };
    return s;
}
constexpr int Width = 8, Height = 2;

// The signal a code of `bits` stands for, as the file stores it.
Signal Quantised(const Signal& s, int bits) {
    // Rounds each channel to the nearest code at the given depth and back. At 10 bits, top is
    // 1023, so 0.58 becomes 593/1023 ≈ 0.5797.
    const double top = std::ldexp(1.0, bits) - 1;
    return {std::round(s[0] * top) / top, std::round(s[1] * top) / top, std::round(s[2] * top) / top};
}

// Compares each pixel, taken in row order, with the reference's bytes for the quantised signal
// that pixel was made from, within tolerance in each channel.
void ExpectPicture(const TBitmap& b, const std::function<ref::RGB(const Signal&)>& expected, int bits, int tolerance) {
    ASSERT_EQ(b.Width(), Width);
    ASSERT_EQ(b.Height(), Height);
    for (int i = 0; i < Width * Height; ++i) {
        const Signal s = Quantised(Signals()[size_t(i)], bits);
        SCOPED_TRACE(testing::Message() << "pixel " << i << ": " << s[0] << " " << s[1] << " " << s[2]);
        const ref::RGB want = expected(s);
        ExpectNear(PixelAt(b, i % Width, i / Width), {want.r, want.g, want.b}, tolerance);
    }
}

template <class Image>
void Load(Image& image, const std::vector<uint8_t>& bytes) {
    TMemoryStream in(bytes);
    image.LoadFromStream(in);
}

// --- AVIF: YUV planes written by the test, so that matrices libavif does not convert can be
// made; lossless, 4:4:4, full range.

using Forward = std::function<std::array<double, 3>(const Signal&)>; // signal to Y, Cb, Cr of 0..1, -0.5..0.5

// The identity matrix stores green in Y, blue in Cb and red in Cr. The chroma values are shifted
// down by 0.5 here and back up by the middle code when encoded.
std::array<double, 3> Identity(const Signal& s) { return {s[1], s[2] - 0.5, s[0] - 0.5}; } // G, B, R

// Uses BT.2020 luma weights on the non-linear signal. The divisors 1.8814 and 1.4746 are 2(1 −
// 0.0593) and 2(1 − 0.2627), which scale the colour differences into the −0.5..0.5 range.
std::array<double, 3> NonConstantLuminance(const Signal& s) {
    const double y = 0.2627 * s[0] + 0.6780 * s[1] + 0.0593 * s[2];
    return {y, (s[2] - y) / 1.8814, (s[0] - y) / 1.4746};
}

// Decodes each PQ channel to linear light and mixes it into three components with integer weights
// over 4096. It then re-encodes each component with PQ and mixes them again into I, Ct and Cp.
std::array<double, 3> ICtCpFromPQ(const Signal& s) {
    const double r = ref::PQEOTF(s[0]), g = ref::PQEOTF(s[1]), b = ref::PQEOTF(s[2]);
    const double l = ref::PQInverse((1688 * r + 2146 * g + 262 * b) / 4096);
    const double m = ref::PQInverse((683 * r + 2951 * g + 462 * b) / 4096);
    const double sh = ref::PQInverse((99 * r + 309 * g + 3688 * b) / 4096);
    return {0.5 * l + 0.5 * m, (6610 * l - 13613 * m + 7003 * sh) / 4096, (17933 * l - 17390 * m - 543 * sh) / 4096};
}

// Takes Y from linear light re-encoded with PQ, then divides each colour difference by a constant
// chosen by the difference's sign.
std::array<double, 3> ConstantLuminanceFromPQ(const Signal& s) {
    const double yc = 0.2627 * ref::PQEOTF(s[0]) + 0.6780 * ref::PQEOTF(s[1]) + 0.0593 * ref::PQEOTF(s[2]);
    const double y = ref::PQInverse(yc);
    const double db = s[2] - y, dr = s[0] - y;
    return {y, db / (db <= 0 ? 1.9404 : 1.5816), dr / (dr <= 0 ? 1.7184 : 0.9936)};
}

// Signals are quantised to the depth first, so ExpectPicture later compares against the same
// codes. Each plane's code is rounded and clamped to 0..top.
std::vector<uint8_t> EncodeAVIF(int depth, int primaries, int transfer, int matrix, const Forward& forward) {
    avifImage* image = avifImageCreate(Width, Height, uint32_t(depth), AVIF_PIXEL_FORMAT_YUV444);
    image->colorPrimaries = avifColorPrimaries(primaries);
    image->transferCharacteristics = avifTransferCharacteristics(transfer);
    image->matrixCoefficients = avifMatrixCoefficients(matrix);
    image->yuvRange = AVIF_RANGE_FULL;
    avifImageAllocatePlanes(image, AVIF_PLANES_YUV);
    // At 10 bits, top is 1023 and middle is 512, the code that a colour difference of 0 receives.
    const double top = std::ldexp(1.0, depth) - 1, middle = std::ldexp(1.0, depth - 1);
    for (int i = 0; i < Width * Height; ++i) {
        const std::array<double, 3> yuv = forward(Quantised(Signals()[size_t(i)], depth));
        const double codes[3] = {yuv[0] * top, yuv[1] * top + middle, yuv[2] * top + middle};
        for (int p = 0; p < 3; ++p) {
            // Above 8 bits each sample fills a 16-bit word, so a row is read as uint16_t starting
            // at the plane's own row stride.
            auto* row = reinterpret_cast<uint16_t*>(image->yuvPlanes[p] + size_t(i / Width) * image->yuvRowBytes[p]);
            row[i % Width] = uint16_t(std::clamp(std::lround(codes[p]), 0L, long(top)));
        }
    }
    avifEncoder* encoder = avifEncoderCreate();
    encoder->speed = AVIF_SPEED_FASTEST;
    // Lossless quantizers make the decoder give back exactly the codes written here.
    encoder->minQuantizer = encoder->maxQuantizer = AVIF_QUANTIZER_LOSSLESS;
    avifRWData out = AVIF_DATA_EMPTY;
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function that returns
    // void; after a failed write, what out holds is still returned.
    EXPECT_EQ(avifEncoderWrite(encoder, image, &out), AVIF_RESULT_OK);
    std::vector<uint8_t> file(out.data, out.data + out.size);
    avifRWDataFree(&out);
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    return file;
}

} // namespace

TEST(HDRPictures, AVIFOfEveryMatrixIsToneMapped) {
    struct Case {
        const char* what;
        int depth, primaries, transfer, matrix;
        Forward forward;
        std::function<ref::RGB(const Signal&)> expected;
        int tolerance;
    };
    // The 1000 cd/m² peak is expected because these files carry no light level of their own.
    auto pq2020 = [](const Signal& s) { return ref::FromPQ(s, 1000); };
    const Case cases[] = {
        {"PQ, BT.2020, RGB stored as it is", 10, 9, 16, 0, Identity, pq2020, 1},
        {"PQ, 12 bits", 12, 9, 16, 0, Identity, pq2020, 1},
        {"PQ, BT.709 primaries", 10, 1, 16, 0, Identity, [](const Signal& s) { return ref::FromPQ(s, 1000, ref::Same); }, 1},
        {"HLG, BT.2020", 10, 9, 18, 0, Identity, [](const Signal& s) { return ref::FromHLG(s); }, 1},
        {"PQ, BT.2020 non-constant luminance", 10, 9, 16, 9, NonConstantLuminance, pq2020, 2},
        // The two that libavif 0.11 fails with "Reformat failed".
        {"PQ, ICtCp", 10, 9, 16, 14, ICtCpFromPQ, pq2020, 3},
        {"PQ, BT.2020 constant luminance", 10, 9, 16, 10, ConstantLuminanceFromPQ, pq2020, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAVIFImage avif;
        // ASSERT_NO_THROW ends the whole test, not only this case, at the first load that throws.
        ASSERT_NO_THROW(Load(avif, EncodeAVIF(c.depth, c.primaries, c.transfer, c.matrix, c.forward)));
        ExpectPicture(avif.Bitmap(), c.expected, c.depth, c.tolerance);
    }
}

TEST(HDRPictures, DeepAVIFConvertsAsLibavifDoes) {
    // YUV to RGB is done here for deep pictures; libavif's own conversion of the same decoded
    // planes is the reference: subsampled chroma, limited range, the matrices.
    struct Case {
        const char* what;
        avifPixelFormat format;
        avifRange range;
        avifMatrixCoefficients matrix;
        int depth;
    };
    const Case cases[] = {
        {"4:2:0, BT.709, full range", AVIF_PIXEL_FORMAT_YUV420, AVIF_RANGE_FULL, AVIF_MATRIX_COEFFICIENTS_BT709, 10},
        {"4:2:0, BT.601, limited range", AVIF_PIXEL_FORMAT_YUV420, AVIF_RANGE_LIMITED, AVIF_MATRIX_COEFFICIENTS_BT601, 10},
        {"4:2:2, BT.2020, 12 bits", AVIF_PIXEL_FORMAT_YUV422, AVIF_RANGE_FULL, AVIF_MATRIX_COEFFICIENTS_BT2020_NCL, 12},
        {"4:0:0, limited range", AVIF_PIXEL_FORMAT_YUV400, AVIF_RANGE_LIMITED, AVIF_MATRIX_COEFFICIENTS_BT601, 10},
        {"4:4:4, identity", AVIF_PIXEL_FORMAT_YUV444, AVIF_RANGE_FULL, AVIF_MATRIX_COEFFICIENTS_IDENTITY, 10},
    };
    const int w = 37, h = 23; // odd sizes: the last chroma sample covers one pixel
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The picture is built in RGB and turned into YUV by libavif itself, so each case's
        // subsampling, range and matrix come from libavif's own forward conversion.
        avifImage* image = avifImageCreate(w, h, uint32_t(c.depth), c.format);
        image->yuvRange = c.range;
        image->matrixCoefficients = c.matrix;
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.depth = uint32_t(c.depth);
        avifRGBImageAllocatePixels(&rgb);
        const int top = (1 << c.depth) - 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto* px = reinterpret_cast<uint16_t*>(rgb.pixels + size_t(y) * rgb.rowBytes) + 4 * x;
                // Red rises across, green rises down, blue follows a 17-step pattern and alpha is
                // opaque; at x = w − 1, red is exactly top.
                px[0] = uint16_t(x * top / (w - 1)), px[1] = uint16_t(y * top / (h - 1));
                px[2] = uint16_t(((x * 7 + y * 13) % 17) * top / 16), px[3] = uint16_t(top);
            }
        ASSERT_EQ(avifImageRGBToYUV(image, &rgb), AVIF_RESULT_OK);
        avifRGBImageFreePixels(&rgb);
        avifEncoder* encoder = avifEncoderCreate();
        encoder->speed = AVIF_SPEED_FASTEST;
        // A lossy quantizer is fine here, because both sides convert the same decoded planes.
        encoder->minQuantizer = encoder->maxQuantizer = 20;
        avifRWData out = AVIF_DATA_EMPTY;
        ASSERT_EQ(avifEncoderWrite(encoder, image, &out), AVIF_RESULT_OK);
        const std::vector<uint8_t> file(out.data, out.data + out.size);
        avifRWDataFree(&out);
        avifEncoderDestroy(encoder);
        avifImageDestroy(image);

        avifDecoder* decoder = avifDecoderCreate();
        avifImage* decoded = avifImageCreateEmpty();
        ASSERT_EQ(avifDecoderReadMemory(decoder, decoded, file.data(), file.size()), AVIF_RESULT_OK);
        avifRGBImage reference;
        avifRGBImageSetDefaults(&reference, decoded);
        reference.depth = 16;
        reference.format = AVIF_RGB_FORMAT_RGB;
        // The reference uses 16-bit output and bilinear chroma upsampling, which the program's own
        // conversion must match to within one 8-bit code.
        reference.chromaUpsampling = AVIF_CHROMA_UPSAMPLING_BILINEAR;
        avifRGBImageAllocatePixels(&reference);
        ASSERT_EQ(avifImageYUVToRGB(decoded, &reference), AVIF_RESULT_OK);
        TAVIFImage avif;
        Load(avif, file);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto* px = reinterpret_cast<const uint16_t*>(reference.pixels + size_t(y) * reference.rowBytes) + 3 * x;
                const RGB8 got = PixelAt(avif.Bitmap(), x, y);
                // Divides by 257 to scale 16-bit reference values to 8 bits, which maps 65535
                // exactly to 255.
                const int want[3] = {int(std::lround(px[0] / 257.0)), int(std::lround(px[1] / 257.0)), int(std::lround(px[2] / 257.0))};
                worst = std::max({worst, std::abs(got.r - want[0]), std::abs(got.g - want[1]), std::abs(got.b - want[2])});
            }
        // Only the worst channel difference over the whole picture is checked, so a failure
        // reports the case once rather than for each pixel.
        EXPECT_LE(worst, 1);
        avifRGBImageFreePixels(&reference);
        avifImageDestroy(decoded);
        avifDecoderDestroy(decoder);
    }
}

TEST(HDRPictures, TwelveBitColoursConvertAtSixteenBits) {
    // SDR Display P3 in 12 bits: by the published P3 to sRGB matrix, with no 8-bit step between.
    TAVIFImage avif;
    Load(avif, EncodeAVIF(12, 12, 13, 0, Identity));
    ExpectPicture(avif.Bitmap(), [](const Signal& s) {
        // The sRGB curve takes the signal to linear light, since these files use P3 primaries with
        // the sRGB transfer.
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const double r = linear(s[0]), g = linear(s[1]), b = linear(s[2]);
        return ref::RGB{ref::SRGBByte(1.2249401 * r - 0.2249404 * g), ref::SRGBByte(-0.0420569 * r + 1.0420571 * g),
                        ref::SRGBByte(-0.0196376 * r - 0.0786361 * g + 1.0982735 * b)};
    }, 12, 1);
}

namespace {

// The ISO base media boxes that hold light levels, in the nesting AVIF and HEIF use.
std::vector<uint8_t> Box(const char* type, const std::vector<uint8_t>& body) {
    // The size counts the 8-byte header plus the body and is written big-endian ahead of the
    // four-letter type; a 4-byte body gives size 12.
    const uint32_t size = uint32_t(body.size() + 8);
    std::vector<uint8_t> box(size);
    const uint8_t header[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                               uint8_t(type[0]),    uint8_t(type[1]),    uint8_t(type[2]),   uint8_t(type[3])};
    std::copy(header, header + 8, box.begin());
    std::copy(body.begin(), body.end(), box.begin() + 8);
    return box;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST(HDRPictures, LightLevelsFromTheContainersBoxes) {
    const std::vector<uint8_t> clli = Box("clli", {0x0F, 0xA0, 0x01, 0x90});         // 4000 and 400 cd/m²
    // The mastering-display body is 24 bytes, all zero except bytes 16 to 19, which are set below.
    std::vector<uint8_t> mdcvBody(24, 0);
    mdcvBody[16] = 0x00, mdcvBody[17] = 0x98, mdcvBody[18] = 0x96, mdcvBody[19] = 0x80; // 1000 cd/m² x 10000
    const std::vector<uint8_t> mdcv = Box("mdcv", mdcvBody);
    const std::vector<uint8_t> ftyp = Box("ftyp", {'a', 'v', 'i', 'f', 0, 0, 0, 0});
    // Wraps the properties in ftyp, then meta (version and flags, hdlr, and iprp holding ipco),
    // then a short mdat: the nesting the light-level lookup has to walk.
    auto file = [&](std::vector<uint8_t> properties) {
        return Concat({ftyp, Box("meta", Concat({{0, 0, 0, 0}, Box("hdlr", std::vector<uint8_t>(25, 0)),
                                                 Box("iprp", Box("ipco", properties))})),
                       Box("mdat", {1, 2, 3})});
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        double peak;
    };
    const Case cases[] = {
        {"content light level", file(Concat({Box("colr", {'n', 'c', 'l', 'x'}), clli})), 4000},
        {"mastering display only", file(mdcv), 1000},
        {"both: the content's level", file(Concat({mdcv, clli})), 4000},
        {"neither", file(Box("pixi", {0, 0, 0, 0, 3, 8, 8, 8})), 0},
        {"a box claiming more than the file", [&] {
             auto f = file(clli);
             const char* ipco = "ipco";
             // The four bytes before ipco's type are its size. Setting the top one makes the box
             // claim far more than the file holds, and the lookup must then give 0.
             auto at = std::search(f.begin(), f.end(), ipco, ipco + 4);
             *(at - 4) = 0x7F; // the box's size, its highest byte
             return f;
         }(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exact equality works because every expected peak is a whole number of cd/m².
        EXPECT_EQ(ContainerPeakNits(c.bytes.data(), c.bytes.size()), c.peak);
        // Scans every seventh prefix of each file, from empty upward, and ignores the results;
        // this only checks that truncated input returns without crashing.
        for (size_t cut = 0; cut < c.bytes.size(); cut += 7) ContainerPeakNits(c.bytes.data(), cut);
    }
}

namespace {

// libheif's writer callback: appends each chunk to the vector passed as userdata and reports
// success, so heif_context_write builds the whole file in memory.
heif_error AppendBytes(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<std::vector<uint8_t>*>(userdata);
    out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// 10-bit RGB through libheif's own HEVC encoder (its AV1 one cannot write 10 bits here), with
// nclx colours and, when not 0, a content light level.
std::vector<uint8_t> EncodeHEIF(int transfer, int maxCLL) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    EXPECT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code, heif_error_Ok);
    heif_encoder_set_lossless(encoder, 1);
    heif_encoder_set_parameter_string(encoder, "chroma", "444");
    heif_image* image = nullptr;
    heif_image_create(Width, Height, heif_colorspace_RGB, heif_chroma_interleaved_RRGGBB_LE, &image);
    // One interleaved plane of 10-bit samples, each in a little-endian 16-bit word, three words
    // per pixel.
    heif_image_add_plane(image, heif_channel_interleaved, Width, Height, 10);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int i = 0; i < Width * Height; ++i) {
        const Signal s = Quantised(Signals()[size_t(i)], 10);
        // Rows are addressed by the stride libheif reports, which may be wider than Width * 6
        // bytes.
        auto* px = reinterpret_cast<uint16_t*>(plane + size_t(i / Width) * size_t(stride)) + 3 * (i % Width);
        for (int c = 0; c < 3; ++c) px[c] = uint16_t(std::lround(s[size_t(c)] * 1023));
    }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = heif_color_primaries_ITU_R_BT_2020_2_and_2100_0;
    nclx->transfer_characteristics = heif_transfer_characteristics(transfer);
    // BT.601's matrix, which libheif also takes when it reads no colr box.
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(image, nclx);
    if (maxCLL) {
        // The average level is written as a tenth of the maximum; only the maximum is expected
        // back from ContainerPeakNits.
        heif_content_light_level level{uint16_t(maxCLL), uint16_t(maxCLL / 10)};
        heif_image_set_content_light_level(image, &level);
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->output_nclx_profile = nclx;
    EXPECT_EQ(heif_context_encode_image(context, image, encoder, options, nullptr).code, heif_error_Ok);
    std::vector<uint8_t> bytes;
    heif_writer writer{1, AppendBytes};
    // Writes the whole file into bytes through AppendBytes.
    heif_context_write(context, &writer, &bytes);
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

} // namespace

TEST(HDRPictures, HEIFWithItsContentLightLevel) {
    struct Case {
        const char* what;
        int transfer, maxCLL;
        std::function<ref::RGB(const Signal&)> expected;
    };
    const Case cases[] = {
        // libheif's HEVC writer states the colours in the stream only, not in a colr box.
        {"PQ, 4000 cd/m²", 16, 4000, [](const Signal& s) { return ref::FromPQ(s, 4000); }},
        {"PQ, no light level", 16, 0, [](const Signal& s) { return ref::FromPQ(s, 1000); }},
        {"HLG", 18, 0, [](const Signal& s) { return ref::FromHLG(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = EncodeHEIF(c.transfer, c.maxCLL);
        // A file with no light level must report 0, which equals maxCLL in those cases, so one
        // expectation covers all three.
        EXPECT_EQ(ContainerPeakNits(bytes.data(), bytes.size()), c.maxCLL);
        THEIFImage heif;
        ASSERT_NO_THROW(Load(heif, bytes));
        // Lossless RGB goes through libheif's own YCbCr and back: a code or two of 10 bits.
        ExpectPicture(heif.Bitmap(), c.expected, 10, 3);
    }
}

namespace {

// Colour information for EncodePNG. An empty cicp or icc, or a maxCLL of 0, leaves that chunk out.
struct PngColours {
    std::vector<uint8_t> cicp;  // 4 bytes, or none
    uint32_t maxCLL = 0;        // cLLi, in cd/m²
    std::vector<uint8_t> icc;
    // Either 16 or 8; the row-filling code has one branch for each depth.
    int depth = 16;
};

void AppendPng(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// RGB at 16 (or 8) bits by libpng's writer, the colour chunks it does not know as unknown chunks
// before the pixels.
std::vector<uint8_t> EncodePNG(const PngColours& c) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, AppendPng, nullptr);
    png_set_IHDR(png, info, Width, Height, c.depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!c.icc.empty()) png_set_iCCP(png, info, "profile", 0, c.icc.data(), png_uint_32(c.icc.size()));
    std::vector<png_unknown_chunk> chunks;
    std::vector<uint8_t> clli(8, 0);
    // cLLi stores levels in units of 0.0001 cd/m², so 600 becomes 6000000. The second four bytes,
    // the average, stay zero.
    const uint32_t cll = c.maxCLL * 10000;
    clli[0] = uint8_t(cll >> 24), clli[1] = uint8_t(cll >> 16), clli[2] = uint8_t(cll >> 8), clli[3] = uint8_t(cll);
    std::vector<uint8_t> cicp = c.cicp;
    if (!cicp.empty()) chunks.push_back({{'c', 'I', 'C', 'P', 0}, cicp.data(), cicp.size(), PNG_HAVE_IHDR});
    if (c.maxCLL) chunks.push_back({{'c', 'L', 'L', 'i', 0}, clli.data(), clli.size(), PNG_HAVE_IHDR});
    if (!chunks.empty()) {
        // Keeps all unknown chunks, so that libpng writes the cICP and cLLi chunks given here.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png, info, chunks.data(), int(chunks.size()));
    }
    png_write_info(png, info);
    const int bytesPer = c.depth / 8;
    std::vector<uint8_t> row(size_t(Width) * 3 * size_t(bytesPer));
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const Signal s = Quantised(Signals()[size_t(y * Width + x)], c.depth);
            for (int ch = 0; ch < 3; ++ch) {
                // A signal quantised to the depth scales back to an exact code: 16 bits use 65535
                // and 8 bits use 255.
                const long v = std::lround(s[size_t(ch)] * (c.depth == 16 ? 65535 : 255));
                if (c.depth == 16) {
                    // 16-bit samples are stored high byte first, as PNG requires.
                    row[size_t(x * 6 + ch * 2)] = uint8_t(v >> 8);
                    row[size_t(x * 6 + ch * 2 + 1)] = uint8_t(v);
                } else {
                    row[size_t(x * 3 + ch)] = uint8_t(v);
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

} // namespace

TEST(HDRPictures, PNGWithColourChunks) {
    struct Case {
        const char* what;
        PngColours colours;
        std::function<ref::RGB(const Signal&)> expected;
    };
    // Display P3 expectation: the sRGB curve to linear light, then the published P3 to sRGB
    // matrix, then sRGB encoding.
    auto p3 = [](const Signal& s) {
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const double r = linear(s[0]), g = linear(s[1]), b = linear(s[2]);
        return ref::RGB{ref::SRGBByte(1.2249401 * r - 0.2249404 * g), ref::SRGBByte(-0.0420569 * r + 1.0420571 * g),
                        ref::SRGBByte(-0.0196376 * r - 0.0786361 * g + 1.0982735 * b)};
    };
    const Case cases[] = {
        {"cICP PQ with cLLi", {{9, 16, 0, 1}, 600, {}, 16}, [](const Signal& s) { return ref::FromPQ(s, 600); }},
        {"cICP PQ over a profile", {{9, 16, 0, 1}, 0, DisplayP3Profile(), 16}, [](const Signal& s) { return ref::FromPQ(s, 1000); }},
        {"cICP HLG", {{9, 18, 0, 1}, 0, {}, 16}, [](const Signal& s) { return ref::FromHLG(s); }},
        {"cICP Display P3, 8 bits", {{12, 13, 0, 1}, 0, {}, 8}, p3},
        {"16 bits in a Display P3 profile", {{}, 0, DisplayP3Profile(), 16}, p3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPNGImage png;
        ASSERT_NO_THROW(Load(png, EncodePNG(c.colours)));
        ExpectPicture(png.Bitmap(), c.expected, c.colours.depth, 1);
    }
}

namespace {

// What libjxl itself decodes a file to, as floats in the colours it was encoded in: the signal a
// lossy (XYB) picture carries after its loss.
std::vector<Signal> DecodeJXLSignals(const std::vector<uint8_t>& bytes, const JxlColorEncoding& colours) {
    JxlDecoder* dec = JxlDecoderCreate(nullptr);
    // Subscribing to the colour-encoding event gives a point, before pixels are requested, at
    // which to ask for output in the encoding the file was made with.
    JxlDecoderSubscribeEvents(dec, JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(dec, bytes.data(), bytes.size());
    JxlDecoderCloseInput(dec);
    const JxlPixelFormat format{3, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
    std::vector<float> pixels(size_t(Width) * Height * 3);
    // Loops until an event other than colour encoding, buffer request or full image arrives, which
    // after the full image is normally success. The buffer takes 4-byte floats for the 8 x 2
    // picture.
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        // Asks libjxl to convert its output to the given encoding: BT.2100 primaries with this
        // case's PQ or HLG transfer.
        if (status == JXL_DEC_COLOR_ENCODING) JxlDecoderSetPreferredColorProfile(dec, &colours);
        else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) JxlDecoderSetImageOutBuffer(dec, &format, pixels.data(), pixels.size() * 4);
        else if (status != JXL_DEC_FULL_IMAGE) break;
    }
    JxlDecoderDestroy(dec);
    std::vector<Signal> signals;
    // As 16-bit output clips them.
    auto clip = [](float v) { return std::clamp(double(v), 0.0, 1.0); };
    for (size_t i = 0; i < pixels.size(); i += 3) signals.push_back({clip(pixels[i]), clip(pixels[i + 1]), clip(pixels[i + 2])});
    return signals;
}

} // namespace

TEST(HDRPictures, JPEGXLWithItsIntensityTarget) {
    struct Case {
        const char* what;
        JxlTransferFunction transfer;
        float intensityTarget;
        bool lossless;
        std::function<ref::RGB(const Signal&)> expected;
        int tolerance;
    };
    const Case cases[] = {
        {"PQ, lossless, 4000 cd/m²", JXL_TRANSFER_FUNCTION_PQ, 4000, true, [](const Signal& s) { return ref::FromPQ(s, 4000); }, 1},
        {"PQ, lossless, the default target", JXL_TRANSFER_FUNCTION_PQ, 10000, true,
         [](const Signal& s) { return ref::FromPQ(s, 1000); }, 1},
        {"HLG, lossless", JXL_TRANSFER_FUNCTION_HLG, 1000, true, [](const Signal& s) { return ref::FromHLG(s); }, 1},
        // Against what libjxl decodes the lossy picture to, in PQ.
        {"PQ, lossy (XYB)", JXL_TRANSFER_FUNCTION_PQ, 4000, false, [](const Signal& s) { return ref::FromPQ(s, 4000); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JxlEncoderPtr enc = JxlEncoderMake(nullptr);
        JxlBasicInfo info;
        JxlEncoderInitBasicInfo(&info);
        info.xsize = Width, info.ysize = Height;
        info.bits_per_sample = 16, info.num_color_channels = 3;
        // For PQ the intensity target sets the tone-mapping peak: 4000 gives tone mapping from
        // 4000 cd/m², while 10000 is expected to produce the 1000 cd/m² result.
        info.intensity_target = c.intensityTarget;
        // Lossless frames require the original profile; false lets libjxl store the lossy picture
        // in XYB.
        info.uses_original_profile = c.lossless ? JXL_TRUE : JXL_FALSE;
        ASSERT_EQ(JxlEncoderSetBasicInfo(enc.get(), &info), JXL_ENC_SUCCESS);
        JxlColorEncoding colours{};
        colours.color_space = JXL_COLOR_SPACE_RGB;
        colours.white_point = JXL_WHITE_POINT_D65;
        colours.primaries = JXL_PRIMARIES_2100;
        colours.transfer_function = c.transfer;
        colours.rendering_intent = JXL_RENDERING_INTENT_RELATIVE;
        ASSERT_EQ(JxlEncoderSetColorEncoding(enc.get(), &colours), JXL_ENC_SUCCESS);
        JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
        if (c.lossless) JxlEncoderSetFrameLossless(settings, JXL_TRUE);
        else JxlEncoderSetFrameDistance(settings, 0.1f);
        std::vector<uint16_t> pixels;
        for (const Signal& s : Signals())
            for (double v : Quantised(s, 16)) pixels.push_back(uint16_t(std::lround(v * 65535)));
        const JxlPixelFormat format{3, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
        ASSERT_EQ(JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size() * 2), JXL_ENC_SUCCESS);
        JxlEncoderCloseInput(enc.get());
        // A single 64 KiB buffer; the assertion requires one ProcessOutput call to finish the file
        // rather than ask for more output.
        std::vector<uint8_t> bytes(1 << 16);
        uint8_t* next = bytes.data();
        size_t avail = bytes.size();
        ASSERT_EQ(JxlEncoderProcessOutput(enc.get(), &next, &avail), JXL_ENC_SUCCESS);
        bytes.resize(size_t(next - bytes.data()));
        TJXLImage jxl;
        ASSERT_NO_THROW(Load(jxl, bytes));
        if (c.lossless) {
            ExpectPicture(jxl.Bitmap(), c.expected, 16, c.tolerance);
            continue;
        }
        // Decodes the same bytes to float signals in the written encoding, so the expected pixels
        // rest on the loss libjxl actually made.
        const std::vector<Signal> decoded = DecodeJXLSignals(bytes, colours);
        for (int i = 0; i < Width * Height; ++i) {
            // Decoded signals are used as they are, without the quantisation ExpectPicture
            // applies.
            const ref::RGB want = c.expected(decoded[size_t(i)]);
            ExpectNear(PixelAt(jxl.Bitmap(), i % Width, i / Width), {want.r, want.g, want.b}, c.tolerance);
        }
    }
}
