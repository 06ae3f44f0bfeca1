/*
 * Converts grey, RGB, palette and CMYK TIFF pages from their stored samples into an 8-bit bitmap.
 * ReadsTIFFSamples decides which pages take this route. ReadTIFFSamples builds a Layout from the
 * tags, then a SegmentReader that decodes strips, rows or tiles into per-plane buffers and hands
 * each row segment to a callback. The callback either maps bytes through DirectRows' tables or
 * unpacks samples as floats for a TDeepRowWriter. Floating point pages may first take a whole
 * extra decoding pass, in FloatRange, to find their value range. The reader keeps references to
 * the Layout and to libraryError, so both must outlive it.
 */
#include "platform/tiff_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/bitmap.h"
#include "platform/decode_limits.h"
#include "platform/deep_rows.h"
#include "platform/exceptions.h"
#include "platform/sample_unpack.h"
#include "platform/tiff_library.h"

namespace zapic {

namespace {

// The page as this reader sees it.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t samplesPerPixel = 1, photometric = 0;
    // Bits and number format shared by every sample of the page.
    TSampleKind kind;
    bool separatePlanes = false;
    bool tiled = false;
    uint32_t tileWidth = 0, tileHeight = 0;
    // What the row writer is told: colour model, palette, alpha and premultiplication, colour
    // converter.
    TDeepPixelFormat pixels;
    int colourSamples = 1; // samples before the extra ones
    int channels = 1;      // samples read: the colour ones and alpha
};

// An empty libraryError means libtiff reported nothing, so the fallback text explains the failure
// instead.
[[noreturn]] void Fail(const std::string& libraryError, const std::string& fallback) {
    throw EInvalidGraphic("TIFF image is not valid: " + (libraryError.empty() ? fallback : libraryError));
}

bool IsCMYK(TIFF* tif) {
    uint16_t inkSet = INKSET_CMYK;
    // A missing InkSet tag counts as CMYK, so only a page that names another ink set is refused.
    TiffLibrary().TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
    return inkSet == INKSET_CMYK;
}

// Which extra sample is alpha, as libtiff's RGBA interface decides it: the first extra sample
// when it says so; an unspecified one, or a fourth sample of RGB without any ExtraSamples tag,
// is taken for premultiplied alpha, as many writers meant it.
void FindAlpha(TIFF* tif, Layout& l) {
    // Worked cases: RGB with four samples and ExtraSamples of unassociated alpha gets straight
    // alpha. RGB with four samples and no tag gets premultiplied alpha. Grey with two samples
    // whose extra is unspecified gets none, because the unspecified case needs more than three
    // samples.
    const TTiffLibrary& tiff = TiffLibrary();
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    tiff.TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    // The samples-per-pixel test makes sure an extra sample really follows the colour ones before
    // the tag is believed.
    if (extraCount >= 1 && extraKinds && l.samplesPerPixel > l.colourSamples) {
        if (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA || extraKinds[0] == EXTRASAMPLE_UNASSALPHA) {
            l.pixels.alpha = true;
            l.pixels.premultiplied = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
        } else if (l.samplesPerPixel > 3) {
            l.pixels.alpha = l.pixels.premultiplied = true;
        }
    } else if (extraCount == 0 && l.samplesPerPixel == 4 && l.photometric == PHOTOMETRIC_RGB) {
        l.pixels.alpha = l.pixels.premultiplied = true;
    }
}

std::vector<float> ReadPalette(TIFF* tif, const Layout& l, const std::string& libraryError) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TiffLibrary().TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        Fail(libraryError, "the palette is missing");
    // One table entry per index value. ReadLayout has already limited palette indices to 16 bits,
    // so this is at most 65536 entries.
    const size_t entries = size_t(1) << l.kind.bits;
    // Some writers store 8-bit colours in the 16-bit table.
    bool eightBit = true;
    // Only when every entry is below 256 is the table read as 8-bit. Entry 200 then becomes
    // 200/255 (about 0.78) rather than 200/65535.
    for (size_t i = 0; i < entries && eightBit; ++i) eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
    const float scale = eightBit ? 1.0f / 255 : 1.0f / 65535;
    // Interleaved red, green and blue, each in 0..1.
    std::vector<float> palette(3 * entries);
    for (size_t i = 0; i < entries; ++i) {
        palette[3 * i] = red[i] * scale;
        palette[3 * i + 1] = green[i] * scale;
        palette[3 * i + 2] = blue[i] * scale;
    }
    return palette;
}

Layout ReadLayout(TIFF* tif, const std::vector<uint8_t>& icc, const std::string& libraryError) {
    const TTiffLibrary& tiff = TiffLibrary();
    Layout l;
    // These defaults apply when a tag is absent: one bit, unsigned, one plane.
    uint16_t bits = 1, sampleFormat = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    tiff.TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    tiff.TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    // ReadsTIFFSamples only lets pages with a Photometric tag through, so this read always finds
    // one.
    tiff.TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
    tiff.TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samplesPerPixel);
    tiff.TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    tiff.TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    tiff.TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    l.separatePlanes = planar == PLANARCONFIG_SEPARATE;
    l.kind.bits = bits;
    switch (sampleFormat) {
    case SAMPLEFORMAT_UINT:
    // Untyped samples are read as unsigned.
    case SAMPLEFORMAT_VOID: l.kind.format = TSampleFormat::Unsigned; break;
    case SAMPLEFORMAT_INT: l.kind.format = TSampleFormat::Signed; break;
    case SAMPLEFORMAT_IEEEFP: l.kind.format = TSampleFormat::Float; break;
    // Fail is passed an empty libraryError so that this fixed message is always the one reported;
    // complex integer and float formats end here.
    default: Fail("", "complex samples are not supported");
    }
    if (!SampleKindSupported(l.kind))
        Fail("", std::to_string(bits) + "-bit " + (l.kind.format == TSampleFormat::Float ? "floating point " : "") +
                     "samples are not supported");

    // RGB stays the model for palette pages, where each pixel's single sample is an index.
    TColorModel model = TColorModel::RGB;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: model = TColorModel::Grey; break;
    case PHOTOMETRIC_SEPARATED: model = TColorModel::CMYK; break;
    default: break;
    }
    // For example, RGB with four samples has three colour samples and one extra; a palette page
    // has just the index.
    l.colourSamples = l.photometric == PHOTOMETRIC_PALETTE ? 1 : ChannelCount(model);
    // Without this check, reading the colour samples would run past each pixel's stored samples.
    if (l.samplesPerPixel < l.colourSamples)
        Fail("", std::to_string(l.samplesPerPixel) + " samples per pixel are too few for the picture's colours");
    l.pixels.model = model;
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        // Indices must be unsigned and at most 16 bits, which also bounds the palette table.
        if (l.kind.format != TSampleFormat::Unsigned || l.kind.bits > 16)
            Fail("", "palette indices of " + std::to_string(bits) + " bits are not supported");
        l.pixels.palette = ReadPalette(tif, l, libraryError);
    }
    FindAlpha(tif, l);
    // Only the alpha extra sample is read; any further extra samples are skipped.
    l.channels = l.colourSamples + (l.pixels.alpha ? 1 : 0);
    // DirectRows applies only when no converter comes back from this.
    l.pixels.colors = TDeepColorConverter::FromICC(icc.data(), icc.size(), model);

    l.tiled = tiff.TIFFIsTiled(tif);
    if (l.tiled) {
        tiff.TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth);
        tiff.TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tileHeight);
        // A zero tile size would stop the tile loops from ever advancing.
        if (l.tileWidth == 0 || l.tileHeight == 0) Fail(libraryError, "the tile size is missing");
    }
    return l;
}

// Stored rows, a segment at a time: `planes` holds the first pixel of the segment, in the one
// plane or in each plane read; a segment starts on a byte.
using TSegmentFn = std::function<void(const uint8_t* const* planes, uint32_t x, uint32_t y, uint32_t count)>;

class SegmentReader {
public:
    SegmentReader(TIFF* tif, const Layout& l, const std::string& libraryError)
        : tif_(tif), l_(l), error_(libraryError), planes_(l.separatePlanes ? l.channels : 1) {
        const TTiffLibrary& tiff = TiffLibrary();
        // No strip or tile may need more memory than the whole page's samples (or a little).
        const uint64_t rowBytes = tiff.TIFFScanlineSize64(tif);
        if (rowBytes == 0) Fail(error_, "the rows have no size");
        const uint64_t pageBytes = rowBytes * l.height * uint64_t(planes_);
        // For example, a 3000-byte row over 1000 rows in one plane is 3 MB, so the limit is 16
        // MiB. Any limit is capped by the decoder's memory cap.
        limit_ = uint64_t(std::min<int64_t>(DecoderMemoryCap(), std::max<int64_t>(int64_t(16) << 20, int64_t(pageBytes))));
        if (l.tiled) {
            tileBytes_ = tiff.TIFFTileSize64(tif);
            tileRowBytes_ = tiff.TIFFTileRowSize64(tif);
            Allocate(tileBytes_);
            return;
        }
        tiff.TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip_);
        // A value above the height, such as the whole-page default, becomes the height, and zero
        // becomes 1, so the strip loop always advances.
        rowsPerStrip_ = std::clamp<uint32_t>(rowsPerStrip_, 1, l.height);
        stripRowBytes_ = rowBytes;
        // Whole strips when they are small (libtiff then inflates a strip in one call, with
        // libdeflate); a picture in a few large strips of one plane goes a row at a time.
        const uint64_t stripBytes = tiff.TIFFVStripSize64(tif, rowsPerStrip_);
        // For example, a 10000 x 10000 RGB 8-bit page in one strip is 300 MB. That page is read
        // row by row into a 30000-byte buffer instead.
        scanlines_ = !l.separatePlanes && stripBytes > (uint64_t(16) << 20);
        Allocate(scanlines_ ? rowBytes : stripBytes);
    }

    // Each call decodes the whole page again, so FloatRange's pass costs a full second decode.
    void ForEach(const TSegmentFn& fn) {
        if (l_.tiled) Tiles(fn);
        else if (scanlines_) Scanlines(fn);
        else Strips(fn);
    }

private:
    void Allocate(uint64_t bytes) {
        if (bytes == 0) Fail(error_, "the strips or tiles have no size");
        if (bytes > limit_) {
            // A segment beyond the memory cap is a resource failure; one merely larger than the
            // page allows is treated as a damaged file.
            if (int64_t(bytes) > DecoderMemoryCap()) throw EOutOfResources("TIFF image is too large");
            Fail("", "a strip or tile is larger than the picture");
        }
        buffers_.resize(size_t(planes_));
        for (auto& b : buffers_) b.resize(size_t(bytes));
    }

    void Scanlines(const TSegmentFn& fn) {
        const TTiffLibrary& tiff = TiffLibrary();
        const uint8_t* planes[1] = {buffers_[0].data()};
        for (uint32_t y = 0; y < l_.height; ++y) {
            // Only sample plane 0 is read, which is why this mode is used only for contiguous
            // pages.
            if (tiff.TIFFReadScanline(tif_, buffers_[0].data(), y, 0) < 0) Fail(error_, "the pixels are damaged");
            fn(planes, 0, y, l_.width);
        }
    }

    void Strips(const TSegmentFn& fn) {
        const TTiffLibrary& tiff = TiffLibrary();
        std::vector<const uint8_t*> planes(static_cast<size_t>(planes_));
        for (uint64_t top = 0; top < l_.height; top += rowsPerStrip_) {
            const uint32_t rows = uint32_t(std::min<uint64_t>(rowsPerStrip_, l_.height - top));
            for (int p = 0; p < planes_; ++p) {
                // Finds, for each plane, the strip that holds the rows starting at top.
                const uint32_t strip = tiff.TIFFComputeStrip(tif_, uint32_t(top), uint16_t(p));
                const tmsize_t got = tiff.TIFFReadEncodedStrip(tif_, strip,
                                                               buffers_[size_t(p)].data(), tmsize_t(buffers_[size_t(p)].size()));
                // A short final strip is accepted: with 100 rows and 16 rows per strip, the last
                // strip needs only 4 full rows.
                if (got < 0 || uint64_t(got) < rows * stripRowBytes_) Fail(error_, "the pixels are damaged");
            }
            for (uint32_t r = 0; r < rows; ++r) {
                // Row r of the strip starts r row lengths into each plane's buffer.
                for (int p = 0; p < planes_; ++p) planes[size_t(p)] = buffers_[size_t(p)].data() + r * stripRowBytes_;
                fn(planes.data(), 0, uint32_t(top + r), l_.width);
            }
        }
    }

    void Tiles(const TSegmentFn& fn) {
        const TTiffLibrary& tiff = TiffLibrary();
        std::vector<const uint8_t*> planes(static_cast<size_t>(planes_));
        for (uint64_t top = 0; top < l_.height; top += l_.tileHeight) {
            const uint32_t rows = uint32_t(std::min<uint64_t>(l_.tileHeight, l_.height - top));
            for (uint64_t left = 0; left < l_.width; left += l_.tileWidth) {
                // Edge tiles are clipped: at width 1000 with 256-wide tiles, the last column
                // passes 232 pixels starting at x 768.
                const uint32_t count = uint32_t(std::min<uint64_t>(l_.tileWidth, l_.width - left));
                for (int p = 0; p < planes_; ++p) {
                    const uint32_t tile = tiff.TIFFComputeTile(tif_, uint32_t(left), uint32_t(top), 0, uint16_t(p));
                    const tmsize_t got = tiff.TIFFReadEncodedTile(tif_, tile, buffers_[size_t(p)].data(), tmsize_t(tileBytes_));
                    // Only the rows inside the page must have decoded; the bottom tiles may hold
                    // fewer.
                    if (got < 0 || uint64_t(got) < rows * tileRowBytes_) Fail(error_, "the pixels are damaged");
                }
                for (uint32_t r = 0; r < rows; ++r) {
                    // Tile rows keep their full stored width even in a clipped tile, so rows step
                    // by tileRowBytes.
                    for (int p = 0; p < planes_; ++p) planes[size_t(p)] = buffers_[size_t(p)].data() + r * tileRowBytes_;
                    fn(planes.data(), uint32_t(left), uint32_t(top + r), count);
                }
            }
        }
    }

    TIFF* tif_;
    // l_ and error_ are references, so errors libtiff records during reads reach Fail through
    // error_.
    const Layout& l_;
    const std::string& error_;
    const int planes_;
    uint64_t limit_ = 0;
    uint64_t tileBytes_ = 0, tileRowBytes_ = 0, stripRowBytes_ = 0;
    uint32_t rowsPerStrip_ = 0;
    bool scanlines_ = false;
    std::vector<std::vector<uint8_t>> buffers_;
};

// The colour samples' range for floating point: the page's SMinSampleValue and SMaxSampleValue,
// else 0..1 widened to every finite value the picture holds (one pass over the samples more).
void FloatRange(TIFF* tif, const Layout& l, SegmentReader& reader, TDeepRowWriter& writer, double& lowest,
                double& highest) {
    const TTiffLibrary& tiff = TiffLibrary();
    double smin = 0, smax = 0;
    // Both tags must be present and finite, with max above min, or the page's own values decide
    // the range.
    if (tiff.TIFFGetField(tif, TIFFTAG_SMINSAMPLEVALUE, &smin) && tiff.TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &smax) &&
        std::isfinite(smin) && std::isfinite(smax) && smax > smin) {
        lowest = smin, highest = smax;
        return;
    }
    // Starting at 0..1 keeps the range at least that wide. Values from -0.5 to 2 widen it to
    // -0.5..2; NaN and infinities are ignored.
    float lo = 0, hi = 1;
    float* values = writer.Input();
    reader.ForEach([&](const uint8_t* const* planes, uint32_t, uint32_t, uint32_t count) {
        for (int c = 0; c < l.colourSamples; ++c) {
            const uint8_t* plane = planes[l.separatePlanes ? c : 0];
            // The writer's input buffer serves as scratch, one colour channel at a time with
            // stride 1, so it needs only count floats. Alpha is not scanned.
            UnpackSamples(plane, l.separatePlanes ? 0 : size_t(c), l.separatePlanes ? 1 : l.samplesPerPixel, count, l.kind,
                          TSampleScale{}, values, 1);
            for (uint32_t i = 0; i < count; ++i)
                if (std::isfinite(values[i])) lo = std::min(lo, values[i]), hi = std::max(hi, values[i]);
        }
    });
    lowest = lo, highest = hi;
}

// 8- and 16-bit unsigned grey and RGB with nothing to do but the depth (no profile, no
// premultiplied alpha): each sample goes to its byte through a table made by the same rounding
// as the float road, a sample at a time.
class DirectRows {
public:
    static bool Applies(const Layout& l) {
        // Every case ruled out here needs the float path: palettes, profiles, CMYK, premultiplied
        // alpha and other depths.
        return l.kind.format == TSampleFormat::Unsigned && (l.kind.bits == 8 || l.kind.bits == 16) &&
               l.pixels.palette.empty() && !l.pixels.colors && !(l.pixels.alpha && l.pixels.premultiplied) &&
               l.pixels.model != TColorModel::CMYK;
    }

    DirectRows(const Layout& l, const TSampleScale& colour, const TSampleScale& alpha) : l_(l) {
        // There are 256 or 65536 entries per table, one for each possible sample value, built once
        // per page.
        const size_t levels = size_t(1) << l.kind.bits;
        colour_.resize(levels);
        alpha_.resize(levels);
        for (size_t v = 0; v < levels; ++v) {
            colour_[v] = UnitToByte(float(v) * float(colour.scale) + float(colour.offset));
            alpha_[v] = UnitToByte(float(v) * float(alpha.scale) + float(alpha.offset));
        }
    }

    void Write(const uint8_t* const* planes, uint32_t count, uint8_t* out) const {
        if (l_.kind.bits == 8) Write<uint8_t>(planes, count, out);
        else Write<uint16_t>(planes, count, out);
    }

private:
    template <typename T>
    void Write(const uint8_t* const* planes, uint32_t count, uint8_t* out) const {
        const bool grey = l_.pixels.model == TColorModel::Grey, alpha = l_.pixels.alpha;
        const int outStep = alpha ? 4 : 3;
        const uint8_t* colour = colour_.data();
        auto sample = [&](uint32_t i, int c) {
            T v;
            // memcpy avoids unaligned reads of 16-bit samples; values are taken in the host's byte
            // order, as libtiff leaves decoded data.
            if (l_.separatePlanes) std::memcpy(&v, planes[c] + size_t(i) * sizeof(T), sizeof(T));
            else std::memcpy(&v, planes[0] + (size_t(i) * l_.samplesPerPixel + size_t(c)) * sizeof(T), sizeof(T));
            return v;
        };
        for (uint32_t i = 0; i < count; ++i, out += outStep) {
            if (grey) {
                out[0] = out[1] = out[2] = colour[sample(i, 0)];
            } else {
                // Red, green and blue samples go out reversed, since the bitmap stores blue first.
                out[0] = colour[sample(i, 2)], out[1] = colour[sample(i, 1)], out[2] = colour[sample(i, 0)];
            }
            // colourSamples indexes alpha both within an interleaved pixel and as the plane after
            // the colour planes.
            if (alpha) out[3] = alpha_[sample(i, l_.colourSamples)];
        }
    }

    const Layout& l_;
    std::vector<uint8_t> colour_, alpha_;
};

} // namespace

bool ReadsTIFFSamples(TIFF* tif) {
    uint16_t photometric = 0;
    // A page without a Photometric tag is left to the RGBA interface.
    if (!TiffLibrary().TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE: return true;
    case PHOTOMETRIC_SEPARATED: return IsCMYK(tif);
    default: return false;
    }
}

void ReadTIFFSamples(TIFF* tif, const std::vector<uint8_t>& icc, const std::string& libraryError, TBitmap& out) {
    const Layout l = ReadLayout(tif, icc, libraryError);
    SegmentReader reader(tif, l, libraryError);
    // Tiled pages pass at most one tile's width at a time, so the writer needs only that many
    // pixels, for example 256 for 256-wide tiles on a 1000-wide page.
    const uint32_t widest = l.tiled ? std::min(l.tileWidth, l.width) : l.width;
    TDeepRowWriter writer(l.pixels, int(widest));

    // Every sample as value * scale + offset in 0..1 (palette indices as they are).
    TSampleScale colour, alpha;
    double lowest = 0, highest = 1;
    if (l.kind.format == TSampleFormat::Float) {
        // Float alpha is always read as 0..1, whatever range the colour samples have.
        FloatRange(tif, l, reader, writer, lowest, highest);
        alpha = TSampleScale::Between(0, 1);
    } else {
        // Integer pages take their range from the sample kind alone.
        IntegerRange(l.kind, lowest, highest);
        alpha = TSampleScale::Between(lowest, highest);
    }
    // Palette indices keep their integer values so the writer can look them up in the palette.
    if (!l.pixels.palette.empty()) colour = TSampleScale{};
    else if (l.photometric == PHOTOMETRIC_MINISWHITE) colour = TSampleScale::Inverted(lowest, highest);
    else colour = TSampleScale::Between(lowest, highest);

    out = TBitmap(int(l.width), int(l.height), l.pixels.alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    if (l.pixels.alpha) out.SetAlphaFormat(TAlphaFormat::afDefined);
    const int pixelBytes = l.pixels.alpha ? 4 : 3;
    if (DirectRows::Applies(l)) {
        const DirectRows direct(l, colour, alpha);
        reader.ForEach([&](const uint8_t* const* planes, uint32_t x, uint32_t y, uint32_t count) {
            // x counts pixels, so the segment's place in the row is x times the pixel size.
            direct.Write(planes, count, out.ScanLine(int(y)) + size_t(x) * size_t(pixelBytes));
        });
        return;
    }
    float* values = writer.Input();
    const size_t channels = size_t(writer.Channels());
    reader.ForEach([&](const uint8_t* const* planes, uint32_t x, uint32_t y, uint32_t count) {
        for (int c = 0; c < l.channels; ++c) {
            const uint8_t* plane = planes[l.separatePlanes ? c : 0];
            // Each channel is unpacked into its slot of an interleaved float row with stride
            // channels. Colour samples use the colour scale; alpha uses its own.
            UnpackSamples(plane, l.separatePlanes ? 0 : size_t(c), l.separatePlanes ? 1 : l.samplesPerPixel, count, l.kind,
                          c < l.colourSamples ? colour : alpha, values + c, channels);
        }
        writer.Write(int(count), out.ScanLine(int(y)) + size_t(x) * size_t(pixelBytes));
    });
}

} // namespace zapic
