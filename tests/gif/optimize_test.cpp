// OptimizeAnimation: what the animation shows, moment by moment, stays the same (checked by
// giflib's decoding, not ours); the file never grows; blocks stay with their frames.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "gif/animation_gif.h"
#include "gif/compact.h"
#include "gif/gif_extensions.h"
#include "gif/gif_image.h"
#include "gif/optimize.h"
#include "gif/slim.h"
#include "tests/gif/playback.h"

using namespace zapic;
using zapic::test::PlaybackOf;
using zapic::test::Written;

namespace {

// One frame's rectangle, graphic control values and pixel indices, in row order. A Transparent of
// -1 turns transparency off: only a value of 0 or more sets the index. Delay is in hundredths of a
// second.
struct TFrameSpec {
    int Left, Top, Width, Height;
    int Disposal = 1;
    int Delay = 5;
    int Transparent = -1;
    std::vector<uint8_t> Pixels;
    std::vector<uint32_t> LocalColors;  // 0xRRGGBB; none: the global table
};

// Swaps the red and blue bytes so that the spec's 0xRRGGBB puts red in TColor's low byte. For
// example, 0xFF0000 becomes 0x0000FF, and 0x204080 becomes 0x804020.
TColor ColorOf(uint32_t rgb) { return TColor(((rgb >> 16) & 255) | (rgb & 0xFF00) | ((rgb & 255) << 16)); }

// Frames are added in spec order. Each gets its rectangle, its own pixels, any local colours and
// exactly one graphic control extension, so every case starts with a known block layout.
std::unique_ptr<TGIFImage> MakeGIF(int w, int h, const std::vector<uint32_t>& global, const std::vector<TFrameSpec>& frames) {
    auto image = std::make_unique<TGIFImage>();
    image->ScreenHeader().ScreenDescriptor.ScreenWidth = uint16_t(w);
    image->ScreenHeader().ScreenDescriptor.ScreenHeight = uint16_t(h);
    for (uint32_t c : global) image->GlobalMap().AppendColor(ColorOf(c));
    for (const TFrameSpec& s : frames) {
        auto frame = std::make_unique<TGIFSubImage>(image.get());
        frame->Reposition(s.Left, s.Top, s.Width, s.Height);
        // Pixel storage is sized from the rectangle just set, before the spec's indices are copied
        // into it.
        frame->AllocatePixels();
        std::copy(s.Pixels.begin(), s.Pixels.end(), frame->Pixels());
        for (uint32_t c : s.LocalColors) frame->LocalMap().AppendColor(ColorOf(c));
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        control->SetDelayTime(uint16_t(s.Delay));
        control->SetDisposalMethod(s.Disposal);
        if (s.Transparent >= 0) {
            control->SetTransparencyOn(true);
            control->ControlBlock.TransparentColorIndex = uint8_t(s.Transparent);
        }
        frame->ExtensionItems().AddItem(std::move(control));
        image->AddFrame(std::move(frame));
    }
    return image;
}

// Parses written bytes into a fresh image, so checks see what the file holds rather than the
// objects the optimiser changed.
std::unique_ptr<TGIFImage> Reload(const std::vector<uint8_t>& bytes) {
    auto image = std::make_unique<TGIFImage>();
    TMemoryStream stream(bytes);
    image->LoadFromStream(stream);
    return image;
}

// A square of `size` at (x, y) of index `ink` on a frame of index `paper`.
std::vector<uint8_t> Square(int w, int h, int x, int y, int size, uint8_t ink, uint8_t paper) {
    // Every pixel starts as paper. The loops stop at w and h, so a square reaching past an edge is
    // cut off: with w = 48, x = 40 and size 10, only columns 40 to 47 get ink.
    std::vector<uint8_t> p(size_t(w) * h, paper);
    for (int j = y; j < std::min(h, y + size); ++j)
        for (int i = x; i < std::min(w, x + size); ++i) p[size_t(j) * w + i] = ink;
    return p;
}

// Background of colour 0, then frames each clearing themselves after showing a square on
// transparency: the source shows the squares on nothing from the second one on.
std::unique_ptr<TGIFImage> SquaresClearingThemselves(int frames) {
    const int w = 48, h = 40;
    std::vector<TFrameSpec> specs;
    // The first frame covers the whole screen with index 0, keeps itself (disposal 1) and has no
    // transparency.
    specs.push_back({0, 0, w, h, 1, 5, -1, std::vector<uint8_t>(size_t(w) * h, 0), {}});
    for (int i = 1; i < frames; ++i)
        specs.push_back({0, 0, w, h, 2, 5, 3, Square(w, h, (i * 5) % 36, (i * 3) % 28, 10, uint8_t(1 + i % 2), 3), {}});
    return MakeGIF(w, h, {0x204080, 0xFF0000, 0x00FF00, 0x000000}, specs);
}

// Frames of random shapes over a textured background with every disposal, transparency,
// and, with `local`, a table of its own per frame (more colours than one table holds).
std::unique_ptr<TGIFImage> Busy(unsigned seed, bool local) {
    // A fixed seed makes every case build the same image on every run.
    std::mt19937 rng(seed);
    const int w = 64, h = 48;
    std::vector<uint32_t> global;
    // The generator's output is masked to 24 bits, so each entry is a plain 0xRRGGBB value.
    for (int i = 0; i < 32; ++i) global.push_back(uint32_t(rng()) & 0xFFFFFF);
    std::vector<TFrameSpec> specs;
    std::vector<uint8_t> background(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) background[size_t(y) * w + x] = uint8_t((x / 8 + y / 6) % 7);
    specs.push_back({0, 0, w, h, 1, 4, -1, background, {}});
    for (int i = 1; i < 14; ++i) {
        // fw lies in 8..47 and fh in 6..35. The remainder on the next line ranges over 0..w-fw, so
        // each rectangle stays inside the 64x48 screen.
        const int fw = 8 + int(rng() % 40), fh = 6 + int(rng() % 30);
        const int fx = int(rng() % unsigned(w - fw + 1)), fy = int(rng() % unsigned(h - fh + 1));
        // Disposal is 1, 2 or 3. Delay is 3 to 6. Half the frames make index 31 transparent.
        TFrameSpec s{fx, fy, fw, fh, 1 + int(rng() % 3), 3 + int(rng() % 4), int(rng() % 2) ? 31 : -1, {}, {}};
        s.Pixels.resize(size_t(fw) * fh);
        // Indices are 0 to 8, plus 20 on about one pixel in four, giving 20 to 28. So index 31
        // only appears where the transparency step below puts it.
        for (size_t k = 0; k < s.Pixels.size(); ++k) s.Pixels[k] = uint8_t((k / 5 + size_t(i)) % 9 + (rng() % 4 == 0 ? 20 : 0));
        if (s.Transparent >= 0)
            for (size_t k = 0; k < s.Pixels.size(); k += 3) s.Pixels[k] = 31;
        if (local) {
            // Thirty-two random colours of the frame's own, so the same index means a different
            // colour in each frame.
            for (int c = 0; c < 32; ++c) s.LocalColors.push_back(uint32_t(rng()) & 0xFFFFFF);
        }
        specs.push_back(std::move(s));
    }
    return MakeGIF(w, h, global, specs);
}

} // namespace

// Each case's source bytes are taken before OptimizeAnimation runs, because the optimiser rewrites
// the image in place. The source and optimised files are then compared screen by screen.
TEST(OptimizeAnimation, EveryMomentStaysTheSame) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TGIFImage>()> make;
    };
    const Case cases[] = {
        {"squares clearing themselves", [] { return SquaresClearingThemselves(30); }},
        {"busy, one table", [] { return Busy(1, false); }},
        {"busy, one table, other shapes", [] { return Busy(7, false); }},
        {"busy, one table, pixels the next frame clears", [] { return Busy(4, false); }},
        {"busy, a table per frame", [] { return Busy(3, true); }},
        {"busy, a table per frame, other shapes", [] { return Busy(11, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TGIFImage> image = c.make();
        const std::vector<uint8_t> source = Written(*image);
        const TOptimizeResult r = OptimizeAnimation(*image);
        const std::vector<uint8_t> optimised = Written(*image);
        // The reported sizes must equal what Written produces before and after, not an estimate.
        EXPECT_EQ(r.BytesBefore, source.size());
        EXPECT_EQ(r.BytesAfter, optimised.size());
        EXPECT_LE(optimised.size(), source.size());
        const test::TPlayback before = PlaybackOf(source), after = PlaybackOf(optimised);
        // This is asserted rather than expected, because the loop below indexes both lists by the
        // same position.
        ASSERT_EQ(before.Screens.size(), after.Screens.size());
        for (size_t s = 0; s < before.Screens.size(); ++s) {
            EXPECT_EQ(before.Screens[s].Hundredths, after.Screens[s].Hundredths) << "screen " << s;
            EXPECT_TRUE(before.Screens[s].Pixels == after.Screens[s].Pixels) << "screen " << s;
        }
    }
}

TEST(OptimizeAnimation, ClearingFramesAreNotTrimmedIntoShowingTheBackground) {
    // Disposal "restore to background" clears the frame's whole rectangle: a frame cut down to
    // its square would leave the first frame's colour around the next square.
    std::unique_ptr<TGIFImage> image = SquaresClearingThemselves(6);
    const test::TPlayback before = PlaybackOf(Written(*image));
    OptimizeAnimation(*image);
    const test::TPlayback after = PlaybackOf(Written(*image));
    // The check below reads screen 2, so at least three screens are needed.
    ASSERT_GE(after.Screens.size(), 3u);
    // Frame 2's square starts at (10, 6), so the corner is outside it. A trimmed frame would show
    // the first frame's index 0 colour there.
    EXPECT_EQ(after.Screens[2].Pixels[0], 0u) << "the corner shows nothing on the third screen";
    EXPECT_TRUE(before.Screens == after.Screens);
}

TEST(OptimizeAnimation, IsSmallerThanTheSpecifiedSlimmingOnAPlainEncoding) {
    // The same seed gives two identical images, one for each method, so only the method differs.
    std::unique_ptr<TGIFImage> a = Busy(5, false);
    std::unique_ptr<TGIFImage> b = Busy(5, false);
    OptimizeAnimation(*a);
    SlimImage(*b, FullSlim, 6, 0, 8);
    // Strictly smaller, not merely equal.
    EXPECT_LT(Written(*a).size(), Written(*b).size());
}

TEST(OptimizeAnimation, NeverGrowsAFile) {
    // One pixel, optimised: there is nothing more to gain, and a second pass leaves the image
    // as it is, byte for byte.
    std::unique_ptr<TGIFImage> dot = MakeGIF(1, 1, {0xFFFFFF, 0x000000}, {{0, 0, 1, 1, 1, 0, -1, {1}, {}}});
    OptimizeAnimation(*dot);
    const std::vector<uint8_t> once = Written(*dot);
    const TOptimizeResult again = OptimizeAnimation(*dot);
    // The second pass must report no change, equal sizes and identical bytes.
    EXPECT_FALSE(again.Changed);
    EXPECT_EQ(again.BytesAfter, again.BytesBefore);
    EXPECT_EQ(Written(*dot), once);

    // Both seeds are even, so both images get a colour table per frame.
    for (unsigned seed : {2u, 6u}) {
        std::unique_ptr<TGIFImage> busy = Busy(seed, seed % 2 == 0);
        const size_t source = Written(*busy).size();
        OptimizeAnimation(*busy);
        const std::vector<uint8_t> first = Written(*busy);
        EXPECT_LE(first.size(), source);
        OptimizeAnimation(*busy);
        // A second pass may still shrink the file, but it must not grow it.
        EXPECT_LE(Written(*busy).size(), first.size());
    }
}

TEST(OptimizeAnimation, FramesThatShowTheSameJoinWhenTheirTimeAddsUp) {
    // Two 8x8 pictures with a 3x3 square of index 1, at (1, 1) and at (4, 4).
    const std::vector<uint8_t> a = Square(8, 8, 1, 1, 3, 1, 0), b = Square(8, 8, 4, 4, 3, 1, 0);
    // 5 + 5 hundredths play as 10; 1 + 1 play as 3 + 3, which 2 would not.
    std::unique_ptr<TGIFImage> image = MakeGIF(8, 8, {0xFFFFFF, 0xFF0000},
                                               {{0, 0, 8, 8, 1, 5, -1, a, {}},
                                                {0, 0, 8, 8, 1, 5, -1, a, {}},
                                                {0, 0, 8, 8, 1, 1, -1, b, {}},
                                                {0, 0, 8, 8, 1, 1, -1, b, {}}});
    OptimizeAnimation(*image);
    // Four frames become three. The two `a` frames merge into one of 10 hundredths, and the two
    // `b` frames stay apart at 1 each.
    ASSERT_EQ(image->FrameCount(), 3);
    EXPECT_EQ(image->Frame(0).ControlExtension()->DelayTime(), 10);
    EXPECT_EQ(image->Frame(1).ControlExtension()->DelayTime(), 1);
    EXPECT_EQ(image->Frame(2).ControlExtension()->DelayTime(), 1);
}

TEST(OptimizeAnimation, BlocksStayWithTheirFramesInOrder) {
    std::unique_ptr<TGIFImage> image = Busy(4, false);
    TGIFSubImage& second = image->Frame(1);
    auto comment = std::make_unique<TGIFCommentExtension>(&second);
    comment->TextLines = {"made by hand"};
    // Frame 1's blocks end up in this order: comment, application extension, the original graphic
    // control, then the unknown extension appended last.
    second.ExtensionItems().InsertItem(0, std::move(comment));
    auto app = std::make_unique<TGIFUnknownAppExtension>(&second);
    app->AppIdentity = MakeAppIdentity("XMP DataXMP");
    app->DataBlocks.emplace_back(3);
    app->DataBlocks.back().BlockData = {1, 2, 3};
    second.ExtensionItems().InsertItem(1, std::move(app));
    auto unknown = std::make_unique<TGIFUnknownExtension>(&second, uint8_t(0x99));
    unknown->DataBlocks.emplace_back(2);
    second.ExtensionItems().AddItem(std::move(unknown));
    // The text extension goes first on frame 3, so after reloading it must still be Extension(0)
    // there.
    auto text = std::make_unique<TGIFTextExtension>(&image->Frame(3));
    text->TextLines = {"hello"};
    text->TextBlock.ForegroundColorIndex = 5;
    text->TextBlock.BackgroundColorIndex = 6;
    image->Frame(3).ExtensionItems().InsertItem(0, std::move(text));
    // The colours at 5 and 6 are kept rather than the indices. The check after reload is by
    // colour, so the text block's indices may be renumbered as long as they still reach the same
    // colours.
    const uint32_t foreground = image->GlobalMap().ColorAt(5), background = image->GlobalMap().ColorAt(6);

    // Lists a frame's extensions by class name in order, leaving out graphic control extensions,
    // which are not part of this comparison.
    auto names = [](const TGIFSubImage& f) {
        std::vector<std::string> n;
        for (int e = 0; e < f.ExtensionItems().ItemCount(); ++e) {
            const TGIFExtension* x = f.ExtensionItems().Extension(e);
            if (!dynamic_cast<const TGIFGraphicControlExtension*>(x)) n.push_back(x->ClassName());
        }
        return n;
    };
    std::vector<std::vector<std::string>> before;
    for (int i = 0; i < image->FrameCount(); ++i) before.push_back(names(image->Frame(i)));

    // Asserting Changed makes sure the blocks went through a rewrite and were not just left alone.
    ASSERT_TRUE(OptimizeAnimation(*image).Changed);
    // The image is reloaded from bytes so that order and ownership are checked as they are
    // written.
    std::unique_ptr<TGIFImage> back = Reload(Written(*image));
    ASSERT_EQ(back->FrameCount(), int(before.size()));
    for (int i = 0; i < back->FrameCount(); ++i) EXPECT_EQ(names(back->Frame(i)), before[size_t(i)]) << "frame " << i;
    auto* kept = dynamic_cast<TGIFTextExtension*>(back->Frame(3).ExtensionItems().Extension(0));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(back->GlobalMap().ColorAt(kept->TextBlock.ForegroundColorIndex), foreground);
    EXPECT_EQ(back->GlobalMap().ColorAt(kept->TextBlock.BackgroundColorIndex), background);
}

TEST(OptimizeAnimation, LossyStaysWithinItsToleranceAndIsSmaller) {
    // A grainy picture sliding by: lossless has little to take.
    const int w = 80, h = 60;
    std::vector<uint32_t> greys;
    // Index i is grey i*4 in each channel, because 0x010101 copies the value into all three bytes.
    // For example, index 10 gives 0x282828.
    for (int i = 0; i < 64; ++i) greys.push_back(uint32_t(i * 4) * 0x010101u);
    std::mt19937 rng(9);
    // The grain is 20 columns wider than the screen. Frame 7 reads from column 14, which stays
    // inside it.
    std::vector<uint8_t> grain(size_t(w + 20) * h);
    // Grain indices are 20 to 43, so neighbouring pixels differ by small grey steps.
    for (uint8_t& g : grain) g = uint8_t(20 + rng() % 24);
    std::vector<TFrameSpec> specs;
    for (int i = 0; i < 8; ++i) {
        std::vector<uint8_t> p(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = grain[size_t(y) * (w + 20) + x + i * 2];
        specs.push_back({0, 0, w, h, 1, 5, -1, p, {}});
    }
    // Two identical images: one optimised losslessly, the other with Lossy = 60.
    std::unique_ptr<TGIFImage> lossless = MakeGIF(w, h, greys, specs), lossy = MakeGIF(w, h, greys, specs);
    const test::TPlayback source = PlaybackOf(Written(*lossless));
    OptimizeAnimation(*lossless);
    TOptimizeOptions options;
    options.Lossy = 60;
    OptimizeAnimation(*lossy, options);
    // Lossy must come in under 90% of the lossless size. The integer arithmetic is size * 9 / 10.
    EXPECT_LT(Written(*lossy).size(), Written(*lossless).size() * 9 / 10);

    const test::TPlayback shown = PlaybackOf(Written(*lossy));
    ASSERT_EQ(shown.Screens.size(), source.Screens.size());
    const int tolerance = LossyTolerance(60);
    int worst = 0;
    for (size_t s = 0; s < source.Screens.size(); ++s)
        for (size_t k = 0; k < source.Screens[s].Pixels.size(); ++k) {
            const uint32_t a = source.Screens[s].Pixels[k], b = shown.Screens[s].Pixels[k];
            int d = 0;
            // Sums the absolute differences of the three 8-bit channels. For example, 0x282828
            // against 0x2C2C2C gives 4 + 4 + 4 = 12.
            for (int shift = 0; shift < 24; shift += 8) d += std::abs(int(a >> shift & 255) - int(b >> shift & 255));
            worst = std::max(worst, d);
        }
    // A worst of 0 would mean the lossy setting left every shown pixel alone.
    EXPECT_GT(worst, 0) << "lossy changed nothing";
    EXPECT_LE(worst, tolerance);
}
