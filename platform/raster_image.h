#pragma once
// The common shape of the picture formats that decode whole into a bitmap (PNG, WebP, TIFF,
// JPEG XL, ...): the file's bytes are read, the subclass decodes them into an upright sRGB
// bitmap (pf24bit, or pf32bit with straight alpha), and the object keeps that bitmap. A failed
// load leaves the object as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace zapic {

// A pf24bit copy of `source` with its alpha (when it has any) put over `background`.
TBitmap CompositeOverColor(const TBitmap& source, TColor background);
// The same into `out`, whose memory is reused when it has the size and format already.
void CompositeOverColorInto(const TBitmap& source, TColor background, TBitmap& out);
// Whether a pf32bit bitmap with alpha has any pixel that is not fully opaque.
bool HasTranslucentPixels(const TBitmap& bitmap);

class TRasterImage : public TGraphic {
public:
    TRasterImage();
    ~TRasterImage() override;
    TRasterImage(const TRasterImage&) = delete;
    TRasterImage& operator=(const TRasterImage&) = delete;

    int Width() const override { return bitmap_.Width(); }
    int Height() const override { return bitmap_.Height(); }
    // Whether the picture has alpha: then Bitmap() is pf32bit with AlphaFormat afDefined.
    bool Transparent() const override { return bitmap_.HasAlpha(); }
    // The decoded picture, upright and in sRGB.
    const TBitmap& Bitmap() const { return bitmap_; }
    // Hands the picture over without a copy; the object is empty afterwards.
    TBitmap TakeBitmap();

    // Options of SaveToStream for the formats that write, kept within 1..100.
    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int value);

    // The same class is copied; a TBitmap becomes the picture (its alpha kept).
    void Assign(const TPersistent& source) override;
    // Into a TBitmap: the decoded pixels, alpha kept.
    bool AssignTo(TPersistent& destination) const override;
    // Stretches the picture into rect; a picture with alpha is put over the canvas's brush colour.
    void Draw(TCanvas& canvas, const TRect& rect) const override;

    void LoadFromStream(TStream& stream) override;
    // Decodes straight from the file's bytes.
    void LoadFromBlock(TPixelBlock bytes) override;
    TPictureWarnings Warnings() const override { return warnings_; }
    // Writes the picture in the class's format; raises EInvalidGraphicOperation for formats
    // this program only reads.
    void SaveToStream(TStream& stream) const override;

protected:
    // The name used in messages ("PNG").
    virtual std::string FormatName() const = 0;
    // Decodes a whole file into `out` (fresh, empty); raises EInvalidGraphic (or
    // EOutOfResources for sizes beyond the limits) on failure.
    virtual void Decode(const uint8_t* data, size_t size, TBitmap& out) = 0;
    virtual std::vector<uint8_t> Encode(const TBitmap& picture) const;
    // Called after a successful Decode, before the picture is replaced: subclasses keep what
    // else they learned from the file.
    virtual void Decoded() {}
    // For Decode: something the picture can live with (a part that could not be read, ...).
    void Warn(TWarningKind kind, std::string text) { pendingWarnings_.push_back({kind, std::move(text)}); }

private:
    // Decodes a whole file's bytes; the picture is replaced only when that succeeds.
    void DecodeBytes(const uint8_t* data, size_t size);

    TBitmap bitmap_;
    TPictureWarnings warnings_, pendingWarnings_;
    int quality_ = 90;
};

} // namespace zapic
