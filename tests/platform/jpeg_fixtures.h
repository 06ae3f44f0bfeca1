/*
 * Helpers that turn a bitmap into JPEG bytes through TJPEGImage, with chosen quality, progressive
 * and grayscale settings, and that load such bytes back into a heap-allocated TJPEGImage through a
 * memory stream.
 */
#pragma once
// JPEG bytes made with our own encoder, and read back, for the JPEG tests.
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/stream.h"

namespace zapic::test {

inline std::vector<uint8_t> EncodeJPEG(const TBitmap& picture, int quality, bool progressive = false,
                                       bool grayscale = false) {
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.SetCompressionQuality(quality);
    jpeg.SetProgressiveEncoding(progressive);
    jpeg.SetGrayscale(grayscale);
    // Called after every setting, so that the encoded data is made with all of them.
    jpeg.Compress();
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return out.TakeBytes();
}

inline std::unique_ptr<TJPEGImage> LoadJPEG(std::vector<uint8_t> bytes) {
    auto jpeg = std::make_unique<TJPEGImage>();
    TMemoryStream in(std::move(bytes));
    jpeg->LoadFromStream(in);
    return jpeg;
}

} // namespace zapic::test
