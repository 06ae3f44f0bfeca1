#pragma once
// JPEG pictures over the libjpeg API. The object keeps the compressed bytes and, on demand, a
// decoded 24-bit bitmap; libjpeg's errors become EInvalidGraphic instead of ending the process.
#include <cstdint>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/deferred_decode.h"
#include "platform/graphic.h"

namespace zapic {

class TBitmap;

class TJPEGImage : public TGraphic, public TDeferredDecode {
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
    // Makes sure the decoded bitmap exists (decodes the data when needed). It may run on a
    // worker thread while the owner shows a stand-in: a call from another thread meanwhile
    // waits for that decode instead of starting its own.
    void DIBNeeded() const override;
    // True when the full picture's pixels are there (decoded or assigned).
    bool Decoded() const override;
    // Gives up a full decode running on another thread (it ends at its next band of rows) and
    // returns once it is out; a later DIBNeeded decodes afresh.
    void StopDecode() const override;

    // Quick decodes for a first paint; both are upright and in sRGB, and keep nothing here.
    // The largest of libjpeg's reductions 2, 4, 8 at which the picture still covers
    // width x height (upright); 1 when even half the size would not.
    int ReducedScale(int width, int height) const override;
    // The picture at 1/scale of its size (scale 1, 2, 4 or 8), each side rounded up.
    void DecodeScaledInto(TBitmap& target, int scale) const override;
    // The columns and rows of `part` (upright coordinates, clipped to the picture) alone, with
    // the pixels a full decode has there. Returns the part decoded; an empty rectangle, the
    // target left as it was, when the data cannot be decoded in part (several scans, a picture
    // that must be turned, a part outside the picture, damage before the part).
    TRect DecodePartInto(TBitmap& target, TRect part) const override;
    // Makes sure JPEG data exists (compresses the bitmap when there is none).
    void JPEGNeeded() const;
    // The decoded (or assigned) picture; decodes on first use.
    const TBitmap& Bitmap() const override;

    // The compressed stream as read or last compressed.
    // A copy of the file's bytes.
    std::vector<uint8_t> Data() const { return {data_.begin(), data_.end()}; }
    // Number of colour components of the data (1 grayscale, 3 colour, 4 CMYK/YCCK); 0 without data.
    int DataComponents() const { return components_; }
    // EXIF orientation tag (1..8) of the data, 1 when there is none. Decoding applies it: the
    // size and the pixels are upright.
    int ExifOrientation() const { return orientation_; }
    // Empty unless the last decode met damaged data and kept what came before it: then
    // libjpeg's message. Rows it did not reach are mid grey; for a file of several scans the
    // picture is that of the last scan read whole. Data that yields no row raises instead.
    const std::string& Damage() const override { return damage_; }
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
    void DecodeInto(TBitmap& target, const std::function<void(int rows)>& rowsDone = {}) const override;

    // Takes the rest of the stream as JPEG data; the header is checked now, the pixels are
    // decoded when first needed.
    void LoadFromStream(TStream& stream) override;
    // Keeps the file's bytes as its data, without a copy.
    void LoadFromBlock(TPixelBlock bytes) override;
    const TDeferredDecode* DeferredDecode() const override { return this; }
    // The damage the last decode met.
    TPictureWarnings Warnings() const override;
    // Writes the JPEG data (compressing the bitmap first when there is none).
    void SaveToStream(TStream& stream) const override;

    const char* ClassName() const override { return "TJPEGImage"; }

private:
    void ReadHeader();
    void TakeData(TPixelBlock bytes);
    std::vector<uint8_t> Encode(const TBitmap& source) const;
    void FreeBitmap();

    // Both are caches of each other, filled in on demand by the const accessors.
    mutable TPixelBlock data_;
    mutable std::unique_ptr<TBitmap> bitmap_;
    int width_ = 0;
    int height_ = 0;
    mutable int components_ = 0;
    int orientation_ = 1;
    mutable std::string damage_;
    // Held while the full picture is decoded; set when the picture is given up meanwhile.
    mutable std::mutex decoding_;
    mutable std::atomic<bool> abandoned_{false};
    std::vector<uint8_t> icc_;
    int quality_ = 90;
    bool grayscale_ = false;
    bool progressive_ = false;
};

} // namespace zapic
