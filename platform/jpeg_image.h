#pragma once
// JPEG pictures over the libjpeg API. The object keeps the compressed bytes and, on demand, a
// decoded 24-bit bitmap; libjpeg's errors become EInvalidGraphic instead of ending the process.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphic.h"

namespace zapic {

class TBitmap;

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }

    // Options of the next Compress. Quality is kept within 1..100.
    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int value);
    bool Grayscale() const { return grayscale_; }
    void SetGrayscale(bool value) { grayscale_ = value; }
    bool ProgressiveEncoding() const { return progressive_; }
    void SetProgressiveEncoding(bool value) { progressive_ = value; }

    // Encodes the bitmap (given by Assign, or decoded) into new JPEG data with the options
    // above. Changing an option does not recompress by itself.
    void Compress();
    // Makes sure the decoded bitmap exists (decodes the data when needed).
    void DIBNeeded() const;
    // Makes sure JPEG data exists (compresses the bitmap when there is none).
    void JPEGNeeded() const;
    // The decoded (or assigned) picture; decodes on first use.
    const TBitmap& Bitmap() const;

    // The compressed stream as read or last compressed.
    const std::vector<uint8_t>& Data() const { return data_; }
    // Number of colour components of the data (1 grayscale, 3 colour, 4 CMYK/YCCK); 0 without data.
    int DataComponents() const { return components_; }
    // EXIF orientation tag (1..8) of the data, 1 when there is none. Decoding applies it: the
    // size and the pixels are upright.
    int ExifOrientation() const { return orientation_; }
    // The embedded ICC profile (APP2), empty when there is none. Decoding converts to sRGB.
    const std::vector<uint8_t>& ICCProfile() const { return icc_; }

    // Accepts another TJPEGImage (copied) or a bitmap (the picture to compress).
    void Assign(const TPersistent& source) override;
    // Into a TBitmap: the decoded pixels at pf24bit. A target that already has the size and
    // format is decoded into in place, without a new allocation.
    bool AssignTo(TPersistent& destination) const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;

    // Decodes the data into `target` as AssignTo does, without keeping a copy here. After each
    // band of rows, `rowsDone` is told how many rows from the top are final, so a reader can
    // follow the decode; the target has its final size and format from the first call on.
    void DecodeInto(TBitmap& target, const std::function<void(int rows)>& rowsDone = {}) const;

    // Takes the rest of the stream as JPEG data; the header is checked now, the pixels are
    // decoded when first needed.
    void LoadFromStream(TStream& stream) override;
    // Writes the JPEG data (compressing the bitmap first when there is none).
    void SaveToStream(TStream& stream) const override;

    const char* ClassName() const override { return "TJPEGImage"; }

private:
    void ReadHeader();
    std::vector<uint8_t> Encode(const TBitmap& source) const;
    void FreeBitmap();

    // Both are caches of each other, filled in on demand by the const accessors.
    mutable std::vector<uint8_t> data_;
    mutable std::unique_ptr<TBitmap> bitmap_;
    int width_ = 0;
    int height_ = 0;
    mutable int components_ = 0;
    int orientation_ = 1;
    std::vector<uint8_t> icc_;
    int quality_ = 90;
    bool grayscale_ = false;
    bool progressive_ = false;
};

} // namespace zapic
