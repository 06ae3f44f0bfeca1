/*
 * Checks the animated WebP and APNG decoders through their shared animation interface. It covers
 * the reported size, frame count, loop count, delays, rectangles and disposal, and above all each
 * composed canvas, compared pixel by pixel against a whole canvas painted separately by the test.
 * Files come from the fixture builders, so every expected value can be traced back to what was
 * written. Frames are composed forwards, backwards and out of order, with cache limits small
 * enough to force canvases to be rebuilt, to show that the result does not depend on the order of
 * requests. Damaged files are made by cutting or rewriting bytes; where only the content should
 * fail, the CRC is kept correct.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>

#include "animation_fixtures.h"
#include "picture_test_util.h"
#include "platform/animation.h"
#include "platform/apng_animation.h"
#include "platform/webp_animation.h"
#include "platform/exceptions.h"
#include "platform/png_image.h"
#include "platform/stream.h"

using namespace zapic;
using namespace zapic::testing_util;

namespace {

// The animation of a WebP or PNG file's bytes, by their first bytes.
std::unique_ptr<TAnimation> Open(const std::vector<uint8_t>& bytes, const char*) {
    TPixelBlock block(bytes.begin(), bytes.end());
    // Anything that does not start with the RIFF tag goes to the APNG opener, which is also how
    // stills and cut PNG files are tried.
    if (block.size() >= 4 && std::memcmp(block.data(), "RIFF", 4) == 0) return OpenWebPAnimation(std::move(block));
    return OpenAPNGAnimation(std::move(block));
}

uint32_t Argb(const TBitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y) + x * 4;
    // The bitmap stores blue, green, red and alpha in that byte order; they are put back together
    // as 0xAARRGGBB to match the frames.
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Every pixel of a composed canvas against whole-canvas ARGB, each channel within `tolerance`.
void ExpectCanvas(const TBitmap& canvas, const std::vector<uint32_t>& expected, int tolerance, const std::string& what) {
    ASSERT_EQ(canvas.PixelFormat(), TPixelFormat::pf32bit);
    ASSERT_TRUE(canvas.HasAlpha());
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const uint32_t got = Argb(canvas, x, y), want = expected[size_t(y * canvas.Width() + x)];
            // Shifts of 0, 8, 16 and 24 take blue, green, red and alpha in turn, each compared on
            // its own.
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)) > tolerance) {
                    ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got << " instead of " << want;
                    // Only the first differing pixel is reported, so one bad canvas gives one
                    // failure instead of one per pixel.
                    return;
                }
        }
}

const uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF00FF00, Clear = 0x00000000;

std::vector<uint32_t> Fill(int w, int h, uint32_t c) { return std::vector<uint32_t>(size_t(w * h), c); }
// Fills the half-open rectangle x0 to x1, y0 to y1; w is the canvas row length.
void Paint(std::vector<uint32_t>& canvas, int w, int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) canvas[size_t(y * w + x)] = c;
}

} // namespace

TEST(WebPAnimation, ComposedFramesDelaysAndLoopCountAsWritten) {
    const int w = 8, h = 6;
    std::vector<TArgbFrame> frames(4, Fill(w, h, Red));
    Paint(frames[1], w, 2, 1, 5, 4, Blue);          // a small change: the encoder writes a sub-frame
    frames[2] = frames[1];
    Paint(frames[2], w, 0, 0, 8, 2, 0x80336699);    // translucent pixels
    frames[3] = Fill(w, h, Clear);                  // all transparent: the canvas is cleared
    Paint(frames[3], w, 7, 5, 8, 6, Green);
    // Frames end at 100, 250, 260 and 1260 ms, which gives delays of 100, 150, 10 and 1000 ms; the
    // loop count of 3 is written into the file.
    const std::vector<uint8_t> file = MakeWebPAnimation(w, h, frames, {100, 250, 260, 1260}, 3);
    auto anim = Open(file, "anim.webp");
    ASSERT_TRUE(anim);
    EXPECT_STREQ(anim->FormatName(), "WebP");
    EXPECT_EQ(anim->Width(), w);
    EXPECT_EQ(anim->Height(), h);
    EXPECT_EQ(anim->LoopCount(), 3);
    ASSERT_EQ(anim->FrameCount(), 4);
    const int delays[] = {100, 150, 10, 1000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(anim->Frame(i).DelayMs, delays[i]) << "frame " << i;
        const TRect a = anim->Frame(i).Area;
        // Each frame rectangle must be non-empty and lie inside the canvas, whatever sub-rectangle
        // the encoder chose.
        EXPECT_TRUE(a.Left >= 0 && a.Top >= 0 && a.Right <= w && a.Bottom <= h && !a.IsEmpty());
    }
    EXPECT_LT(anim->Frame(1).Area.Width(), w) << "the encoder's sub-frame rectangle is reported";
    // Forward, then back and out of order: each the same canvas, from the cache or, with room
    // for one canvas only, decoded again from the first frame.
    auto uncached = OpenWebPAnimation(TPixelBlock(file.begin(), file.end()), w * h * 4);
    for (TAnimation* a : {anim.get(), uncached.get()})
        for (int i : {0, 1, 2, 3, 1, 0, 3, 2, 2})
            ExpectCanvas(a->Composed(i), frames[size_t(i)], 0, "frame " + std::to_string(i));
}

TEST(WebPAnimation, StillsAndDamageAreTold) {
    const int w = 8, h = 6;
    // One frame is no animation; neither is a plain still.
    EXPECT_FALSE(Open(MakeWebPAnimation(w, h, {Fill(w, h, Red)}, {100}, 0), "one.webp"));
    std::vector<uint8_t> ramp = MakeWebPAnimation(w, h, {Fill(w, h, Red), Fill(w, h, Blue), Fill(w, h, Green)},
                                                  {100, 200, 300}, 0);
    // Cuts at 30 bytes, at half the length and 5 bytes short of the end all fall inside the file;
    // each must raise EInvalidGraphic rather than give a partial animation.
    for (size_t cut : {size_t(30), ramp.size() / 2, ramp.size() - 5}) {
        std::vector<uint8_t> part(ramp.begin(), ramp.begin() + std::ptrdiff_t(cut));
        EXPECT_THROW(Open(part, "cut.webp"), EInvalidGraphic) << "cut at " << cut;
    }
    // A canvas beyond the bitmap limits fails before anything is allocated.
    std::vector<uint8_t> huge = ramp;
    ASSERT_EQ(std::string(huge.begin() + 12, huge.begin() + 16), "VP8X");
    // From byte 24, the VP8X chunk holds the canvas width and height less one, three bytes each;
    // setting them all to 0xFF claims 16777216 x 16777216.
    for (int i : {24, 25, 26, 27, 28, 29}) huge[size_t(i)] = 0xFF;
    EXPECT_ANY_THROW(Open(huge, "huge.webp"));
}

namespace {

struct APNGCase {
    const char* name;
    std::vector<TAPNGTestFrame> frames;
    // expected[i] is the whole canvas after frame i: 16 ARGB values.
    std::vector<std::vector<uint32_t>> expected; // whole 4 x 4 canvases
};

std::vector<APNGCase> APNGCases() {
    const int w = 4;
    std::vector<APNGCase> cases;
    {
        // Blend over a translucent frame, then dispose it to the background.
        APNGCase c{"over, then background", {}, {}};
        // Frame 1 is half-transparent blue at (1,1) with dispose 1 and blend 1. It is mixed over
        // red, then cleared before frame 2.
        c.frames = {SolidFrame(0, 0, 4, 4, Red), SolidFrame(1, 1, 2, 2, 0x800000FF, 1, 1),
                    SolidFrame(0, 0, 1, 1, Green)};
        auto canvas = Fill(4, 4, Red);
        c.expected.push_back(canvas);
        // Blue at alpha 128 over opaque red: 127 red, 128 blue.
        Paint(canvas, w, 1, 1, 3, 3, 0xFF7F0080);
        c.expected.push_back(canvas);
        // The disposed rectangle becomes transparent, not red: the background is the empty canvas.
        Paint(canvas, w, 1, 1, 3, 3, Clear);
        Paint(canvas, w, 0, 0, 1, 1, Green);
        c.expected.push_back(canvas);
        cases.push_back(c);
    }
    {
        // Dispose to previous brings back what stood under the frame.
        APNGCase c{"previous", {}, {}};
        // Frames 1 and 2 both dispose to previous, so each one is seen over plain red; frame 3
        // then paints onto red with neither of them left.
        c.frames = {SolidFrame(0, 0, 4, 4, Red), SolidFrame(0, 0, 2, 2, Blue, 2, 0), SolidFrame(3, 3, 1, 1, Green, 2, 0),
                    SolidFrame(2, 0, 2, 1, Blue, 0, 0)};
        auto canvas = Fill(4, 4, Red);
        c.expected.push_back(canvas);
        auto withBlue = canvas;
        Paint(withBlue, w, 0, 0, 2, 2, Blue);
        c.expected.push_back(withBlue);
        auto withGreen = canvas;
        Paint(withGreen, w, 3, 3, 4, 4, Green);
        c.expected.push_back(withGreen);
        Paint(canvas, w, 2, 0, 4, 1, Blue);
        c.expected.push_back(canvas);
        cases.push_back(c);
    }
    {
        // Source replaces, transparent pixels included; over leaves the canvas under them.
        APNGCase c{"source and over with transparent pixels", {}, {}};
        // Frame 1 uses source blending with transparent pixels and clears the left half. Frame 2
        // uses over blending on the right half and changes nothing.
        c.frames = {SolidFrame(0, 0, 4, 4, Red), SolidFrame(0, 0, 2, 4, Clear, 0, 0), SolidFrame(2, 0, 2, 4, Clear, 0, 1),
                    SolidFrame(0, 0, 4, 4, 0x8000FF00, 0, 1)};
        auto canvas = Fill(4, 4, Red);
        c.expected.push_back(canvas);
        Paint(canvas, w, 0, 0, 2, 4, Clear);
        c.expected.push_back(canvas);
        c.expected.push_back(canvas);
        // Over a transparent canvas the frame's own pixel; over red the mix.
        Paint(canvas, w, 0, 0, 2, 4, 0x8000FF00);
        // Green at alpha 128 over opaque red gives red 127 and green 128.
        Paint(canvas, w, 2, 0, 4, 4, 0xFF7F8000);
        c.expected.push_back(canvas);
        cases.push_back(c);
    }
    {
        // The first frame disposed to previous goes back to the empty canvas.
        APNGCase c{"first frame previous", {}, {}};
        // Frame 1 blends over, so outside its one pixel the canvas stays transparent.
        c.frames = {SolidFrame(0, 0, 4, 4, Red, 2, 0), SolidFrame(0, 0, 1, 1, Blue, 0, 1)};
        c.expected.push_back(Fill(4, 4, Red));
        auto canvas = Fill(4, 4, Clear);
        Paint(canvas, w, 0, 0, 1, 1, Blue);
        c.expected.push_back(canvas);
        cases.push_back(c);
    }
    return cases;
}

} // namespace

TEST(APNGAnimation, DisposeAndBlendCompose) {
    for (const APNGCase& c : APNGCases()) {
        SCOPED_TRACE(c.name);
        auto anim = Open(TAPNGBuilder(4, 4).Animation(c.frames, 0), "case.png");
        ASSERT_TRUE(anim);
        ASSERT_EQ(anim->FrameCount(), int(c.frames.size()));
        for (int i = 0; i < anim->FrameCount(); ++i)
            ExpectCanvas(anim->Composed(i), c.expected[size_t(i)], 1, "frame " + std::to_string(i));
        // Again from the end backwards, where the checkpoints serve.
        for (int i = anim->FrameCount() - 1; i >= 0; --i)
            ExpectCanvas(anim->Composed(i), c.expected[size_t(i)], 1, "again, frame " + std::to_string(i));
    }
}

TEST(APNGAnimation, FactsDelaysAndLoopCount) {
    std::vector<TAPNGTestFrame> frames = {SolidFrame(0, 0, 4, 4, Red), SolidFrame(1, 2, 3, 2, Blue, 1, 1),
                                          SolidFrame(0, 0, 1, 1, Green, 2, 0)};
    frames[0].delayNum = 1, frames[0].delayDen = 10;  // 100 ms
    frames[1].delayNum = 7, frames[1].delayDen = 0;   // 0 stands for 100: 70 ms
    frames[2].delayNum = 1, frames[2].delayDen = 3;   // 333 ms
    auto anim = Open(TAPNGBuilder(4, 4).Animation(frames, 5), "facts.png");
    ASSERT_TRUE(anim);
    EXPECT_STREQ(anim->FormatName(), "APNG");
    EXPECT_EQ(anim->LoopCount(), 5);
    const int delays[] = {100, 70, 333};
    const TFrameDisposal disposals[] = {TFrameDisposal::fdNone, TFrameDisposal::fdBackground, TFrameDisposal::fdPrevious};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(anim->Frame(i).DelayMs, delays[i]);
        EXPECT_EQ(anim->Frame(i).Disposal, disposals[i]);
        // Blend code 1 is reported as true and 0 as false.
        EXPECT_EQ(anim->Frame(i).Blend, frames[size_t(i)].blend == 1);
    }
    // The reported area is frame 1's own rectangle from its fcTL, not the whole canvas.
    EXPECT_EQ(anim->Frame(1).Area, Bounds(1, 2, 3, 2));
}

TEST(APNGAnimation, ADefaultImageOutsideTheAnimationIsNotAFrame) {
    TAPNGBuilder b(4, 4);
    // acTL comes before the IDAT but no fcTL does, so the IDAT is not a frame, and the count of 2
    // covers only the two fdAT frames.
    b.AnimationControl(2, 0);
    b.ImageData(SolidFrame(0, 0, 4, 4, Green)); // shown by viewers without animation
    b.FrameControl(SolidFrame(0, 0, 4, 4, Red));
    b.FrameData(SolidFrame(0, 0, 4, 4, Red));
    b.FrameControl(SolidFrame(0, 0, 2, 2, Blue));
    b.FrameData(SolidFrame(0, 0, 2, 2, Blue));
    const std::vector<uint8_t> file = b.End();
    auto anim = Open(file, "default.png");
    ASSERT_TRUE(anim);
    ASSERT_EQ(anim->FrameCount(), 2);
    // Frame 0 is the red of the first fcTL frame, not the green default image.
    ExpectCanvas(anim->Composed(0), Fill(4, 4, Red), 0, "frame 0");
    // The still decoder keeps showing the default image.
    TPNGImage still;
    TMemoryStream in(file);
    still.LoadFromStream(in);
    const uint8_t* p = still.Bitmap().ScanLine(0);
    EXPECT_EQ((int(p[0]) << 16) | (int(p[1]) << 8) | p[2], 0x00FF00) << "BGR of green";
}

TEST(APNGAnimation, LongAnimationsComposeTheSameFromAnyFrame) {
    // Room for five canvases and 40 frames: the checkpoints stand eight frames apart.
    const int w = 64, h = 64, n = 40;
    std::vector<TAPNGTestFrame> frames = {SolidFrame(0, 0, w, h, Clear)};
    // Frame i is 8 x 8 at ((37 i) mod 56, (53 i) mod 56) in an opaque colour from i x 6151; the
    // largest, 239889, fits in the 24 colour bits. Dispose cycles through none, background and
    // previous, and blend alternates.
    for (int i = 1; i < n; ++i) frames.push_back(SolidFrame((i * 37) % (w - 8), (i * 53) % (h - 8), 8, 8, 0xFF000000u | uint32_t(i * 6151), i % 3, i % 2));
    const std::vector<uint8_t> file = TAPNGBuilder(w, h).Animation(frames, 0);
    // 5 x 64 x 64 x 4 bytes is room for five canvases.
    auto anim = OpenAPNGAnimation(TPixelBlock(file.begin(), file.end()), 5 * w * h * 4);
    ASSERT_TRUE(anim);
    std::vector<std::vector<uint32_t>> reference;
    for (int i = 0; i < n; ++i) {
        const TBitmap& c = anim->Composed(i);
        std::vector<uint32_t> pixels;
        // A sample along the frames' rectangles is enough to tell the states apart.
        for (int k = 1; k < n; ++k) pixels.push_back(Argb(c, (k * 37) % (w - 8) + 3, (k * 53) % (h - 8) + 3));
        reference.push_back(pixels);
    }
    // Requested out of order and from both near and far checkpoints; each canvas must match the
    // forward pass.
    for (int i : {39, 3, 20, 17, 0, 33, 32, 38, 1}) {
        const TBitmap& c = anim->Composed(i);
        for (int k = 1; k < n; ++k)
            ASSERT_EQ(Argb(c, (k * 37) % (w - 8) + 3, (k * 53) % (h - 8) + 3), reference[size_t(i)][size_t(k - 1)])
                << "frame " << i << ", sample " << k;
    }
}

TEST(APNGAnimation, DamageRaisesAndACutFileKeepsItsWholeFrames) {
    const std::vector<TAPNGTestFrame> frames = {SolidFrame(0, 0, 4, 4, Red), SolidFrame(0, 0, 2, 2, Blue),
                                                SolidFrame(2, 2, 2, 2, Green)};
    const std::vector<uint8_t> good = TAPNGBuilder(4, 4).Animation(frames, 0);
    // Walks the chunks from offset 8, just past the signature, stepping by 12 bytes of length,
    // type and CRC plus the body length. Returns the offset of the nth chunk of the given type,
    // counting from 0.
    auto find = [&](const char* type, int nth) {
        size_t at = 8;
        for (int seen = 0;; at += 12 + (size_t(good[at]) << 24 | size_t(good[at + 1]) << 16 | size_t(good[at + 2]) << 8 | good[at + 3]))
            if (std::memcmp(good.data() + at + 4, type, 4) == 0 && seen++ == nth) return at;
    };
    struct Damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        bool atOpen; // raises when opened, else when the frame is composed
    };
    // Changes one body byte and rewrites the CRC, so only the changed value can be at fault, not
    // the checksum.
    auto rewrite = [](std::vector<uint8_t>& f, size_t chunk, size_t offset, uint8_t value) {
        const size_t length = size_t(f[chunk]) << 24 | size_t(f[chunk + 1]) << 16 | size_t(f[chunk + 2]) << 8 | f[chunk + 3];
        f[chunk + 8 + offset] = value;
        const uint32_t crc = uint32_t(crc32(0, f.data() + chunk + 4, uInt(length + 4)));
        for (int i = 0; i < 4; ++i) f[chunk + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    };
    // In an fcTL body, bytes 0 to 3 are the sequence number, then width, height, x and y take four
    // bytes each, the delays take 20 to 23, and dispose is at 24. So frame 1's x becomes 3 for a
    // frame 2 wide, the first fdAT's sequence number becomes 9 instead of 2, and dispose becomes
    // 7. The bit flipped at +10 is left without a new CRC. Frame-data bytes 6 and 7 lie in the
    // compressed stream, just after the sequence number.
    const std::vector<Damage> damages = {
        {"a wrong checksum", [&](auto& f) { f[find("fcTL", 1) + 10] ^= 1; }, true},
        {"a frame outside the canvas", [&](auto& f) { rewrite(f, find("fcTL", 1), 15, 3); }, true},
        {"frames out of order", [&](auto& f) { rewrite(f, find("fdAT", 0), 3, 9); }, true},
        {"an unknown dispose operation", [&](auto& f) { rewrite(f, find("fcTL", 2), 24, 7); }, true},
        {"damaged frame data", [&](auto& f) { rewrite(f, find("fdAT", 1), 6, 0x55); rewrite(f, find("fdAT", 1), 7, 0xAA); }, false},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> file = good;
        d.change(file);
        if (d.atOpen) {
            EXPECT_THROW(Open(file, "damaged.png"), EInvalidGraphic);
        } else {
            auto anim = Open(file, "damaged.png");
            ASSERT_TRUE(anim);
            // Frame 1 is composed first so that the failure can only come from frame 2's data.
            anim->Composed(1);
            EXPECT_THROW(anim->Composed(2), EInvalidGraphic);
            // A failed frame leaves the animation usable.
            ExpectCanvas(anim->Composed(0), Fill(4, 4, Red), 0, "frame 0 after the failure");
        }
    }
    // Cut inside the last frame's data: the two whole frames stay.
    std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(find("fdAT", 1) + 14));
    auto anim = Open(cut, "cut.png");
    ASSERT_TRUE(anim);
    // The cut ends 14 bytes into the second fdAT chunk: its length, type, sequence number and two
    // bytes of compressed data.
    EXPECT_EQ(anim->FrameCount(), 2);
    // A canvas beyond the limits fails before anything is allocated.
    std::vector<uint8_t> huge = good;
    // Offset 8 is the IHDR chunk; its first body byte is the top byte of the width, which makes
    // the width 0x7F000004.
    rewrite(huge, 8, 0, 0x7F);
    // A canvas that is too large raises EOutOfResources, not EInvalidGraphic.
    EXPECT_THROW(Open(huge, "huge.png"), EOutOfResources);
    // A still's damage is the still decoder's to report.
    EXPECT_FALSE(Open(TAPNGBuilder(0, 4).End(), "still.png"));
}
