/*
 * Tests conversion of bitmaps into sRGB from an embedded ICC profile or from CICP codes. A Display
 * P3 red must become its sRGB value with alpha untouched. sRGB, missing, damaged and non-RGB
 * profiles must report false and leave the pixels alone, while a grey profile must map grey
 * levels. Converters must be shared per profile and give the same rows whether a bitmap is
 * converted whole or in bands.
 */
#include <gtest/gtest.h>

#include <lcms2.h>

#include "picture_test_util.h"
#include "platform/bitmap.h"
#include "platform/color_profile.h"

using namespace zapic;
using namespace zapic::testing_util;

TEST(ColorProfile, ADisplayP3ColourBecomesItsSRGBValueWithAlphaKept) {
    const std::vector<uint8_t> p3 = DisplayP3Profile();
    const RGB8 expected = P3ToSRGB(P3Red);
    // Guards the test itself: were the sRGB value within tolerance of the original, a conversion
    // that did nothing would still pass.
    ASSERT_GT(expected.r - P3Red.r, 8) << "the case must tell converted from unconverted";
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        TBitmap b = Solid(5, 3, P3Red, format);
        // Gives the first pixel of row 1 a distinct alpha, so any conversion that wrote the fourth
        // byte would show.
        if (format == TPixelFormat::pf32bit) b.ScanLine(1)[3] = 77;
        ASSERT_TRUE(ConvertICCToSRGB(b, p3.data(), p3.size()));
        // Opposite corners of the 5 x 3 bitmap show that the whole area was converted, not just
        // the first row.
        ExpectNear(PixelAt(b, 0, 0), expected, 2);
        ExpectNear(PixelAt(b, 4, 2), expected, 2);
        if (format == TPixelFormat::pf32bit) {
            EXPECT_EQ(b.ScanLine(1)[3], 77);
        }
    }
    // The same colours described by CICP: P3 primaries with the sRGB transfer.
    TBitmap b = Solid(2, 2, P3Red);
    ASSERT_TRUE(ConvertCICPToSRGB(b, 12, 13));
    ExpectNear(PixelAt(b, 1, 1), expected, 2);
}

TEST(ColorProfile, SRGBAndNoProfileLeaveThePixelsAndUnusableProfilesAreIgnored) {
    const std::vector<uint8_t> srgb = SRGBProfile();
    TBitmap b = Solid(3, 3, P3Red);
    // A false return means nothing was converted; the final check with tolerance 0 confirms that
    // no call here touched the pixels.
    EXPECT_FALSE(ConvertICCToSRGB(b, srgb.data(), srgb.size()));
    EXPECT_FALSE(ConvertICCToSRGB(b, nullptr, 0));
    EXPECT_FALSE(ConvertCICPToSRGB(b, 1, 13));
    EXPECT_FALSE(ConvertCICPToSRGB(b, 2, 2));
    EXPECT_FALSE(ConvertCICPToSRGB(b, 9, 16)) << "PQ is not handled";
    std::vector<uint8_t> junk(600, 0x41);
    EXPECT_FALSE(ConvertICCToSRGB(b, junk.data(), junk.size()));
    std::vector<uint8_t> cut = DisplayP3Profile();
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(ConvertICCToSRGB(b, cut.data(), cut.size()));
    // A profile neither RGB nor grey (here Lab) does not describe the rows held.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    std::vector<uint8_t> labBytes = SaveProfile(lab);
    EXPECT_FALSE(ConvertICCToSRGB(b, labBytes.data(), labBytes.size()));
    ExpectNear(PixelAt(b, 1, 1), P3Red, 0);

    EXPECT_TRUE(CICPConvertible(9, 1));
    EXPECT_TRUE(CICPConvertible(12, 13));
    EXPECT_FALSE(CICPConvertible(22, 13));
    EXPECT_FALSE(CICPConvertible(1, 18));
    EXPECT_TRUE(ICCProfileForCICP(1, 16).empty());
    EXPECT_FALSE(ICCProfileForCICP(9, 1).empty());
}

TEST(ColorProfile, AGreyProfileMapsGreyLevelsAndTransformsAreCachedPerProfile) {
    // A linear grey profile: level 128 is half the light, 188 in sRGB.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    std::vector<uint8_t> grey = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    TBitmap b = Solid(2, 2, {128, 128, 128});
    ASSERT_TRUE(ConvertICCToSRGB(b, grey.data(), grey.size()));
    ExpectNear(PixelAt(b, 0, 1), {188, 188, 188}, 2);

    const std::vector<uint8_t> p3 = DisplayP3Profile();
    auto first = TColorConverter::FromICC(p3.data(), p3.size());
    auto again = TColorConverter::FromICC(p3.data(), p3.size());
    ASSERT_NE(first, nullptr);
    // Loading the same profile bytes twice returns the same converter object, so a transform is
    // built once and shared.
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(TColorConverter::FromCICP(12, 13).get(), TColorConverter::FromCICP(12, 13).get());

    // Rows converted in bands (as a decoder reports them) give what a whole conversion gives.
    TBitmap whole = Solid(4, 7, P3Red), bands = Solid(4, 7, P3Red);
    first->Convert(whole);
    first->ConvertRows(bands, 0, 3);
    // The second band asks for rows 3 to 10 of a 7-row bitmap, so it must stop at the last row.
    // Matching the whole conversion with tolerance 0 shows that every row was converted exactly
    // once, since a skipped or repeated row would differ.
    first->ConvertRows(bands, 3, 10);
    for (int y = 0; y < 7; ++y) ExpectNear(PixelAt(bands, 2, y), PixelAt(whole, 2, y), 0);
}
