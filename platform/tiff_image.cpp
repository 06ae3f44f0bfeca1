#include "platform/tiff_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/color_profile.h"
#include "platform/decode_finish.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/tiff_library.h"
#include "platform/tiff_samples.h"

namespace zapic {

namespace {

// The file in memory, as libtiff's client procedures see it, and the first error it reported.
struct Source {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t at = 0;
    std::string error;
};

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t count) {
    auto* s = static_cast<Source*>(h);
    if (count < 0) return 0;
    uint64_t n = std::min<uint64_t>(uint64_t(count), s->size - std::min(s->at, s->size));
    if (n) std::memcpy(buffer, s->data + s->at, size_t(n));
    s->at += n;
    return tmsize_t(n);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<Source*>(h);
    uint64_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->size : 0;
    // Offsets are unsigned: a "negative" one wraps, which the sum catches as too far.
    uint64_t target = base + offset;
    if (whence != SEEK_SET && target < base && int64_t(offset) >= 0) return toff_t(-1);
    s->at = target;
    return target;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<Source*>(h)->size; }
// The file is in memory already: libtiff reads it in place, as it would a mapped file (only
// ever reading, as it maps files read-only).
int MapProc(thandle_t h, void** base, toff_t* size) {
    auto* s = static_cast<Source*>(h);
    *base = const_cast<uint8_t*>(s->data);
    *size = s->size;
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* s = static_cast<Source*>(user);
    if (s->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        s->error = text;
    }
    return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TiffLibrary().TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TiffLibrary().TIFFOpenOptionsFree(o); }
};

[[noreturn]] void Fail(const Source& s, const char* fallback) {
    throw EInvalidGraphic("TIFF image is not valid: " + (s.error.empty() ? std::string(fallback) : s.error));
}

// libtiff hands back premultiplied RGBA words (red in the lowest byte); the bitmap wants
// straight BGRA.
void ToStraightBGRA(TBitmap& b, bool alpha) {
    const size_t count = size_t(b.Width()) * size_t(b.Height());
    uint8_t* p = b.Bits();
    for (size_t i = 0; i < count; ++i, p += 4) {
        std::swap(p[0], p[2]);
        if (!alpha) continue;
        const unsigned a = p[3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a));
    }
}

// What the own sample reader leaves (YCbCr, CIE L*a*b*, LogLuv, ...) as libtiff's RGBA interface
// makes it: 8 bits per channel.
void DecodeRGBA(TIFF* tif, Source& source, uint32_t width, uint32_t height, TBitmap& out) {
    const TTiffLibrary& tiff = TiffLibrary();
    char message[1024] = "";
    TIFFRGBAImage image;
    if (!tiff.TIFFRGBAImageOK(tif, message) || !tiff.TIFFRGBAImageBegin(&image, tif, 1, message)) {
        if (source.error.empty()) source.error = message;
        Fail(source, "the picture's layout is not supported");
    }
    // Rows as stored, bottom row first, which is the bitmap's own layout; the Orientation tag is
    // applied afterwards, all eight values alike.
    image.req_orientation = ORIENTATION_BOTLEFT;
    image.orientation = ORIENTATION_TOPLEFT;
    const bool alpha = image.alpha != 0;
    out = TBitmap(int(width), int(height), TPixelFormat::pf32bit);
    static_assert(sizeof(uint32_t) == 4);
    const int ok = tiff.TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(out.Bits()), width, height);
    tiff.TIFFRGBAImageEnd(&image);
    if (!ok) Fail(source, "the pixels are damaged");
    ToStraightBGRA(out, alpha);
    if (alpha) out.SetAlphaFormat(TAlphaFormat::afDefined);
    else out.SetPixelFormat(TPixelFormat::pf24bit);
}

} // namespace

void TTIFFImage::Decode(const uint8_t* data, size_t size, TBitmap& out) {
    const TTiffLibrary& tiff = TiffLibrary();
    auto source = std::make_unique<Source>();
    source->data = data;
    source->size = size;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(tiff.TIFFOpenOptionsAlloc());
    if (!options) throw EOutOfMemory("Out of memory");
    tiff.TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(DecoderMemoryCap()));
    tiff.TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, source.get());
    tiff.TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, source.get());
    std::unique_ptr<TIFF, TiffCloser> tif(tiff.TIFFClientOpenExt("picture", "r", source.get(), ReadProc,
                                                                 WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                                                 UnmapProc, options.get()));
    if (!tif) Fail(*source, "the file could not be read");

    uint32_t width = 0, height = 0;
    if (!tiff.TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !tiff.TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        Fail(*source, "the size is missing");
    CheckDecodeSize("TIFF", width, height, 32);

    uint16_t orientation = ORIENTATION_TOPLEFT;
    tiff.TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    uint32_t iccSize = 0;
    void* iccData = nullptr;
    std::vector<uint8_t> icc;
    if (tiff.TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &iccData) && iccData &&
        iccSize <= MaxMetadataBytes)
        icc.assign(static_cast<uint8_t*>(iccData), static_cast<uint8_t*>(iccData) + iccSize);
    uint16_t photometric = 0;
    tiff.TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TDecodeFinish finish;

    if (ReadsTIFFSamples(tif.get())) {
        ReadTIFFSamples(tif.get(), icc, source->error, out);
    } else {
        DecodeRGBA(tif.get(), *source, width, height, out);
        // The RGBA interface's pixels are 8-bit RGB already; an RGB profile still applies.
        if (photometric != PHOTOMETRIC_SEPARATED) finish.colors = TColorConverter::FromICC(icc.data(), icc.size());
    }

    pendingPages_ = int(std::min<tdir_t>(tiff.TIFFNumberOfDirectories(tif.get()), 65535));
    finish.orientation = orientation;
    FinishDecode(out, finish);
}

} // namespace zapic
