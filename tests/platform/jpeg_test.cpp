/*
 * Exercises TJPEGImage end to end: pictures are encoded with the fixture encoder, loaded back and
 * checked for size, 24-bit BGR output, the markers written for each option, quality limits and
 * errors. The helpers build a smooth gradient, measure the mean byte difference between two
 * bitmaps and find markers in the raw bytes. With those offsets the damage tests can cut or
 * corrupt a file at a chosen structural point. Those tests then check whether the file fails with
 * libjpeg's message or yields a picture whose Damage() text tells it apart from a sound decode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/jpeg_image.h"
#include "platform/stream.h"
#include "tests/platform/jpeg_fixtures.h"

using namespace zapic;

namespace {

// A smooth colour picture (JPEG's favourite), so decoded pixels stay close to the source.
TBitmap Gradient(int width, int height) {
    // Bytes in each pixel are taken as blue, green, red. For example, with width 64 the pixel at x
    // = 32 gets blue 32 * 255 / 63 = 129 (integer division), and the last column gets exactly 255.
    TBitmap b(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(x * 255 / (width - 1));      // blue grows to the right
            row[3 * x + 1] = uint8_t(y * 255 / (height - 1)); // green grows downwards
            row[3 * x + 2] = 200;                             // red constant
        }
    }
    return b;
}

std::vector<uint8_t> Encode(const TBitmap& picture, int quality, bool progressive, bool grayscale) {
    return test::EncodeJPEG(picture, quality, progressive, grayscale);
}
std::unique_ptr<TJPEGImage> Load(std::vector<uint8_t> bytes) { return test::LoadJPEG(std::move(bytes)); }

// Averages the absolute difference over every byte of a's rows, so both bitmaps must be 24-bit and
// b at least a's size. One byte off by 6 in a 2 x 1 picture gives 6 / 6 = 1.0.
double MeanError(const TBitmap& a, const TBitmap& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
    return sum / (a.Width() * 3.0 * a.Height());
}

// The start-of-frame marker: its type (0xC0 baseline, 0xC2 progressive) and component count.
struct FrameInfo {
    int sof = -1;
    int components = 0;
};
// Starts after the two SOI bytes and returns the first FF C0 to FF C2 marker. In a frame header, i
// + 2 and i + 3 hold the length, i + 4 the precision, i + 5 to i + 8 the height and width, and i +
// 9 the component count. The bound keeps that last byte in range, and sof stays -1 when no such
// marker exists.
FrameInfo FindFrame(const std::vector<uint8_t>& d) {
    for (size_t i = 2; i + 9 < d.size(); ++i)
        if (d[i] == 0xFF && d[i + 1] >= 0xC0 && d[i + 1] <= 0xC2) return {d[i + 1], d[i + 9]};
    return {};
}

} // namespace

TEST(JPEGImage, RoundTripGivesThePicturesPixelsBackAt24Bits) {
    TBitmap source = Gradient(64, 48);
    auto jpeg = Load(Encode(source, 95, false, false));
    EXPECT_EQ(jpeg->Width(), 64);
    EXPECT_EQ(jpeg->Height(), 48);
    EXPECT_EQ(jpeg->DataComponents(), 3);
    TBitmap decoded;
    // Assigning the JPEG to a TBitmap decodes it; quality 95 keeps the mean error below 3.
    decoded.Assign(*jpeg);
    ASSERT_EQ(decoded.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(decoded.Width(), 64);
    ASSERT_EQ(decoded.Height(), 48);
    EXPECT_LT(MeanError(source, decoded), 3.0);
    // Row order and channel order: the bottom-right pixel is the blue, green and red corner.
    const uint8_t* last = decoded.ScanLine(47) + 63 * 3;
    EXPECT_NEAR(last[0], 255, 8);
    EXPECT_NEAR(last[1], 255, 8);
    EXPECT_NEAR(last[2], 200, 8);
}

TEST(JPEGImage, OptionsShowInTheWrittenFile) {
    TBitmap source = Gradient(96, 64);
    struct Case {
        const char* name;
        bool progressive, grayscale;
        int sof, components;
    } cases[] = {
        {"baseline colour", false, false, 0xC0, 3},
        {"progressive colour", true, false, 0xC2, 3},
        {"baseline grayscale", false, true, 0xC0, 1},
        {"progressive grayscale", true, true, 0xC2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quality 85 for every combination; grayscale must still decode to a 24-bit bitmap whose
        // three channels are equal.
        std::vector<uint8_t> bytes = Encode(source, 85, c.progressive, c.grayscale);
        FrameInfo frame = FindFrame(bytes);
        EXPECT_EQ(frame.sof, c.sof);
        EXPECT_EQ(frame.components, c.components);
        auto jpeg = Load(bytes);
        EXPECT_EQ(jpeg->DataComponents(), c.components);
        const TBitmap& decoded = jpeg->Bitmap();
        EXPECT_EQ(decoded.PixelFormat(), TPixelFormat::pf24bit);
        if (c.grayscale) {
            const uint8_t* p = decoded.ScanLine(10) + 30 * 3;
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
        }
    }
}

TEST(JPEGImage, QualityChangesTheSize) {
    TBitmap source = Gradient(128, 96);
    // At quality 10 the file must be under half the size it has at quality 95.
    size_t low = Encode(source, 10, false, false).size();
    size_t high = Encode(source, 95, false, false).size();
    EXPECT_LT(low * 2, high);
    TJPEGImage jpeg;
    // The setter clamps to the range 1 to 100: 0 becomes 1 and 101 becomes 100.
    jpeg.SetCompressionQuality(0);
    EXPECT_EQ(jpeg.CompressionQuality(), 1);
    jpeg.SetCompressionQuality(101);
    EXPECT_EQ(jpeg.CompressionQuality(), 100);
}

TEST(JPEGImage, DamagedDataRaisesInvalidGraphicWithLibjpegsMessage) {
    std::vector<uint8_t> good = Encode(Gradient(32, 32), 90, false, false);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"not a JPEG", {'B', 'M', 0, 0, 0, 0, 0, 0}, "Not a JPEG file"},
        {"only the start marker", {0xFF, 0xD8}, ""},
        {"frame header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 170), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage jpeg;
        TMemoryStream in(c.bytes);
        try {
            jpeg.LoadFromStream(in);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            // An empty expected message is found in any text, so those cases only require some
            // message; the strlen check makes sure the message is not empty.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_GT(std::strlen(e.what()), 0u);
        }
        // A failed load must leave the image empty rather than half filled.
        EXPECT_TRUE(jpeg.Empty());
    }
    TMemoryStream empty;
    TJPEGImage jpeg;
    // Loading from an empty stream and saving an image that holds no data both throw
    // EInvalidGraphic.
    EXPECT_THROW(jpeg.LoadFromStream(empty), EInvalidGraphic);
    EXPECT_THROW(jpeg.SaveToStream(empty), EInvalidGraphic);
}

TEST(JPEGImage, TruncatedScanShowsWhatWasDecoded) {
    TBitmap source = Gradient(64, 64);
    std::vector<uint8_t> bytes = Encode(source, 95, false, false);
    // Keeps two thirds of the bytes, which cuts into the scan data and drops the end marker.
    bytes.resize(bytes.size() * 2 / 3);
    auto jpeg = Load(bytes);
    TBitmap decoded;
    // Decoding must still succeed and give the full 64-row bitmap.
    ASSERT_NO_THROW(decoded.Assign(*jpeg));
    ASSERT_EQ(decoded.Height(), 64);
    // The rows that arrived are the picture's.
    const uint8_t* p = decoded.ScanLine(2) + 40 * 3;
    const uint8_t* q = source.ScanLine(2) + 40 * 3;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], q[i], 10);
}

TEST(JPEGImage, DimensionsBeyondTheLimitsAreRefusedBeforeDecoding) {
    std::vector<uint8_t> bytes = Encode(Gradient(16, 16), 90, false, false);
    FrameInfo frame = FindFrame(bytes);
    ASSERT_EQ(frame.sof, 0xC0);
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            // height and width of 60000 each
            bytes[i + 5] = 0xEA, bytes[i + 6] = 0x60, bytes[i + 7] = 0xEA, bytes[i + 8] = 0x60;
            break;
        }
    TJPEGImage jpeg;
    TMemoryStream in(bytes);
    // The oversized frame must be rejected with EOutOfResources, not EInvalidGraphic, when the
    // header is read.
    EXPECT_THROW(jpeg.LoadFromStream(in), EOutOfResources);
}

TEST(JPEGImage, DecodesIntoAFittingTargetInPlace) {
    auto jpeg = Load(Encode(Gradient(40, 30), 90, false, false));
    TBitmap target(40, 30, TPixelFormat::pf24bit);
    const uint8_t* before = target.Bits();
    target.Assign(*jpeg);
    // A 24-bit target of the right size is decoded into without reallocating, so its buffer
    // address is unchanged.
    EXPECT_EQ(target.Bits(), before);
    EXPECT_NEAR(target.ScanLine(29)[39 * 3], 255, 8);

    TBitmap other(5, 5, TPixelFormat::pf8bit);
    // A target of another size and format is rebuilt as a 24-bit bitmap with the JPEG's size, and
    // its colour table is dropped.
    other.Assign(*jpeg);
    EXPECT_EQ(other.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(other.Width(), 40);
    EXPECT_TRUE(other.ColorTable().empty());
}

TEST(JPEGImage, DecodeIntoTellsWhichRowsAreFinalAsItGoes) {
    // What a reader sees of the reported rows at each call must be what they hold at the end.
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        auto jpeg = Load(Encode(Gradient(40, 70), 90, progressive, false));
        TBitmap target;
        std::vector<int> calls;
        std::vector<std::vector<uint8_t>> seen;
        // The callback gets the number of leading rows that are final. The lambda copies only rows
        // it has not copied yet, and ASSERT_EQ inside it returns from the lambda alone.
        jpeg->DecodeInto(target, [&](int rows) {
            ASSERT_EQ(target.Height(), 70) << "the target has its size before the first rows";
            calls.push_back(rows);
            for (int y = int(seen.size()); y < rows; ++y) seen.emplace_back(target.ScanLine(y), target.ScanLine(y) + 40 * 3);
        });
        ASSERT_FALSE(calls.empty());
        EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
        EXPECT_EQ(calls.back(), 70);
        ASSERT_EQ(seen.size(), 70u);
        // Each row, as copied when it was first reported, must equal its final content, so no
        // reported row may change later, even in a progressive file.
        for (int y = 0; y < 70; ++y) ASSERT_EQ(0, std::memcmp(seen[size_t(y)].data(), target.ScanLine(y), 40 * 3)) << y;
    }
}

TEST(JPEGImage, CMYKDataBecomes24BitColour) {
    // An 8 x 8 Adobe CMYK JPEG; in Adobe's convention 255 means "no ink".
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer itself; it is copied into bytes and then released
    // with free.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    uint8_t row[8 * 4];
    // Cyan sample 0 and the other three 255: in the inverted convention this is full cyan ink and
    // no magenta, yellow or black.
    for (int x = 0; x < 8; ++x) row[4 * x] = 0, row[4 * x + 1] = 255, row[4 * x + 2] = 255, row[4 * x + 3] = 255;
    JSAMPROW rows[1] = {row};
    // The same row is written for all eight lines.
    for (int y = 0; y < 8; ++y) jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);

    auto jpeg = Load(bytes);
    EXPECT_EQ(jpeg->DataComponents(), 4);
    const TBitmap& decoded = jpeg->Bitmap();
    ASSERT_EQ(decoded.PixelFormat(), TPixelFormat::pf24bit);
    // Full cyan ink, nothing else: no red, full green and blue.
    const uint8_t* p = decoded.ScanLine(4) + 4 * 3;
    EXPECT_NEAR(p[0], 255, 6);
    EXPECT_NEAR(p[1], 255, 6);
    EXPECT_NEAR(p[2], 0, 6);
}

TEST(JPEGImage, ExifOrientationIsReadAndApplied) {
    std::vector<uint8_t> bytes = Encode(Gradient(16, 8), 90, false, false);
    // The length 0x22 counts itself: 2 length bytes, 6 for the identifier, 8 for the TIFF header,
    // 2 for the count, 12 for the entry and 4 for the next-IFD link, which makes 34. The entry is
    // tag 0x0112 with type 3 (SHORT), count 1 and value 6.
    const uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,     // marker, length 34
                            'M', 'M', 0, 42, 0, 0, 0, 8,                             // TIFF header
                            0, 1,                                                    // one entry
                            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,                // orientation 6
                            0, 0, 0, 0};                                             // no next IFD
    // The block goes right after the SOI marker at offset 2.
    bytes.insert(bytes.begin() + 2, std::begin(app1), std::end(app1));
    auto jpeg = Load(bytes);
    EXPECT_EQ(jpeg->ExifOrientation(), 6);
    // Orientation 6 swaps the axes, so the 16 x 8 picture is reported and decoded as 8 x 16.
    EXPECT_EQ(jpeg->Width(), 8);
    EXPECT_EQ(jpeg->Bitmap().Width(), 8);
    EXPECT_EQ(jpeg->Bitmap().Height(), 16);
    // Without an EXIF block the orientation reads as 1.
    EXPECT_EQ(Load(Encode(Gradient(16, 8), 90, false, false))->ExifOrientation(), 1);
}

TEST(JPEGImage, ProgressReportsStartAndEnd) {
    // A tall picture makes the decode run long enough to report running progress between start and
    // end.
    auto jpeg = Load(Encode(Gradient(64, 256), 90, false, false));
    std::vector<std::pair<TProgressStage, int>> seen;
    jpeg->OnProgress = [&](void*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
        seen.push_back({stage, percent});
    };
    // DIBNeeded decodes and fires OnProgress synchronously.
    jpeg->DIBNeeded();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().first, TProgressStage::psStarting);
    EXPECT_EQ(seen[1].first, TProgressStage::psRunning);
    EXPECT_EQ(seen.back(), std::make_pair(TProgressStage::psEnding, 100));
}

TEST(JPEGImage, AssignCopiesAnotherJPEGImage) {
    auto jpeg = Load(Encode(Gradient(20, 10), 90, true, false));
    TJPEGImage copy;
    copy.Assign(*jpeg);
    // Assign copies the compressed bytes, and SaveToStream writes them back unchanged instead of
    // re-encoding.
    EXPECT_EQ(copy.Data(), jpeg->Data());
    EXPECT_EQ(copy.Width(), 20);
    TMemoryStream out;
    copy.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), jpeg->Data());
}

namespace {

using Bytes = std::vector<uint8_t>;

// Offsets of every marker FF code (entropy-coded data never holds one: its FF bytes are
// followed by 00).
std::vector<size_t> Markers(const Bytes& d, uint8_t code) {
    // Checks every byte pair, so a marker code at any offset is found, including those of later
    // scans in a progressive file.
    std::vector<size_t> at;
    for (size_t i = 0; i + 1 < d.size(); ++i)
        if (d[i] == 0xFF && d[i + 1] == code) at.push_back(i);
    return at;
}

Bytes Cut(const Bytes& d, size_t size, bool end = false) {
    // Sizes past the end are clamped to the whole file. With end set, an EOI marker is appended so
    // the cut file ends properly.
    Bytes out(d.begin(), d.begin() + long(std::min(size, d.size())));
    if (end) out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

template <class F>
Bytes Changed(Bytes d, F change) {
    change(d);
    return d;
}

// The result of one decode. error is empty exactly when a picture was produced; damage holds
// Damage() and is empty when the decoder reported nothing wrong.
struct Outcome {
    std::string error; // empty: a picture
    std::string damage;
    TBitmap picture;
};

// Catches only EInvalidGraphic, so any other exception fails the test. An error with an empty
// message is replaced by a placeholder, so an empty error always means success.
Outcome Decode(const Bytes& bytes) {
    Outcome o;
    try {
        auto jpeg = Load(bytes);
        o.picture.Assign(*jpeg);
        o.damage = jpeg->Damage();
    } catch (const EInvalidGraphic& e) {
        o.error = e.what();
        if (o.error.empty()) o.error = "(no message)";
    }
    return o;
}

bool RowIsGrey(const TBitmap& b, int y) {
    const uint8_t* row = b.ScanLine(y);
    // True only when every byte of the row is 0x80, the value the tests expect in rows no scan
    // data reached.
    return std::all_of(row, row + 3 * b.Width(), [](uint8_t v) { return v == 0x80; });
}

} // namespace

// Damaged files either show a picture, with the damage told apart from success, or fail with
// libjpeg's message; none crashes or hangs (the fuzz target covers what a table cannot).
TEST(JPEGImage, DamagedFilesShowWhatDecodedOrFailClearly) {
    const TBitmap source = Gradient(64, 64);
    const Bytes baseline = Encode(source, 90, false, false);
    const Bytes progressive = Encode(source, 90, true, false);
    // at(0) throws if a marker is missing; the offsets are those of the first scan, Huffman table
    // and quantisation table of the baseline file.
    const size_t sos = Markers(baseline, 0xDA).at(0), dht = Markers(baseline, 0xC4).at(0);
    const size_t dqt = Markers(baseline, 0xDB).at(0);
    const std::vector<size_t> scans = Markers(progressive, 0xDA);
    ASSERT_GE(scans.size(), 5u);
    // The SOS length is big-endian at sos + 2 and counts from there, so this is the offset of the
    // first entropy-coded byte.
    const size_t scanData = sos + 2 + (size_t(baseline[sos + 2]) << 8 | baseline[sos + 3]);
    // Halfway between the start of the scan data and the end of the file.
    const size_t middle = scanData + (baseline.size() - scanData) / 2;

    enum Expect { Fails, Picture, PictureGreyBelow };
    const struct Case {
        const char* name;
        Bytes bytes;
        Expect expect;
        int noticed = 1; // whether the damage is reported: 1 yes, 0 no, -1 either
    } cases[] = {
        {"sound baseline file", baseline, Picture, 0},
        {"sound progressive file", progressive, Picture, 0},
        {"truncated in the tables", Cut(baseline, dht + 10), Fails},
        {"truncated right after the scan header", Cut(baseline, scanData), PictureGreyBelow},
        {"truncated a third into the scan", Cut(baseline, scanData + (baseline.size() - scanData) / 3),
         PictureGreyBelow},
        {"truncated before the end marker", Cut(baseline, baseline.size() - 2), Picture},
        {"progressive, truncated in its second scan", Cut(progressive, scans[1] + 40), Picture},
        {"progressive, truncated in its last scan", Cut(progressive, progressive.size() - 30), Picture},
        {"bad Huffman table", Changed(baseline, [&](Bytes& d) { std::fill_n(d.begin() + long(dht) + 5, 16, 0xFF); }),
         Fails},
        {"bad marker length in the header", Changed(baseline, [&](Bytes& d) { d[dqt + 2] = 0, d[dqt + 3] = 1; }),
         Fails},
        {"progressive, bad marker length of its fourth scan",
         Changed(progressive, [&](Bytes& d) { d[scans[3] + 2] = 0, d[scans[3] + 3] = 1; }), Picture},
        // Codes that happen to be valid cannot be told from the picture's own.
        {"corrupt bytes in the middle of the scan",
         Changed(baseline, [&](Bytes& d) { std::fill_n(d.begin() + long(middle), 24, 0x5A); }), Picture, -1},
        {"corrupt bytes with a stray restart marker in the middle of the scan",
         Changed(baseline,
                 [&](Bytes& d) {
                     std::fill_n(d.begin() + long(middle), 24, 0x5A);
                     // FF D3 is a restart marker appearing where the scan does not expect one.
                     d[middle + 10] = 0xFF, d[middle + 11] = 0xD3;
                 }),
         Picture},
        {"a broken table in the middle of the scan",
         Changed(baseline,
                 [&](Bytes& d) {
                     const uint8_t bad[] = {0xFF, 0xC4, 0x00, 0x01};
                     // A DHT marker in the middle of the scan that declares a length of 1.
                     std::copy(std::begin(bad), std::end(bad), d.begin() + long(middle));
                 }),
         PictureGreyBelow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = Decode(c.bytes);
        if (c.expect == Fails) {
            EXPECT_NE(o.error, "");
            continue;
        }
        ASSERT_EQ(o.error, "");
        ASSERT_EQ(o.picture.Width(), 64);
        ASSERT_EQ(o.picture.Height(), 64);
        // A noticed value of -1 skips this check; otherwise a damaged case must report damage and
        // a sound file must report none.
        if (c.noticed >= 0) EXPECT_EQ(!o.damage.empty(), c.noticed == 1) << o.damage;
        // Row 63 must be grey, since decoding stopped before reaching it.
        if (c.expect == PictureGreyBelow) EXPECT_TRUE(RowIsGrey(o.picture, 63));
        // Only files holding more than 40 bytes of scan data are expected to get the first pixel
        // close to the source's.
        if (c.bytes.size() > scanData + 40 && c.expect != Fails)
            EXPECT_NEAR(o.picture.ScanLine(0)[0], source.ScanLine(0)[0], 40) << "the first rows are the picture's";
    }
}

TEST(JPEGImage, AProgressiveFileWhoseScanBreaksShowsTheLastWholeScan) {
    const TBitmap source = Gradient(64, 64);
    const Bytes progressive = Encode(source, 90, true, false);
    const std::vector<size_t> scans = Markers(progressive, 0xDA);
    const std::vector<size_t> tables = Markers(progressive, 0xC4);
    ASSERT_GE(scans.size(), 5u);
    // The table before the fifth scan, made invalid: libjpeg stops with an error there.
    const auto table = std::find_if(tables.rbegin(), tables.rend(), [&](size_t t) { return t < scans[4]; });
    ASSERT_NE(table, tables.rend());
    ASSERT_GT(*table, scans[3]);
    Bytes broken = progressive;
    // Overwrites that table's code counts as in the bad-table case above.
    std::fill_n(broken.begin() + long(*table) + 5, 16, 0xFF);

    const Outcome shown = Decode(broken);
    ASSERT_EQ(shown.error, "");
    EXPECT_NE(shown.damage, "");
    // Exactly what the first four scans give, as a file that ends after them shows.
    const Outcome firstFour = Decode(Cut(progressive, *table, true));
    ASSERT_EQ(firstFour.error, "");
    EXPECT_EQ(MeanError(shown.picture, firstFour.picture), 0.0);
    EXPECT_LT(MeanError(shown.picture, source), 20.0);

    // Broken in the first scan's table: no scan came through whole, so the file fails.
    Bytes early = progressive;
    std::fill_n(early.begin() + long(tables.at(0)) + 5, 16, 0xFF);
    // With the first table broken no scan completes, so loading fails with a message.
    EXPECT_NE(Decode(early).error, "");
}
