/*
 * These tests check how TPicture picks a graphic class for a file after RegisterPlatformFormats
 * has filled its table of formats. When a name does not exist on disk, only its extension decides,
 * compared without regard to case. When the file exists, its first bytes decide, and
 * DetectPictureFormat is also checked on its own against a table of signatures. The tests also fix
 * which failure each case raises: EInvalidGraphic for an unknown extension or damaged data,
 * EUnsupportedGraphicFormat for a recognised format that has no decoder, and EUnknownGraphicFormat
 * for content that matches nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/format_signatures.h"
#include "platform/icon.h"
#include "platform/jpeg_image.h"
#include "platform/metafile.h"
#include "platform/picture.h"
#include "platform/register_formats.h"
#include "platform/stream.h"

using namespace zapic;
using namespace std::string_literals;

namespace {
// Returns a path inside a test subfolder, creating the folder first so that WriteWholeFile and
// SaveToFile can create the file directly.
std::string TempPath(const std::string& name) {
    auto dir = std::filesystem::path(testing::TempDir()) / "zapic_register_formats";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}
} // namespace

TEST(RegisterFormats, ExtensionsChooseTheirClassWithoutRegardToCase) {
    // Each test registers the formats itself, so none depends on another having run first.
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
    // None of these names exist on disk, so only the extension can choose the class, whatever its
    // letter case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_STREQ(TPicture::CreateGraphicForFile(c.file)->ClassName(), c.className);
    }
    // FindFileFormat takes the extension without its dot, and both spellings lead to the same
    // description.
    ASSERT_NE(TPicture::FindFileFormat("jpg"), nullptr);
    EXPECT_EQ(TPicture::FindFileFormat("jpg")->description, "JPEG Image File");
    EXPECT_EQ(TPicture::FindFileFormat("jpeg")->description, "JPEG Image File");
    // ".jpe" is refused just like ".txt", because only the listed spellings are registered; a name
    // with no dot has nothing to look up.
    for (const char* refused : {"photo.jpe", "notes.txt", "noextension"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(TPicture::CreateGraphicForFile(refused), EInvalidGraphic);
    }
    // The message names the refused extension with its dot. If nothing is thrown, the EXPECT_THROW
    // above has already failed.
    try {
        TPicture::CreateGraphicForFile("photo.jpe");
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Unknown picture file extension (.jpe)");
    }
}

TEST(RegisterFormats, PictureLoadsAJPEGFileByNameAndKeepsItsPictureOnFailure) {
    RegisterPlatformFormats();
    // A 30x20 bitmap compressed to JPEG gives a real file, and the upper-case ".JPG" name checks
    // the extension match on the loading path too.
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

    // Junk bytes under .jpg must be rejected as invalid, and a missing file must fail with the
    // stream's error. After both failures, the width check shows the JPEG from the first load is
    // still in place.
    std::string bad = TempPath("bad.jpg");
    const char junk[] = "not a picture";
    WriteWholeFile(bad, junk, sizeof junk);
    EXPECT_THROW(picture.LoadFromFile(bad), EInvalidGraphic);
    EXPECT_THROW(picture.LoadFromFile(TempPath("drawing.wmf")), EStreamError); // missing file
    EXPECT_EQ(picture.Width(), 30);
}

TEST(RegisterFormats, ContentDecidesWhenTheExtensionIsWrongOrMissing) {
    RegisterPlatformFormats();
    // One 6x4 picture is saved as JPEG bytes and as BMP bytes. Each is then written under names
    // whose extension is wrong, missing or right, and the class must follow the bytes every time.
    TBitmap picture(6, 4, TPixelFormat::pf24bit);
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.Compress();
    TMemoryStream jpegBytes, bmpBytes;
    jpeg.SaveToStream(jpegBytes);
    picture.SaveToStream(bmpBytes);

    const struct {
        const char* name;
        const std::vector<uint8_t>* bytes;
        const char* className;
    } cases[] = {
        {"photo.bmp", &jpegBytes.Bytes(), "TJPEGImage"},
        {"photo", &jpegBytes.Bytes(), "TJPEGImage"},
        {"photo.JPEG", &jpegBytes.Bytes(), "TJPEGImage"},
        {"drawing.jpg", &bmpBytes.Bytes(), "TBitmap"},
        {"drawing.dib", &bmpBytes.Bytes(), "TBitmap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = TempPath(c.name);
        WriteWholeFile(path, c.bytes->data(), c.bytes->size());
        EXPECT_STREQ(TPicture::CreateGraphicForFile(path)->ClassName(), c.className);
        TPicture loaded;
        loaded.LoadFromFile(path);
        EXPECT_EQ(loaded.Width(), 6);
    }
}

TEST(RegisterFormats, UnsupportedAndUnknownContentEachHaveTheirOwnFailure) {
    RegisterPlatformFormats();
    // Writes bytes under name in the temp folder and returns the path. Taking a std::string keeps
    // any embedded zero bytes.
    auto make = [](const std::string& name, std::string bytes) {
        std::string path = TempPath(name);
        WriteWholeFile(path, bytes.data(), bytes.size());
        return path;
    };
    // The length argument keeps the zero bytes that a plain literal would cut off. These bytes,
    // which the detector knows as PSD, sit under a .jpg name, so a known format without a decoder
    // must report itself rather than fall back to the extension's decoder.
    std::string psd = make("layers.jpg", std::string("8BPS\0\1\0\0\0\0\0\0", 12) + std::string(40, '\0'));
    try {
        TPicture::CreateGraphicForFile(psd);
        ADD_FAILURE() << "a PSD file has no decoder";
    } catch (const EUnsupportedGraphicFormat& e) {
        EXPECT_EQ(e.FormatName(), "PSD");
    }
    // Non-empty text that matches no signature is unknown, whether the name claims .jpg or has no
    // extension at all.
    std::string text = make("notes.jpg", "These are notes, not a picture.\n");
    EXPECT_THROW(TPicture::CreateGraphicForFile(text), EUnknownGraphicFormat);
    std::string noName = make("notes", "These are notes, not a picture.\n");
    EXPECT_THROW(TPicture::CreateGraphicForFile(noName), EUnknownGraphicFormat);
    // A real metafile is recognised, and named, though it cannot be drawn.
    std::string emf(44, '\0');
    // A 44-byte buffer with just enough set for detection to report EMF. The .bin name gives no
    // hint, so only the content can name it.
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    TPicture picture;
    try {
        picture.LoadFromFile(make("drawing.bin", emf));
        ADD_FAILURE() << "a metafile cannot be shown";
    } catch (const EUnsupportedGraphicFormat& e) {
        EXPECT_EQ(e.FormatName(), "EMF");
    }
    // An empty file is left to the decoder of its extension, which finds it damaged.
    std::string empty = make("empty.jpg", "");
    EXPECT_STREQ(TPicture::CreateGraphicForFile(empty)->ClassName(), "TJPEGImage");
    // Only EInvalidGraphic lets this pass. An EUnknownGraphicFormat, or no exception at all,
    // records a failure.
    try {
        picture.LoadFromFile(empty);
        ADD_FAILURE();
    } catch (const EUnknownGraphicFormat&) {
        ADD_FAILURE() << "empty is damaged, not unknown";
    } catch (const EInvalidGraphic&) {
    }
}

TEST(RegisterFormats, AFormatMayBringItsOwnSignature) {
    // The check is given only what the file holds, which may be shorter than four bytes, so it
    // tests the length first.
    auto check = [](const uint8_t* d, size_t n) { return n >= 4 && std::equal(d, d + 4, "ZZZZ"); };
    // The factory returns a TIcon, so the class name proves the custom signature matched.
    // "mine.dat" has no registered extension, so only the check can pick it.
    TPicture::RegisterFileFormat("zzz", "Test pictures", [] { return std::make_unique<TIcon>(); }, check);
    std::string path = TempPath("mine.dat");
    WriteWholeFile(path, "ZZZZ and more", 13);
    EXPECT_STREQ(TPicture::CreateGraphicForFile(path)->ClassName(), "TIcon");
    // Unregistering removes the signature as well, so the same file becomes unknown and the entry
    // is not left behind for other tests.
    TPicture::UnregisterFileFormat("zzz");
    EXPECT_THROW(TPicture::CreateGraphicForFile(path), EUnknownGraphicFormat);
}

TEST(FormatSignatures, EachKnownFormatIsToldByItsFirstBytes) {
    const struct {
        std::string bytes;
        const char* format; // nullptr: none
    } cases[] = {
        {"\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, "PNG"},
        {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "JPEG"},
        {"GIF89a\1\0\1\0"s, "GIF"},
        {"RIFF\0\0\0\0WEBPVP8 "s, "WebP"},
        {"RIFF\0\0\0\0WAVEfmt "s, nullptr},
        {"II*\0\x08\0\0\0"s, "TIFF"},
        {"MM\0*\0\0\0\x08"s, "TIFF"},
        {"\xFF\x0A\xFA\x7F"s, "JPEG XL"},
        {"\0\0\0\x0CJXL \r\n\x87\n"s, "JPEG XL"},
        {"\0\0\0\x1C" "ftypavif\0\0\0\0mif1miafavif"s, "AVIF"},
        {"\0\0\0\x18" "ftypheic\0\0\0\0mif1heic"s, "HEIF"},
        {"\0\0\0\x18" "ftypmif1\0\0\0\0mif1avif"s, "AVIF"},
        {"\0\0\0\x18" "ftypisom\0\0\0\0isomiso2"s, nullptr},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"s, "SVG"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg [ <!ENTITY a \"b\"> ]>\n<svg>"s, "SVG"},
        {"<?xml version=\"1.0\"?><html>"s, nullptr},
        {"<svgx>"s, nullptr},
        {"8BPS\0\1"s, "PSD"},
        {"%PDF-1.7"s, "PDF"},
        {"P6\n3 2\n255\n"s, "Netpbm"},
        {"BM\x3A\0\0\0\0\0\0\0\x36\0\0\0"s, "BMP"},
        {"\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\0\0\0\0\x16\0\0\0"s, "ICO"},
        {"Just some text"s, nullptr},
        {""s, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const TKnownFormat* found =
            DetectPictureFormat(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        // Cases with a null format expect no match at all, such as a RIFF or ftyp container
        // holding something else, or XML that is not SVG.
        if (c.format) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->name, c.format);
        } else {
            // The streamed message dereferences found, but it is only built when the expectation
            // fails, that is, when found is not null.
            EXPECT_EQ(found, nullptr) << found->name;
        }
        // Every prefix is safe to look at.
        for (size_t n = 0; n < c.bytes.size(); ++n)
            DetectPictureFormat(reinterpret_cast<const uint8_t*>(c.bytes.data()), n);
    }
}
