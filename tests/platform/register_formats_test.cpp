#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/icon.h"
#include "platform/jpeg_image.h"
#include "platform/metafile.h"
#include "platform/picture.h"
#include "platform/register_formats.h"
#include "platform/stream.h"

using namespace zapic;

namespace {
std::string TempPath(const std::string& name) {
    auto dir = std::filesystem::path(testing::TempDir()) / "zapic_register_formats";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}
} // namespace

TEST(RegisterFormats, ExtensionsChooseTheirClassWithoutRegardToCase) {
    RegisterPlatformFormats();
    struct Case {
        const char* file;
        const char* className;
    } cases[] = {
        {"photo.JPG", "TJPEGImage"}, {"photo.jpeg", "TJPEGImage"}, {"app.Ico", "TIcon"},
        {"drawing.wmf", "TMetafile"}, {"drawing.EMF", "TMetafile"}, {"old.bmp", "TBitmap"},
        {"photo.avif", "TAVIFImage"}, {"photo.HEIC", "THEIFImage"}, {"photo.heif", "THEIFImage"},
        {"photo.hif", "THEIFImage"}, {"logo.svg", "TSVGImage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_STREQ(TPicture::CreateGraphicForFile(c.file)->ClassName(), c.className);
    }
    ASSERT_NE(TPicture::FindFileFormat("jpg"), nullptr);
    EXPECT_EQ(TPicture::FindFileFormat("jpg")->description, "JPEG Image File");
    EXPECT_EQ(TPicture::FindFileFormat("jpeg")->description, "JPEG Image File");
    for (const char* refused : {"photo.jpe", "notes.txt", "noextension"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(TPicture::CreateGraphicForFile(refused), EInvalidGraphic);
    }
    try {
        TPicture::CreateGraphicForFile("photo.jpe");
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Unknown picture file extension (.jpe)");
    }
}

TEST(RegisterFormats, PictureLoadsAJPEGFileByNameAndKeepsItsPictureOnFailure) {
    RegisterPlatformFormats();
    TBitmap source(30, 20, TPixelFormat::pf24bit);
    TJPEGImage jpeg;
    jpeg.Assign(source);
    jpeg.Compress();
    std::string good = TempPath("good.JPG");
    jpeg.SaveToFile(good);

    TPicture picture;
    picture.LoadFromFile(good);
    ASSERT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 30);
    EXPECT_EQ(picture.Height(), 20);

    std::string bad = TempPath("bad.jpg");
    const char junk[] = "not a picture";
    WriteWholeFile(bad, junk, sizeof junk);
    EXPECT_THROW(picture.LoadFromFile(bad), EInvalidGraphic);
    EXPECT_THROW(picture.LoadFromFile(TempPath("drawing.wmf")), EStreamError); // missing file
    EXPECT_EQ(picture.Width(), 30);
}
