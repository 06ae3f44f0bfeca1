/*
 * These tests check TSVGImage: its own size taken from the document, renderings of the whole
 * picture or any part at any size, drawing onto canvases of several pixel formats, and copying.
 * The helpers load text from memory, wrap a body in an svg root, render a part into a buffer and
 * read one pixel back. Further tests show that nothing outside the document is fetched, that a
 * failed load keeps the previous picture, and that TPicture opens SVG files by extension or by
 * content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/picture.h"
#include "platform/register_formats.h"
#include "platform/stream.h"
#include "platform/svg_image.h"
#include "tests/platform/quadrant_fixture.h"

using namespace zapic;
using namespace zapic::test;

namespace {

void Load(TSVGImage& svg, const std::string& text) {
    // Loads the text from an in-memory copy of its bytes.
    TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
    svg.LoadFromStream(stream);
}

std::string Svg(const std::string& attributes, const std::string& body) {
    // The root carries the SVG namespace and the xlink prefix, which the xlink:href case needs,
    // followed by the given attributes.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + attributes + ">" +
           body + "</svg>";
}

// Premultiplied B, G, R, A of `part` of the picture drawn at width x height.
std::vector<uint8_t> Render(const TSVGImage& svg, int width, int height, const TRect& part) {
    // The buffer is filled with 0xEE so that any byte RenderPart does not write stands out. The
    // row stride is the part's width times four.
    std::vector<uint8_t> pixels(size_t(part.Width()) * size_t(part.Height()) * 4, 0xEE);
    svg.RenderPart(width, height, part, pixels.data(), part.Width() * 4);
    return pixels;
}

Rgba At(const std::vector<uint8_t>& pixels, int width, int x, int y) {
    // Reorders one BGRA pixel into Rgba; width is the buffer's row length in pixels.
    const uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {p[2], p[1], p[0], p[3]};
}

std::string TempDir() {
    auto dir = std::filesystem::path(testing::TempDir()) / "zapic_svg_test";
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace

// Own sizes are whole pixels. Fractions round up (40.2 to 41, 29.5 to 30), and inches count 96
// pixels each. With only a viewBox, the longer side becomes DefaultSide and the other keeps the
// ratio, so 100 by 50 gives DefaultSide by DefaultSide / 2. Percentages, zero and missing sizes
// fall back the same way. Sizes beyond MaxSide are cut down with the ratio kept: 100000 by 25000
// gives MaxSide by MaxSide / 4.
TEST(Svg, OwnSizeFromTheDocument) {
    struct Case {
        const char* name;
        std::string attributes;
        int width, height;
    } cases[] = {
        {"pixels", "width=\"40\" height=\"30\"", 40, 30},
        {"fractions round up", "width=\"40.2\" height=\"29.5\"", 41, 30},
        {"inches at 96 per inch", "width=\"2in\" height=\"1in\"", 192, 96},
        {"viewBox only, wide", "viewBox=\"0 0 100 50\"", TSVGImage::DefaultSide, TSVGImage::DefaultSide / 2},
        {"viewBox only, tall", "viewBox=\"0 0 30 120\"", TSVGImage::DefaultSide / 4, TSVGImage::DefaultSide},
        {"percentages and viewBox", "width=\"100%\" height=\"100%\" viewBox=\"0 0 200 100\"", TSVGImage::DefaultSide,
         TSVGImage::DefaultSide / 2},
        {"nothing", "", TSVGImage::DefaultSide, TSVGImage::DefaultSide},
        {"zero size", "width=\"0\" height=\"0\"", TSVGImage::DefaultSide, TSVGImage::DefaultSide},
        {"beyond the cap", "width=\"100000\" height=\"25000\"", TSVGImage::MaxSide, TSVGImage::MaxSide / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSVGImage svg;
        Load(svg, Svg(c.attributes, ""));
        EXPECT_EQ(svg.Width(), c.width);
        EXPECT_EQ(svg.Height(), c.height);
    }
}

TEST(Svg, OwnSizeBitmapKeepsAlpha) {
    TSVGImage svg;
    Load(svg, Svg("width=\"20\" height=\"10\"",
                  "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
                  "<rect x=\"10\" width=\"5\" height=\"10\" fill=\"#0000ff\" fill-opacity=\"0.5\"/>"));
    TBitmap bitmap;
    // Assigning to a bitmap gives a 32-bit bitmap at the own size, so the transparency survives.
    bitmap.Assign(svg);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    ASSERT_EQ(bitmap.Width(), 20);
    ASSERT_EQ(bitmap.Height(), 10);
    // Opaque red must match exactly, the half-opaque blue must have alpha 128 within one step, and
    // the uncovered right part must stay clear.
    EXPECT_TRUE(Near(PixelOf(bitmap, 2, 1), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelOf(bitmap, 12, 8), {0, 0, 255, 128}, 1));
    EXPECT_EQ(PixelOf(bitmap, 17, 5).a, 0);
}

// A one-unit stripe stays one zoomed unit wide with hard edges: drawn from the description,
// not enlarged from the own-size pixels.
TEST(Svg, ZoomedRenderingIsDrawnAtTheZoomedSize) {
    TSVGImage svg;
    Load(svg, Svg("width=\"20\" height=\"10\"", "<rect x=\"10\" width=\"1\" height=\"10\" fill=\"black\"/>"));
    // At zoom 8, the stripe at x = 10 covers pixels 80 to 87 on the 80-row rendering. Its first,
    // middle and last pixels must be opaque, and pixels 79 and 88 must be fully clear.
    const int zoom = 8;
    std::vector<uint8_t> whole = Render(svg, 20 * zoom, 10 * zoom, Rect(0, 0, 20 * zoom, 10 * zoom));
    for (int x : {10 * zoom, 10 * zoom + zoom / 2, 11 * zoom - 1}) EXPECT_EQ(At(whole, 20 * zoom, x, 40).a, 255) << x;
    for (int x : {10 * zoom - 1, 11 * zoom}) EXPECT_EQ(At(whole, 20 * zoom, x, 40).a, 0) << x;
    // A part of the zoomed picture is the same part of the whole one.
    const TRect part = Rect(70, 13, 101, 37);
    std::vector<uint8_t> piece = Render(svg, 20 * zoom, 10 * zoom, part);
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x) {
            Rgba a = At(piece, part.Width(), x, y), b = At(whole, 20 * zoom, part.Left + x, part.Top + y);
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << x << "," << y;
        }
    // Refused before a pixel is touched, so a one-pixel buffer is enough here.
    uint8_t pixel[4];
    // A 100000 by 100000 picture must be refused even though only a 400-row part is asked for.
    EXPECT_THROW(svg.RenderPart(100000, 100000, Rect(0, 0, 100000, 400), pixel, 100000 * 4), EOutOfResources);
}

TEST(Svg, DrawLaysTheRenderingOverTheCanvasAtTheRectanglesSize) {
    TSVGImage svg;
    Load(svg, Svg("width=\"4\" height=\"2\"",
                  "<rect width=\"2\" height=\"2\" fill=\"#ff0000\"/>"
                  "<rect x=\"2\" width=\"2\" height=\"2\" fill=\"#0000ff\" fill-opacity=\"0.5\"/>"));
    // The 4 by 2 picture is drawn into an 80 by 40 rectangle at (10, 10), at 20 pixels per unit.
    // Red covers x 10 to 49, and the half-opaque blue covers x 50 to 89, so (70, 30) shows blue
    // over white at about 127, 127, 255. Both (5, 5) and (95, 30) lie outside the rectangle and
    // stay white.
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(BitsPerPixel(format));
        TBitmap target(100, 60, format);
        // Twice, so the second draw comes from the kept rendering.
        for (int i = 0; i < 2; ++i) {
            target.Canvas().BrushColor = clWhite;
            target.Canvas().FillRect(Rect(0, 0, 100, 60));
            svg.Draw(target.Canvas(), Rect(10, 10, 90, 50));
        }
        EXPECT_EQ(target.PixelColor(5, 5), clWhite);
        EXPECT_EQ(target.PixelColor(20, 30), RGB(255, 0, 0));
        EXPECT_EQ(target.PixelColor(49, 30), RGB(255, 0, 0));
        // The blended colour is only checked at 24 and 32 bits per pixel.
        if (format != TPixelFormat::pf8bit) {
            TColor half = target.PixelColor(70, 30);
            EXPECT_NEAR(GetRValue(half), 127, 2);
            EXPECT_NEAR(GetGValue(half), 127, 2);
            EXPECT_EQ(GetBValue(half), 255);
        }
        EXPECT_EQ(target.PixelColor(95, 30), clWhite);
    }
    // A clip keeps the rest of the canvas.
    TBitmap target(40, 20, TPixelFormat::pf24bit);
    target.Canvas().BrushColor = clWhite;
    target.Canvas().FillRect(Rect(0, 0, 40, 20));
    // At 10 pixels per unit, red would reach x 19, but the clip lets only x below 10 change, so x
    // 15 must keep its white.
    target.Canvas().SetClipRect(Rect(0, 0, 10, 20));
    svg.Draw(target.Canvas(), Rect(0, 0, 40, 20));
    EXPECT_EQ(target.PixelColor(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(target.PixelColor(15, 5), clWhite);
}

// Nothing outside the document is read: not a file by address, not one through an external
// entity. The same content inside the document (a data: address, an internal entity) shows,
// so the checks can tell.
TEST(Svg, LoadsNothingFromOutsideTheDocument) {
    // The red picture is written to one file and a body fragment to another, and the picture is
    // also base64-encoded into a data address. Each case refers to one of these.
    const std::string dir = TempDir();
    const std::string red = Svg("width=\"10\" height=\"10\"", "<rect width=\"10\" height=\"10\" fill=\"red\"/>");
    const std::string redFile = dir + "/red.svg";
    WriteWholeFile(redFile, red.data(), red.size());
    const std::string fragment = "<rect width=\"10\" height=\"10\" fill=\"red\"/>";
    const std::string fragmentFile = dir + "/fragment.xml";
    WriteWholeFile(fragmentFile, fragment.data(), fragment.size());
    std::string base64;
    {
        // Every three bytes form 24 bits, read as four 6-bit indices into the table. A tail of one
        // or two bytes is padded with zero bits and closed with '='.
        static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        size_t i = 0;
        for (; i + 2 < red.size(); i += 3) {
            uint32_t v = uint32_t(uint8_t(red[i])) << 16 | uint32_t(uint8_t(red[i + 1])) << 8 | uint8_t(red[i + 2]);
            for (int k = 18; k >= 0; k -= 6) base64 += table[(v >> k) & 63];
        }
        if (i < red.size()) {
            uint32_t v = uint32_t(uint8_t(red[i])) << 16 | (i + 1 < red.size() ? uint32_t(uint8_t(red[i + 1])) << 8 : 0);
            base64 += table[(v >> 18) & 63];
            base64 += table[(v >> 12) & 63];
            base64 += i + 1 < red.size() ? table[(v >> 6) & 63] : '=';
            base64 += '=';
        }
    }
    struct Case {
        const char* name;
        std::string text;
        bool shows;
    } cases[] = {
        {"image by file address",
         Svg("width=\"10\" height=\"10\"", "<image width=\"10\" height=\"10\" xlink:href=\"file://" + redFile + "\"/>"),
         false},
        {"image by path", Svg("width=\"10\" height=\"10\"", "<image width=\"10\" height=\"10\" href=\"" + redFile + "\"/>"),
         false},
        {"image over the network",
         Svg("width=\"10\" height=\"10\"", "<image width=\"10\" height=\"10\" href=\"http://127.0.0.1:9/red.svg\"/>"), false},
        {"use of another file", Svg("width=\"10\" height=\"10\"", "<use href=\"file://" + redFile + "#x\"/>"), false},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY ext SYSTEM \"file://" + fragmentFile + "\">]>" +
             Svg("width=\"10\" height=\"10\"", "&ext;"),
         false},
        {"image as data", Svg("width=\"10\" height=\"10\"",
                              "<image width=\"10\" height=\"10\" href=\"data:image/svg+xml;base64," + base64 + "\"/>"),
         true},
        {"internal entity",
         "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY in '" + fragment + "'>]>" + Svg("width=\"10\" height=\"10\"", "&in;"),
         true},
    };
    // A case that must not show passes if its load is refused or the centre stays clear. A case
    // that must show has to load and render opaque at the centre.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSVGImage svg;
        try {
            Load(svg, c.text);
        } catch (const EInvalidGraphic&) {
            EXPECT_FALSE(c.shows) << "refused";
            continue;
        }
        std::vector<uint8_t> pixels = Render(svg, 10, 10, Rect(0, 0, 10, 10));
        EXPECT_EQ(At(pixels, 10, 5, 5).a, c.shows ? 255 : 0);
    }
    std::filesystem::remove_all(dir);
}

// After each damaged load, the good picture's width and a red pixel must remain; an empty stream
// must fail as well.
TEST(Svg, DamagedDocumentsFailCleanlyAndKeepThePicture) {
    TSVGImage svg;
    const std::string good = Svg("width=\"20\" height=\"10\"", "<rect width=\"20\" height=\"10\" fill=\"red\"/>");
    Load(svg, good);
    const char* bad[] = {
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\"",
        "this is no picture",
        "<html><body/></html>",
        "\x89PNG\r\n\x1a\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Load(svg, text), EInvalidGraphic);
        EXPECT_EQ(svg.Width(), 20);
        EXPECT_EQ(PixelOf(svg.Bitmap(), 3, 3).r, 255);
    }
    TMemoryStream empty;
    EXPECT_THROW(svg.LoadFromStream(empty), EInvalidGraphic);
    TMemoryStream saved;
    // Saving must write back exactly the good document's length, which the damaged texts would not
    // match.
    svg.SaveToStream(saved);
    EXPECT_EQ(saved.Size(), int64_t(good.size()));
}

TEST(Svg, CopiesAndOpensThroughThePictureRegistry) {
    RegisterPlatformFormats();
    // The upper-case .SVG extension still picks TSVGImage, and viewBox 10 by 20 gives an own size
    // of DefaultSide / 2 by DefaultSide.
    const std::string path = TempDir() + "/drawing.SVG";
    const std::string text = Svg("viewBox=\"0 0 10 20\"", "<rect width=\"10\" height=\"20\" fill=\"lime\"/>");
    WriteWholeFile(path, text.data(), text.size());
    TPicture picture;
    picture.LoadFromFile(path);
    ASSERT_STREQ(picture.Graphic()->ClassName(), "TSVGImage");
    EXPECT_EQ(picture.Width(), TSVGImage::DefaultSide / 2);
    EXPECT_EQ(picture.Height(), TSVGImage::DefaultSide);
    TSVGImage copy;
    // Assign from the generic graphic must carry the drawing over, so the copy's bitmap shows lime
    // at (100, 400).
    copy.Assign(*picture.Graphic());
    EXPECT_EQ(copy.Width(), TSVGImage::DefaultSide / 2);
    EXPECT_TRUE(Near(PixelOf(copy.Bitmap(), 100, 400), {0, 255, 0, 255}, 0));
    std::filesystem::remove(path);
    // Known by its content under a wrong name too.
    const std::string renamed = TempDir() + "/drawing.png";
    WriteWholeFile(renamed, text.data(), text.size());
    EXPECT_STREQ(TPicture::CreateGraphicForFile(renamed)->ClassName(), "TSVGImage");
    std::filesystem::remove(renamed);
}
