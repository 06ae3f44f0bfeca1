/*
 * Decodes an AVIF file held in memory into a TBitmap through libavif, and wraps the result as a
 * graphic that keeps the original bytes. DecodeAVIF sets the decoder's limits, parses, checks the
 * size once from the container and again from the decoded image, then converts the pixels. Deep or
 * HDR pictures go to ConvertDeepAVIF; the rest take libavif's 8-bit BGR or BGRA conversion, after
 * which the rows are turned over. A clean-aperture crop, the EXIF orientation and the colour
 * converter are then applied through FinishDecode. TAVIFImage stores the file, bitmap, ICC profile
 * and bit depth together and saves by writing the stored file back unchanged.
 */
#include "platform/avif_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/avif_deep.h"
#include "platform/avif_library.h"
#include "platform/color_profile.h"
#include "platform/decode_finish.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

namespace {

// Lets a unique_ptr release the decoder through the loaded library's destroy call.
struct DecoderDeleter {
    void operator()(avifDecoder* d) const { AvifLibrary().avifDecoderDestroy(d); }
};

// Turns a libavif failure into the matching exception, naming the step and adding libavif's
// diagnostic text when there is any.
[[noreturn]] void Fail(const char* step, avifResult result, const avifDiagnostics& diag) {
    std::string message = std::string("AVIF picture could not be ") + step + ": " + AvifLibrary().avifResultToString(result);
    if (diag.error[0]) message += std::string(" (") + diag.error + ")";
    if (result == AVIF_RESULT_OUT_OF_MEMORY) throw EOutOfMemory(message);
    // libavif's own size limits (set to the bitmap limits) end the parse with a parse error;
    // its diagnostic is the one way to tell them apart from a damaged file.
    if (std::strstr(diag.error, "too large")) throw EOutOfResources(message);
    throw EInvalidGraphic(message);
}

// The EXIF orientation that a rotation by angle x 90 degrees anticlockwise followed by a
// mirror (-1 none, 0 top and bottom exchanged, 1 left and right) amounts to.
int OrientationOf(int angle, int mirror) {
    // Rows are the angle and columns the mirror (none, top-bottom, left-right). A 90-degree turn
    // with no mirror gives 8, and 180 degrees gives 3.
    static const int table[4][3] = {{1, 4, 2}, {8, 5, 7}, {3, 2, 4}, {6, 7, 5}};
    return table[angle & 3][mirror + 1];
}

// Copies the rectangle row by row into a new bitmap of the same format. The caller has already
// checked that it lies inside the source.
TBitmap Cropped(const TBitmap& source, const avifCropRect& r) {
    const int bpp = source.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
    TBitmap out(int(r.width), int(r.height), source.PixelFormat());
    for (uint32_t y = 0; y < r.height; ++y)
        std::memcpy(out.ScanLine(int(y)), source.ScanLine(int(r.y + y)) + size_t(r.x) * bpp, size_t(r.width) * bpp);
    return out;
}

void CheckSize(int64_t maxPixels, int64_t width, int64_t height, int bits) {
    CheckDecodeSize("AVIF", width, height, bits);
    // With maxPixels at 1,000,000, a 1200 x 900 picture (1,080,000 pixels) is refused.
    if (width * height > maxPixels)
        throw EOutOfResources("AVIF image is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
}

} // namespace

void DecodeAVIF(const uint8_t* data, size_t size, TBitmap& target, int& bitDepth, std::vector<uint8_t>& icc,
                int64_t maxPixels) {
    const TAvifLibrary& avif = AvifLibrary();
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avif.avifDecoderCreate());
    if (!decoder) throw EOutOfMemory("Out of memory");
    avifDecoder* d = decoder.get();
    // hardware_concurrency may report 0, and the clamp turns that into one thread.
    d->maxThreads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    d->imageDimensionLimit = uint32_t(TBitmapLimits::MaxDimension);
    // The pixel limit lies between 1 and the smaller of libavif's default and the number of 4-byte
    // pixels MaxPixelBytes holds.
    d->imageSizeLimit = uint32_t(std::clamp<int64_t>(
        maxPixels, 1, std::min<int64_t>(TBitmapLimits::MaxPixelBytes / 4, AVIF_DEFAULT_IMAGE_SIZE_LIMIT)));
    // Files from cameras and converters often miss boxes the strict checks ask for; their
    // pictures are fine.
    d->strictFlags = AVIF_STRICT_DISABLED;
    // Only the pixels and the ICC profile are used, so XMP and Exif are not read.
    d->ignoreXMP = AVIF_TRUE;
    d->ignoreExif = AVIF_TRUE;

    avifResult r = avif.avifDecoderSetIOMemory(d, data, size);
    if (r != AVIF_RESULT_OK) Fail("read", r, d->diag);
    r = avif.avifDecoderParse(d);
    if (r != AVIF_RESULT_OK) Fail("read", r, d->diag);
    const avifImage* image = d->image;
    // The container states the size before any pixel is decoded.
    CheckSize(maxPixels, image->width, image->height, d->alphaPresent ? 32 : 24);
    // Only the first image is decoded, so an image sequence yields its first frame.
    r = avif.avifDecoderNextImage(d);
    if (r != AVIF_RESULT_OK) Fail("decoded", r, d->diag);
    image = d->image;
    const bool alpha = image->alphaPlane != nullptr;
    // Checked again because the decoded image and its alpha plane decide the final size and
    // format.
    CheckSize(maxPixels, image->width, image->height, alpha ? 32 : 24);

    TBitmap bitmap(int(image->width), int(image->height), alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    // Deeper than 8 bits, or high dynamic range: 16 bits until the display step (avif_deep.h).
    const bool deep = image->depth > 8 || IsHDRTransfer(image->transferCharacteristics);
    if (deep) {
        // The file's peak luminance is read from the container bytes themselves.
        TSampleColours colours{{}, image->colorPrimaries, image->transferCharacteristics, ContainerPeakNits(data, size)};
        if (image->icc.size > 0 && image->icc.size <= MaxMetadataBytes)
            colours.icc.assign(image->icc.data, image->icc.data + image->icc.size);
        r = ConvertDeepAVIF(image, colours, bitmap);
        if (r != AVIF_RESULT_OK) Fail("converted", r, d->diag);
    }
    avifRGBImage rgb;
    avif.avifRGBImageSetDefaults(&rgb, image);
    rgb.depth = 8;
    rgb.format = alpha ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
    rgb.alphaPremultiplied = AVIF_FALSE;
    // libavif writes top-down; the bitmap keeps its bottom row first, so the rows are turned
    // over afterwards in place instead of going through a second buffer.
    rgb.pixels = bitmap.Bits();
    rgb.rowBytes = uint32_t(bitmap.RowBytes());
    // On the deep path r already holds ConvertDeepAVIF's success, and the settings above are not
    // used.
    if (!deep) r = avif.avifImageYUVToRGB(image, &rgb);
    if (r != AVIF_RESULT_OK) Fail("converted", r, d->diag);
    // The deep path writes rows through ScanLine, so only the direct write into Bits() is turned
    // over.
    if (!deep) {
        std::vector<uint8_t> swap(size_t(bitmap.RowBytes()));
        uint8_t* bits = bitmap.Bits();
        const size_t stride = size_t(bitmap.RowBytes());
        for (int top = 0, bottom = bitmap.Height() - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = bits + size_t(top) * stride;
            uint8_t* b = bits + size_t(bottom) * stride;
            std::memcpy(swap.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, swap.data(), stride);
        }
    }

    // The transforms in the order the container applies them: crop, then rotate and mirror
    // (as one EXIF orientation, after the colours).
    if (image->transformFlags & AVIF_TRANSFORM_CLAP) {
        avifCropRect crop;
        avifDiagnostics diag;
        avif.avifDiagnosticsClearError(&diag);
        // The crop is applied only when libavif accepts the box, the rectangle is non-empty and
        // inside the picture, and it differs from the full size.
        if (avif.avifCropRectConvertCleanApertureBox(&crop, &image->clap, image->width, image->height, image->yuvFormat, &diag) &&
            crop.width > 0 && crop.height > 0 && uint64_t(crop.x) + crop.width <= image->width &&
            uint64_t(crop.y) + crop.height <= image->height && (crop.width != image->width || crop.height != image->height))
            bitmap = Cropped(bitmap, crop);
    }
    const int angle = image->transformFlags & AVIF_TRANSFORM_IROT ? image->irot.angle : 0;
    // An absent imir gives -1, the table's no-mirror column.
    const int mirror = image->transformFlags & AVIF_TRANSFORM_IMIR ? (image->imir.mode ? 1 : 0) : -1;
    TDecodeFinish finish;
    finish.orientation = OrientationOf(angle, mirror);
    if (image->icc.size > 0 && image->icc.size <= MaxMetadataBytes)
        icc.assign(image->icc.data, image->icc.data + image->icc.size);
    else
        icc.clear();
    // On the deep path colours are already converted for display, so no converter is attached.
    // Otherwise the ICC profile is preferred over the CICP codes.
    if (!deep)
        finish.colors = !icc.empty() ? TColorConverter::FromICC(icc.data(), icc.size())
                                     : TColorConverter::FromCICP(image->colorPrimaries, image->transferCharacteristics);
    if (alpha) bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
    FinishDecode(bitmap, finish);
    bitDepth = int(image->depth);
    // target is replaced only after every step has succeeded.
    target = std::move(bitmap);
}

TAVIFImage::TAVIFImage() = default;
TAVIFImage::~TAVIFImage() = default;

void TAVIFImage::Assign(const TPersistent& source) {
    if (auto* avif = dynamic_cast<const TAVIFImage*>(&source)) {
        // Self-assignment would otherwise call Changed() for nothing.
        if (avif == this) return;
        file_ = avif->file_;
        image_ = avif->image_;
        icc_ = avif->icc_;
        bitDepth_ = avif->bitDepth_;
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

bool TAVIFImage::AssignTo(TPersistent& destination) const {
    auto* bitmap = dynamic_cast<TBitmap*>(&destination);
    if (!bitmap) return TGraphic::AssignTo(destination);
    *bitmap = image_;
    return true;
}

void TAVIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (Empty()) return;
    image_.Draw(canvas, rect);
}

void TAVIFImage::LoadFromStream(TStream& stream) {
    // Only the bytes from the current position to the end are read.
    int64_t size = stream.Size() - stream.Position();
    if (size <= 0) throw EInvalidGraphic("AVIF picture is empty");
    if (size > TBitmapLimits::MaxPixelBytes) throw EOutOfResources("AVIF file is too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
    TBitmap image;
    int depth = 0;
    std::vector<uint8_t> icc;
    // Decoding into locals means a throwing decode leaves the previous picture untouched.
    DecodeAVIF(bytes.data(), bytes.size(), image, depth, icc);
    file_ = std::move(bytes);
    image_ = std::move(image);
    icc_ = std::move(icc);
    bitDepth_ = depth;
    Changed();
}

void TAVIFImage::SaveToStream(TStream& stream) const {
    if (file_.empty()) throw EInvalidGraphic("AVIF picture is empty");
    // Writes the original file bytes, not a new encoding of the bitmap.
    stream.WriteBuffer(file_.data(), int64_t(file_.size()));
}

} // namespace zapic
