/*
 * Converts the pixels of a deep or HDR AVIF picture into the bitmap through a TDeepRGBConverter
 * built for the picture's colours. ConvertDeepAVIF takes its own row converter, ConvertRows, for
 * identity and the matrices LumaWeights knows, at depths 8 to 16. Other matrices go to libavif in
 * bands of rows at 16 bits, and each band row is fed to the converter. When libavif reports
 * AVIF_RESULT_REFORMAT_FAILED, ConvertOurselves handles BT.2020 constant luminance and ICtCp
 * through linear light and THDRToSDR. Whether the bitmap is pf32bit decides throughout whether
 * alpha is written.
 */
#include "platform/avif_deep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/avif_library.h"
#include "platform/bitmap.h"

namespace zapic {

namespace {

// A band covers 64 output rows, and Margin rows are converted above and below it as context.
constexpr int BandRows = 64, Margin = 2;

avifResult ConvertByLibavif(const avifImage* image, TDeepRGBConverter& converter, bool alpha, TBitmap& bitmap) {
    const TAvifLibrary& avif = AvifLibrary();
    const int height = int(image->height), width = int(image->width);
    const int channels = alpha ? 4 : 3;
    // One reusable buffer of BandRows + 2 * Margin = 68 rows of 16-bit samples.
    std::vector<uint16_t> band(size_t(width) * size_t(channels) * (BandRows + 2 * Margin));
    const uint32_t shiftY = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV420 ? 1 : 0;
    for (int top = 0; top < height; top += BandRows) {
        const int bottom = std::min(height, top + BandRows);
        // With height 150 the bands are rows 0-63 (converted 0-65), 64-127 (62-129) and 128-149
        // (126-149). Because top is a multiple of 64 and Margin is 2, from is always even, so from
        // >> shiftY lands on the chroma row that pairs with it.
        const int from = std::max(0, top - Margin), to = std::min(height, bottom + Margin);
        // A view of the band's rows: the planes are only read.
        avifImage view = *image;
        // Only the height and the plane pointers change. Width, depth, format and row strides are
        // copied from the image.
        view.height = uint32_t(to - from);
        view.yuvPlanes[AVIF_CHAN_Y] = image->yuvPlanes[AVIF_CHAN_Y] + size_t(from) * image->yuvRowBytes[AVIF_CHAN_Y];
        for (int p : {AVIF_CHAN_U, AVIF_CHAN_V})
            if (image->yuvPlanes[p]) view.yuvPlanes[p] = image->yuvPlanes[p] + size_t(from >> shiftY) * image->yuvRowBytes[p];
        if (image->alphaPlane) view.alphaPlane = image->alphaPlane + size_t(from) * image->alphaRowBytes;
        avifRGBImage rgb;
        avif.avifRGBImageSetDefaults(&rgb, &view);
        rgb.depth = 16;
        rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
        rgb.alphaPremultiplied = AVIF_FALSE;
        rgb.pixels = reinterpret_cast<uint8_t*>(band.data());
        rgb.rowBytes = uint32_t(size_t(width) * size_t(channels) * sizeof(uint16_t));
        const avifResult r = avif.avifImageYUVToRGB(&view, &rgb);
        if (r != AVIF_RESULT_OK) return r;
        // Only the band's own rows are kept. Row y sits y - from rows into the buffer, past the
        // top margin.
        for (int y = top; y < bottom; ++y)
            converter.ConvertRow(band.data() + size_t(y - from) * size_t(width) * size_t(channels), bitmap.ScanLine(y));
    }
    return AVIF_RESULT_OK;
}

// Kr and Kb of the matrices converted here, as libavif 0.11 takes them (unspecified: BT.709).
bool LumaWeights(int matrix, float& kr, float& kb) {
    switch (matrix) {
    case AVIF_MATRIX_COEFFICIENTS_BT709:
    case AVIF_MATRIX_COEFFICIENTS_UNSPECIFIED: kr = 0.2126f, kb = 0.0722f; return true;
    case AVIF_MATRIX_COEFFICIENTS_FCC: kr = 0.30f, kb = 0.11f; return true;
    case AVIF_MATRIX_COEFFICIENTS_BT470BG:
    case AVIF_MATRIX_COEFFICIENTS_BT601: kr = 0.299f, kb = 0.114f; return true;
    case AVIF_MATRIX_COEFFICIENTS_SMPTE240: kr = 0.212f, kb = 0.087f; return true;
    case AVIF_MATRIX_COEFFICIENTS_BT2020_NCL: kr = 0.2627f, kb = 0.0593f; return true;
    default: return false;
    }
}

// YUV to RGB signals for the common matrices, a row at a time and straight into the display
// step: libavif's own conversion to 16 bits is a general per-pixel path, slower than decoding.
// Chroma is upsampled as libavif's built-in filter does (the nearest sample 3/4, the next 1/4,
// in each direction it is subsampled).
template <typename Sample>
void ConvertRows(const avifImage* image, float kr, float kb, TDeepRGBConverter& converter, TBitmap& bitmap) {
    const int width = int(image->width), height = int(image->height);
    const bool identity = image->matrixCoefficients == AVIF_MATRIX_COEFFICIENTS_IDENTITY;
    const bool mono = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 || !image->yuvPlanes[AVIF_CHAN_U] ||
                      !image->yuvPlanes[AVIF_CHAN_V];
    const int shiftX = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV444 ? 0 : 1;
    const int shiftY = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV420 ? 1 : 0;
    const int chromaWidth = (width + shiftX) >> shiftX, chromaHeight = (height + shiftY) >> shiftY;
    // top is the largest sample and unit is the 8-bit step at this depth. At 10 bits, top = 1023
    // and unit = 4.
    const float top = float((1 << image->depth) - 1), unit = float(1 << (image->depth - 8));
    const bool full = image->yuvRange == AVIF_RANGE_FULL;
    // Limited-range luma at 10 bits maps 64 to 0 and 940 to 1 (offset 64, scale 1/876).
    const float yOffset = full ? 0 : 16 * unit, yScale = full ? 1 / top : 1 / (219 * unit);
    // With identity the chroma planes carry blue (U) and red (V) and are scaled as luma is.
    // Otherwise chroma centres on 512 at 10 bits in full range, or on 128 * unit in limited range
    // with a span of 224 * unit.
    const float cOffset = identity ? (full ? 0 : 16 * unit) : (full ? float(1 << (image->depth - 1)) : 128 * unit);
    const float cScale = identity ? yScale : (full ? 1 / top : 1 / (224 * unit));
    const float kg = 1 - kr - kb;
    // Coefficients of R = Y + crR*Cr, B = Y + cbB*Cb and G = Y - cbG*Cb - crG*Cr. With BT.709
    // weights, crR = 1.5748 and cbB = 1.8556.
    const float crR = 2 * (1 - kr), cbB = 2 * (1 - kb), cbG = 2 * kb * (1 - kb) / kg, crG = 2 * kr * (1 - kr) / kg;
    auto row = [&](int plane, int y) {
        return reinterpret_cast<const Sample*>(image->yuvPlanes[plane] + size_t(y) * image->yuvRowBytes[plane]);
    };
    const size_t across = static_cast<size_t>(width), chromaAcross = static_cast<size_t>(chromaWidth);
    std::vector<float> rgb(across * 3), u(across), v(across), mixedU(chromaAcross), mixedV(chromaAcross);
    // Alpha is widened to 16 bits here whatever the sample type, for ConvertSignals.
    std::vector<uint16_t> alphaRow(image->alphaPlane ? size_t(width) : 0);
    for (int y = 0; y < height; ++y) {
        if (!mono) {
            // Vertically: the nearest chroma row and the next one towards this row.
            const int cy = y >> shiftY;
            // In 4:2:0, row 5 uses chroma row 2 at 3/4 and row 3 at 1/4, while row 4 pairs row 2
            // with row 1. Row 0 clamps its partner to row 0 itself.
            const int other = shiftY ? std::clamp(cy + ((y & 1) ? 1 : -1), 0, chromaHeight - 1) : cy;
            const Sample *u0 = row(AVIF_CHAN_U, cy), *u1 = row(AVIF_CHAN_U, other);
            const Sample *v0 = row(AVIF_CHAN_V, cy), *v1 = row(AVIF_CHAN_V, other);
            const float near = shiftY ? 0.75f : 1.0f, far = 1 - near;
            for (int x = 0; x < chromaWidth; ++x) {
                mixedU[size_t(x)] = (near * float(u0[x]) + far * float(u1[x]) - cOffset) * cScale;
                mixedV[size_t(x)] = (near * float(v0[x]) + far * float(v1[x]) - cOffset) * cScale;
            }
            if (shiftX) {
                for (int x = 0; x < width; ++x) {
                    // Column 7 mixes chroma column 3 with column 4, and column 0 clamps to itself.
                    const int cx = x >> 1, next = std::clamp(cx + ((x & 1) ? 1 : -1), 0, chromaWidth - 1);
                    u[size_t(x)] = 0.75f * mixedU[size_t(cx)] + 0.25f * mixedU[size_t(next)];
                    v[size_t(x)] = 0.75f * mixedV[size_t(cx)] + 0.25f * mixedV[size_t(next)];
                }
            } else {
                // Without horizontal subsampling chromaWidth equals width, so the copy fills u and
                // v exactly.
                std::copy(mixedU.begin(), mixedU.end(), u.begin());
                std::copy(mixedV.begin(), mixedV.end(), v.begin());
            }
        }
        const Sample* ys = row(AVIF_CHAN_Y, y);
        float* out = rgb.data();
        if (identity) {
            for (int x = 0; x < width; ++x, out += 3) {
                const float g = (float(ys[x]) - yOffset) * yScale;
                // Identity stores G in Y, R in V and B in U. A mono picture repeats luma into all
                // three channels.
                out[0] = mono ? g : v[size_t(x)], out[1] = g, out[2] = mono ? g : u[size_t(x)];
            }
        } else {
            for (int x = 0; x < width; ++x, out += 3) {
                const float l = (float(ys[x]) - yOffset) * yScale;
                // A mono picture has zero chroma, so each output channel equals luma.
                const float cb = mono ? 0 : u[size_t(x)], cr = mono ? 0 : v[size_t(x)];
                out[0] = l + crR * cr, out[1] = l - cbG * cb - crG * cr, out[2] = l + cbB * cb;
            }
        }
        const uint16_t* alpha = nullptr;
        if (image->alphaPlane) {
            const auto* a = reinterpret_cast<const Sample*>(image->alphaPlane + size_t(y) * image->alphaRowBytes);
            std::copy(a, a + width, alphaRow.begin());
            alpha = alphaRow.data();
            // Premultiplied colour is divided by alpha and capped at 1. Alpha of 0 or of top
            // leaves the values as they are.
            if (image->alphaPremultiplied)
                for (int x = 0; x < width; ++x)
                    if (alpha[x] > 0 && alpha[x] < top)
                        for (int c = 0; c < 3; ++c) rgb[size_t(3 * x + c)] = std::min(rgb[size_t(3 * x + c)] * top / alpha[x], 1.0f);
        }
        // top is passed as the alpha maximum, so alpha is read at the picture's own depth.
        converter.ConvertSignals(rgb.data(), alpha, int(top), bitmap.ScanLine(y));
    }
}

using Matrix = std::array<double, 9>;

// Adjugate over determinant, used here only on the fixed BT.2100 matrices.
Matrix Inverse(const Matrix& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

// A transfer function's signal of 0..1 to linear light, by a table: cd/m² over SDR white for
// PQ, scene light for HLG, display light of 0..1 for the SDR curves (read as sRGB, as the
// 8-bit CICP conversion reads them).
class ToLinear {
public:
    // 65536 entries, one per 16-bit step of the signal. Transfer 16 goes through PQToNits over
    // SDRWhiteNits, 18 through HLGToScene, and any other value through the sRGB curve.
    explicit ToLinear(int transfer) : table_(65536) {
        for (size_t i = 0; i < table_.size(); ++i) {
            const double s = double(i) / 65535;
            double v;
            if (transfer == 16) v = PQToNits(s) / SDRWhiteNits;
            else if (transfer == 18) v = HLGToScene(s);
            else v = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            table_[i] = float(v);
        }
    }
    float operator()(double signal) const {
        // Clamps to 0..1 and rounds to the nearest entry: 0.5 becomes 32767.5 and then index
        // 32768.
        return table_[size_t(std::lround(std::clamp(signal, 0.0, 1.0) * 65535))];
    }

private:
    std::vector<float> table_;
};

// YUV of the two matrices libavif leaves, to linear BT.2020 light relative to SDR white.
avifResult ConvertOurselves(const avifImage* image, const TSampleColours& colours, bool alpha, TBitmap& bitmap) {
    const int mc = int(image->matrixCoefficients);
    // Only these two matrices are handled, at depths 9 to 16, because the planes are read as
    // uint16_t. Anything else returns the same failure libavif gave.
    if ((mc != AVIF_MATRIX_COEFFICIENTS_BT2020_CL && mc != AVIF_MATRIX_COEFFICIENTS_ICTCP) || image->depth > 16 ||
        image->depth <= 8 || !image->yuvPlanes[AVIF_CHAN_Y] || image->yuvFormat == AVIF_PIXEL_FORMAT_NONE)
        return AVIF_RESULT_REFORMAT_FAILED;
    const int transfer = colours.transfer;
    const bool pq = transfer == 16, hlg = transfer == 18;
    const ToLinear linear(transfer);
    // The light's peak, over SDR white: what the tone mapping compresses from.
    THDRSource source;
    source.transfer = THDRTransfer::Linear;
    source.primaries = ChromaticitiesForCICP(9);
    // PQ takes the container's peak when given, else the default. HLG always uses the default, and
    // SDR curves peak at white, that is 1.0.
    source.peakNits = pq ? (colours.peakNits > 0 ? colours.peakNits : DefaultHDRPeakNits) / SDRWhiteNits
                         : hlg ? DefaultHDRPeakNits / SDRWhiteNits : 1.0;
    const THDRToSDR toSDR(source);

    const double top = double((1 << image->depth) - 1);
    const bool full = image->yuvRange == AVIF_RANGE_FULL;
    const double scale = double(1 << (image->depth - 8));
    // Full range maps 0..top to 0..1 and centres chroma on (top + 1) / 2. Limited range uses the
    // 16/219 and 128/224 steps scaled to the depth.
    auto luma = [&](uint16_t v) { return full ? v / top : (v - 16 * scale) / (219 * scale); };
    auto chroma = [&](uint16_t v) { return full ? (v - (top + 1) / 2) / top : (v - 128 * scale) / (224 * scale); };
    const uint32_t shiftX = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV444 ? 0 : 1;
    const uint32_t shiftY = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV420 ? 1 : 0;
    const bool mono = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 || !image->yuvPlanes[AVIF_CHAN_U] ||
                      !image->yuvPlanes[AVIF_CHAN_V];

    // ICtCp: BT.2100's matrices between L'M'S' and I, Ct, Cp, and between LMS and BT.2020 RGB.
    const Matrix toLMSPrime = Inverse({0.5, 0.5, 0, 6610 / 4096.0, -13613 / 4096.0, 7003 / 4096.0, 17933 / 4096.0,
                                       -17390 / 4096.0, -543 / 4096.0});
    const Matrix toRGB = Inverse({1688 / 4096.0, 2146 / 4096.0, 262 / 4096.0, 683 / 4096.0, 2951 / 4096.0, 462 / 4096.0,
                                  99 / 4096.0, 309 / 4096.0, 3688 / 4096.0});
    const int width = int(image->width), height = int(image->height);
    std::vector<float> row(size_t(width) * 3);
    const int step = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const auto* ys = reinterpret_cast<const uint16_t*>(image->yuvPlanes[AVIF_CHAN_Y] + size_t(y) * image->yuvRowBytes[AVIF_CHAN_Y]);
        const uint16_t* us = nullptr;
        const uint16_t* vs = nullptr;
        if (!mono) {
            // Chroma is taken from the nearest sample (y >> shiftY, x >> shiftX), without the
            // filtering ConvertRows applies.
            us = reinterpret_cast<const uint16_t*>(image->yuvPlanes[AVIF_CHAN_U] + size_t(y >> shiftY) * image->yuvRowBytes[AVIF_CHAN_U]);
            vs = reinterpret_cast<const uint16_t*>(image->yuvPlanes[AVIF_CHAN_V] + size_t(y >> shiftY) * image->yuvRowBytes[AVIF_CHAN_V]);
        }
        const uint16_t* as = image->alphaPlane && alpha
                                 ? reinterpret_cast<const uint16_t*>(image->alphaPlane + size_t(y) * image->alphaRowBytes)
                                 : nullptr;
        for (int x = 0; x < width; ++x) {
            const double i = luma(ys[x]);
            const double u = mono ? 0 : chroma(us[x >> shiftX]), v = mono ? 0 : chroma(vs[x >> shiftX]);
            double r, g, b;
            if (mc == AVIF_MATRIX_COEFFICIENTS_ICTCP) {
                // I, Ct and Cp become L'M'S' through the inverted matrix. Each is then made linear
                // on its own before the LMS to RGB step.
                const double l = linear(toLMSPrime[0] * i + toLMSPrime[1] * u + toLMSPrime[2] * v);
                const double m = linear(toLMSPrime[3] * i + toLMSPrime[4] * u + toLMSPrime[5] * v);
                const double s = linear(toLMSPrime[6] * i + toLMSPrime[7] * u + toLMSPrime[8] * v);
                r = toRGB[0] * l + toRGB[1] * m + toRGB[2] * s;
                g = toRGB[3] * l + toRGB[4] * m + toRGB[5] * s;
                b = toRGB[6] * l + toRGB[7] * m + toRGB[8] * s;
            } else {
                // BT.2020 constant luminance: blue and red from their differences to Y', green from
                // the luminance in linear light.
                const double bp = i + u * (u <= 0 ? 1.9404 : 1.5816), rp = i + v * (v <= 0 ? 1.7184 : 0.9936);
                const double yc = linear(i);
                b = linear(bp), r = linear(rp);
                g = (yc - 0.2627 * r - 0.0593 * b) / 0.6780;
            }
            if (hlg) {
                // BT.2100's OOTF on a display of DefaultHDRPeakNits, gamma 1.2.
                const double ys = std::max(0.2627 * r + 0.6780 * g + 0.0593 * b, 0.0);
                // The gain is Ys to the power 1.2 - 1, scaled by the display peak over SDR white.
                const double gain = DefaultHDRPeakNits / SDRWhiteNits * std::pow(ys, 0.2);
                r *= gain, g *= gain, b *= gain;
            }
            if (as) {
                // Straight light from premultiplied.
                const double a = as[x] / top; // alpha is full range
                if (image->alphaPremultiplied && a > 0 && a < 1) r /= a, g /= a, b /= a;
            }
            row[size_t(3 * x)] = float(r), row[size_t(3 * x + 1)] = float(g), row[size_t(3 * x + 2)] = float(b);
        }
        uint8_t* out = bitmap.ScanLine(y);
        // Writes 3-channel RGB into pixels step bytes apart. With step 4 the fourth byte is left
        // for the alpha loop below.
        toSDR.ConvertRow(row.data(), 3, width, out, step);
        if (as)
            for (int x = 0; x < width; ++x) {
                const double a = as[x] / top;
                // Alpha is written after the tone mapping, as 8 bits rounded from 0..1.
                out[4 * x + 3] = uint8_t(std::lround(std::clamp(a, 0.0, 1.0) * 255));
            }
        else if (alpha)
            for (int x = 0; x < width; ++x) out[4 * x + 3] = 255;
    }
    return AVIF_RESULT_OK;
}

} // namespace

avifResult ConvertDeepAVIF(const avifImage* image, const TSampleColours& colours, TBitmap& bitmap) {
    const bool alpha = bitmap.PixelFormat() == TPixelFormat::pf32bit;
    // Built for the picture's width and for alpha exactly when the bitmap is pf32bit.
    TDeepRGBConverter converter(colours, alpha, false, int(image->width));
    float kr = 0, kb = 0;
    const bool identity = image->matrixCoefficients == AVIF_MATRIX_COEFFICIENTS_IDENTITY;
    if (image->yuvPlanes[AVIF_CHAN_Y] && image->depth >= 8 && image->depth <= 16 &&
        image->yuvFormat != AVIF_PIXEL_FORMAT_NONE && (identity || LumaWeights(int(image->matrixCoefficients), kr, kb))) {
        // Depth 8 reaches here only through an HDR transfer, and its samples are single bytes.
        if (image->depth == 8) ConvertRows<uint8_t>(image, kr, kb, converter, bitmap);
        else ConvertRows<uint16_t>(image, kr, kb, converter, bitmap);
        return AVIF_RESULT_OK;
    }
    const avifResult r = ConvertByLibavif(image, converter, alpha, bitmap);
    // Any result but REFORMAT_FAILED, success included, is final.
    if (r != AVIF_RESULT_REFORMAT_FAILED) return r;
    return ConvertOurselves(image, colours, alpha, bitmap);
}

} // namespace zapic
