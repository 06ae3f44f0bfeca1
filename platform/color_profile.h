#pragma once
// Colour management: decoded pixels in the colours of an embedded ICC profile, or of CICP
// colour information, are converted to sRGB (what the windows show) with LittleCMS. Building a
// transform costs far more than running it, so converters are cached per profile; a picture
// without a profile, or with one that describes sRGB, is left untouched at no cost.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zapic {

class TBitmap;

class TColorConverter {
public:
    // The converter for an ICC profile; none for an sRGB profile, an unreadable one, or one that
    // is neither RGB nor grey (a CMYK profile does not describe the RGB rows we hold).
    static std::shared_ptr<const TColorConverter> FromICC(const uint8_t* icc, size_t size);
    // The converter for CICP colour primaries and transfer characteristics (ITU-T H.273 code
    // points); none where nothing needs doing or the pair is not one of CICPConvertible.
    static std::shared_ptr<const TColorConverter> FromCICP(int primaries, int transfer);

    // Converts the rows [first, first + count) of a pf24bit or pf32bit bitmap in place; the
    // fourth byte of pf32bit pixels is kept. Other pixel formats are left alone.
    void ConvertRows(TBitmap& bitmap, int first, int count) const;
    void Convert(TBitmap& bitmap) const;

    struct Impl;
    explicit TColorConverter(std::unique_ptr<Impl> impl);
    ~TColorConverter();

private:
    std::unique_ptr<Impl> impl_;
};

// Whether FromCICP handles the pair (an sRGB-equivalent pair needs no converter but counts).
// Primaries: 1 BT.709/sRGB, 2 unspecified (read as sRGB), 5 BT.470 B/G, 6 and 7 SMPTE 170M/240M,
// 9 BT.2020, 11 DCI-P3, 12 Display P3. Transfer: 1, 6, 14, 15 (BT.709 family, shown as sRGB as
// displays do), 2 unspecified, 13 sRGB, 4 gamma 2.2, 5 gamma 2.8, 8 linear. Not handled: the
// high-dynamic-range transfers (16 PQ, 18 HLG), which need tone mapping.
bool CICPConvertible(int primaries, int transfer);
// An ICC profile with the same colours as a convertible CICP pair; empty otherwise.
std::vector<uint8_t> ICCProfileForCICP(int primaries, int transfer);

// Converts the bitmap when the profile asks for it; returns whether pixels changed.
bool ConvertICCToSRGB(TBitmap& bitmap, const uint8_t* icc, size_t size);
bool ConvertCICPToSRGB(TBitmap& bitmap, int primaries, int transfer);

} // namespace zapic
