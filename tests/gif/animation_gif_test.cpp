/*
 * Checks the GIF writer by building images from in-memory sources, saving them to a memory stream
 * and loading them back. TListAnimation hands whole ARGB canvases to AnimationToGIF, and
 * StillToGIF takes one bitmap. ReadBack then round-trips the result so the checks see only what
 * the file stores. LoopOf and FramePixel read that reloaded image back as a loop count and as RGB
 * values, with -1 marking a transparent pixel. The tests cover delays in hundredths, disposal
 * choice, loop-count mapping, transparency under every colour reduction, agreement with
 * ReduceBitmap, the load budget, and the PlayedDelay rules.
 */
#include <gtest/gtest.h>

#include "gif/animation_gif.h"
#include "gif/frame_delay.h"
#include "gif/gif_extensions.h"
#include "gif/gif_image.h"
#include "platform/animation.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

using namespace zapic;

namespace {

// Canvases given whole: what an animation reader hands the writer.
class TListAnimation : public TAnimation {
public:
    // Every frame added covers the whole canvas, so the writer sees full canvases and must work
    // out disposal and transparency by itself.
    TListAnimation(int w, int h, int loops) : w_(w), h_(h), loops_(loops) {}
    // ARGB, top-down.
    void Add(const std::vector<uint32_t>& argb, int delayMs) {
        TBitmap b(w_, h_, TPixelFormat::pf32bit);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                // The values are read row by row, so the vector must hold w times h entries.
                const uint32_t c = argb[size_t(y * w_ + x)];
                uint8_t* p = b.ScanLine(y) + 4 * x;
                // Each ARGB value is stored blue, green, red, alpha in byte order: for example
                // Red, 0xFFFF0000, becomes the bytes 0, 0, 255, 255.
                p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = uint8_t(c >> 24);
            }
        // The alpha bytes are marked as defined, so pixels whose alpha is zero, such as Clear,
        // carry transparency to the writer.
        b.SetAlphaFormat(TAlphaFormat::afDefined);
        canvases_.push_back(b);
        TAnimationFrame f;
        f.DelayMs = delayMs;
        f.Area = Bounds(0, 0, w_, h_);
        frames_.push_back(f);
    }
    const char* FormatName() const override { return "test"; }
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    int LoopCount() const override { return loops_; }
    int FrameCount() const override { return int(frames_.size()); }
    const TAnimationFrame& Frame(int i) const override { return frames_.at(size_t(i)); }
    // at() throws out_of_range for an index past the frames added.
    const TBitmap& Composed(int i) override { return canvases_.at(size_t(i)); }

private:
    int w_, h_, loops_;
    std::vector<TBitmap> canvases_;
    std::vector<TAnimationFrame> frames_;
};

// The position is reset to 0 before loading; without it the load would start at the end of what
// was just saved.
std::unique_ptr<TGIFImage> ReadBack(const TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    stream.SetPosition(0);
    auto back = std::make_unique<TGIFImage>();
    back->LoadFromStream(stream);
    return back;
}

// Looks only in the first frame's extensions and returns -1 when no loop extension is there.
int LoopOf(const TGIFImage& image) {
    TGIFExtensionList& list = image.Frame(0).ExtensionItems();
    for (int e = 0; e < list.ItemCount(); ++e)
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(list.Extension(e))) return loop->LoopCount;
    return -1;
}

// RGB of a frame's pixel, or -1 where it shows its transparent index.
int64_t FramePixel(TGIFSubImage& frame, int x, int y) {
    // A pixel counts as transparent only if the frame has transparency on, has a control
    // extension, and the pixel's index equals that extension's transparent index. Any other index
    // is looked up as three bytes in the frame's effective colour map.
    const int v = frame.PixelAt(x, y);
    if (frame.IsTransparent() && frame.ControlExtension() && v == frame.ControlExtension()->TransparentIndex()) return -1;
    const uint8_t* e = frame.EffectiveColorMap().Entries() + 3 * v;
    // Packs the colour as 0xRRGGBB; the result is 64-bit so that -1 cannot collide with a colour.
    return int64_t(e[0]) << 16 | e[1] << 8 | e[2];
}

// The values are ARGB: Red and Blue are opaque, while Clear has zero alpha and so is transparent.
const uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF, Clear = 0;

} // namespace

TEST(AnimationToGIF, FramesDelaysAndLoopCountSurvive) {
    const int w = 6, h = 4;
    TListAnimation anim(w, h, 3);
    std::vector<uint32_t> a(w * h, Red), b = a, c(w * h, Clear);
    for (int i = 0; i < w * h; i += 2) b[size_t(i)] = Blue;
    c[0] = Blue;
    // 4 ms must not become 0, which GIF reads as "the default".
    anim.Add(a, 100), anim.Add(b, 4), anim.Add(c, 1260);
    TGIFWriteOptions options;
    auto back = ReadBack(*AnimationToGIF(anim, options));
    ASSERT_EQ(back->FrameCount(), 3);
    EXPECT_EQ(back->Width(), w);
    EXPECT_EQ(back->Height(), h);
    EXPECT_EQ(LoopOf(*back), 3);
    // Milliseconds become hundredths: 100 gives 10 and 1260 gives 126, while 4 is raised to 1
    // rather than rounded to 0.
    const int delays[] = {10, 1, 126};
    // The last frame is clear where the one before was not: that one is taken away first.
    const int disposals[] = {1, 2, 1};
    const std::vector<uint32_t>* canvases[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        TGIFSubImage& frame = back->Frame(i);
        ASSERT_TRUE(frame.ControlExtension());
        EXPECT_EQ(frame.ControlExtension()->DelayTime(), delays[i]);
        EXPECT_EQ(frame.ControlExtension()->DisposalMethod(), disposals[i]);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t want = (*canvases[i])[size_t(y * w + x)];
                // A pixel with any alpha is expected to keep its RGB, and one with zero alpha is
                // expected to read as transparent.
                ASSERT_EQ(FramePixel(frame, x, y), want >> 24 ? int64_t(want & 0xFFFFFF) : -1)
                    << "frame " << i << " at " << x << "," << y;
            }
    }

    // Optimised: the same facts, a smaller file.
    options.Optimize = true;
    auto slim = AnimationToGIF(anim, options);
    TMemoryStream plain, small;
    AnimationToGIF(anim, TGIFWriteOptions())->SaveToStream(plain);
    slim->SaveToStream(small);
    // The optimised file must be strictly smaller than the plain one, and the loop count and every
    // delay must survive the round trip.
    EXPECT_LT(small.Size(), plain.Size());
    auto slimBack = ReadBack(*slim);
    ASSERT_EQ(slimBack->FrameCount(), 3);
    EXPECT_EQ(LoopOf(*slimBack), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slimBack->Frame(i).ControlExtension()->DelayTime(), delays[i]);
}

TEST(AnimationToGIF, LoopCounts) {
    // 1 plays once: no NETSCAPE block, which other programs would read as one repeat.
    const struct {
        int loops;
        int written;
    } cases[] = {{0, 0}, {1, -1}, {2, 2}, {70000, 65535}};
    for (const auto& c : cases) {
        TListAnimation anim(2, 2, c.loops);
        anim.Add(std::vector<uint32_t>(4, Red), 50);
        anim.Add(std::vector<uint32_t>(4, Blue), 50);
        // Passing {} uses the default write options.
        EXPECT_EQ(LoopOf(*ReadBack(*AnimationToGIF(anim, {}))), c.written) << c.loops << " loops";
    }
}

TEST(AnimationToGIF, ATransparentFrameKeepsItsTransparencyAtFullDepth) {
    // 300 colours and a clear corner: the octree must leave the transparent index room.
    const int w = 20, h = 15;
    TListAnimation anim(w, h, 0);
    std::vector<uint32_t> many(w * h);
    // Multiplying by 40503 and keeping the low 24 bits spreads the 300 pixels over many colours,
    // more than 256 indices can hold. Pixel 0 is then made clear.
    for (int i = 0; i < w * h; ++i) many[size_t(i)] = 0xFF000000u | uint32_t(i * 40503u & 0xFFFFFF);
    many[0] = Clear;
    anim.Add(many, 100);
    anim.Add(many, 100);
    auto back = ReadBack(*AnimationToGIF(anim, {}));
    // Only the clear corner is checked: it must still read as transparent after the colours are
    // reduced.
    EXPECT_EQ(FramePixel(back->Frame(0), 0, 0), -1);
}

TEST(StillToGIF, ColoursAreWhatReduceBitmapGives) {
    const int w = 23, h = 17;
    TBitmap picture(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = picture.ScanLine(y) + 3 * x;
            // In pf24bit the bytes run blue, green, red, so the red channel here is x times y
            // modulo 256.
            p[0] = uint8_t(x * 11), p[1] = uint8_t(y * 15), p[2] = uint8_t((x * y) % 256);
        }
    const struct {
        TColorReduction method;
        TDitherMode dither;
        int depth;
    } cases[] = {{rdCube216, dtNearest, 8}, {rdOctree, dtFloydSteinberg, 4}, {rdGray256, dtStucki, 8}, {rdMonochrome, dtBurkes, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.method));
        // ReduceBitmap is given its own copy, so both conversions start from the same pixels.
        TBitmap source(picture);
        auto reduced = ReduceBitmap(source, c.method, c.dither, c.depth, nullptr);
        ASSERT_EQ(reduced->PixelFormat(), TPixelFormat::pf8bit);
        auto back = ReadBack(*StillToGIF(picture, {c.method, c.dither, c.depth, false}));
        ASSERT_EQ(back->FrameCount(), 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Every reloaded pixel must equal the colour-table entry that ReduceBitmap chose
                // for the same pixel.
                const TRGBQuad q = reduced->ColorTable()[reduced->ScanLine(y)[x]];
                ASSERT_EQ(FramePixel(back->Frame(0), x, y), int64_t(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue)
                    << x << "," << y;
            }
    }
}

TEST(StillToGIF, ClearPixelsStayClearWhateverTheReduction) {
    // Every reduction whose table can be full: the clear corner still needs an index.
    const int w = 40, h = 30;
    TBitmap picture(w, h, TPixelFormat::pf32bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = picture.ScanLine(y) + 4 * x;
            p[0] = uint8_t(x * 6), p[1] = uint8_t(y * 8), p[2] = uint8_t((x * 7 + y * 3) % 256);
            // Only the 4 by 4 corner has zero alpha, which gives the 16 clear pixels counted
            // below.
            p[3] = x < 4 && y < 4 ? 0 : 255;
        }
    picture.SetAlphaFormat(TAlphaFormat::afDefined);
    const TColorReduction methods[] = {rdGray256, rdOctreeSystem, rdHalftone, rdOctree, rdImageQuant, rdCube216};
    for (TColorReduction method : methods) {
        SCOPED_TRACE(int(method));
        auto back = ReadBack(*StillToGIF(picture, {method, dtNearest, 8, false}));
        ASSERT_EQ(back->FrameCount(), 1);
        TGIFSubImage& frame = back->Frame(0);
        EXPECT_EQ(FramePixel(frame, 0, 0), -1);
        EXPECT_EQ(FramePixel(frame, 3, 3), -1);
        int opaque = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) opaque += FramePixel(frame, x, y) >= 0;
        EXPECT_EQ(opaque, w * h - 16) << "only the corner is clear";
    }
}

// Composed throws a logic_error, which EXPECT_THROW would not accept as EOutOfResources. The test
// therefore passes only if the budget, 100000 frames of a million pixels each, is rejected before
// any frame is composed.
TEST(AnimationToGIF, FramesBeyondTheLoadBudgetFailBeforeAnyIsComposed) {
    // 100000 frames of 1000 x 1000: far more than one GIF load may hold.
    class TClaiming : public TListAnimation {
    public:
        TClaiming() : TListAnimation(1000, 1000, 0) {}
        int FrameCount() const override { return 100000; }
        const TBitmap& Composed(int) override { throw std::logic_error("composed before the budget was checked"); }
    } anim;
    EXPECT_THROW(AnimationToGIF(anim, {}), EOutOfResources);
}

// The same rule applies in both units. A stored 0 plays as 10 hundredths or 100 ms, a value below
// 3 hundredths or 30 ms plays as that minimum, and anything at or above it plays unchanged.
TEST(PlayedDelay, OneRuleForHundredthsAndMilliseconds) {
    const struct {
        int stored, played;
    } hundredths[] = {{0, 10}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {500, 500}},
      milliseconds[] = {{0, 100}, {1, 30}, {29, 30}, {30, 30}, {31, 31}, {5000, 5000}};
    for (const auto& c : hundredths) EXPECT_EQ(PlayedDelay(c.stored), c.played) << c.stored;
    for (const auto& c : milliseconds) EXPECT_EQ(PlayedDelayMs(c.stored), c.played) << c.stored << " ms";
}
