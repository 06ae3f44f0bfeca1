// Colour-map compaction and SlimImage.
#include <gtest/gtest.h>

#include "gif/compact.h"
#include "gif/slim.h"
#include "gif_test_util.h"

namespace zapic::test {
namespace {

// Builds a frame owned by image, positions it at (left, top) with size w by h, allocates its pixel
// buffer and copies pixels in row order, so pixels is expected to hold w*h colour indices. The
// returned reference stays usable for as long as image keeps the frame.
TGIFSubImage& AddFrame(TGIFImage& image, int left, int top, int w, int h, const Bytes& pixels) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->Reposition(left, top, w, h);
    frame->AllocatePixels();
    std::copy(pixels.begin(), pixels.end(), frame->Pixels());
    // The reference is taken before the move, because frame is empty once ownership passes to
    // image.
    TGIFSubImage& f = *frame;
    image.AddFrame(std::move(frame));
    return f;
}

// Adds a graphic control extension to the frame's extension list and sets its delay and disposal
// method. Transparency is switched on only for a transparent index of 0 or more; the default of -1
// leaves the frame opaque.
TGIFGraphicControlExtension& Control(TGIFSubImage& frame, int delay, int transparent = -1, int disposal = 0) {
    auto gce = std::make_unique<TGIFGraphicControlExtension>(&frame);
    // Kept before the move so the extension can still be set up once the list owns it.
    auto& c = *gce;
    frame.ExtensionItems().AddItem(std::move(gce));
    c.SetDelayTime(uint16_t(delay));
    c.SetDisposalMethod(disposal);
    if (transparent >= 0) {
        c.SetTransparencyOn(true);
        c.SetTransparentIndex(uint8_t(transparent));
    }
    return c;
}

// Copies PixelBytes bytes so a whole frame can be compared with one expected byte list.
Bytes PixelsOf(const TGIFSubImage& f) { return Bytes(f.Pixels(), f.Pixels() + f.PixelBytes()); }

// Pixels use index 0 three times, 1 twice, 2 once and 3 never, so the map is already ranked by
// use. Compact still returns true and sets the sorted flag, but it neither reorders nor drops
// index 3 and the pixels stay as they were.
TEST(Compact, MapAlreadyInOrderOfUseKeepsUnusedEntries) {
    TGIFImage image;
    for (int i = 0; i < 4; ++i) image.GlobalMap().AppendColor(TColor(i * 0x10));
    AddFrame(image, 0, 0, 3, 2, {0, 0, 2, 1, 1, 0});
    EXPECT_TRUE(Compact(image.GlobalMap()));
    EXPECT_EQ(image.GlobalMap().EntryCount(), 4) << "the unused last entry stays";
    EXPECT_TRUE(image.GlobalMap().SortedFlag());
    EXPECT_EQ(PixelsOf(image.Frame(0)), (Bytes{0, 0, 2, 1, 1, 0}));
}

// Ranked by use, old 3 becomes 0, old 1 stays 1, old 2 stays 2 and the unused old 0 goes. The
// pixels {3,3,3,1,1,3,1,2} therefore become {0,0,0,1,1,0,1,2}, and the transparent index 2 stays 2
// because it is remapped with the pixels.
TEST(Compact, SortsByUseRemapsPixelsAndTransparentIndexDropsUnused) {
    TGIFImage image;
    image.GlobalMap().AppendColor(clBlack);
    TGIFSubImage& f = AddFrame(image, 0, 0, 4, 2, {3, 3, 3, 1, 1, 3, 1, 2});
    for (TColor c : {TColor(0x000010), TColor(0x000020), TColor(0x000030), TColor(0x000040)})
        f.LocalMap().AppendColor(c);
    Control(f, 0, 2);
    EXPECT_TRUE(Compact(f.LocalMap()));
    // Use: 3 four times, 1 three times, 2 once, 0 never.
    EXPECT_EQ(f.LocalMap().EntryCount(), 3);
    EXPECT_EQ(PixelsOf(f), (Bytes{0, 0, 0, 1, 1, 0, 1, 2}));
    EXPECT_EQ(f.LocalMap().ColorAt(0), TColor(0x000040));
    EXPECT_EQ(f.LocalMap().ColorAt(1), TColor(0x000020));
    EXPECT_EQ(f.LocalMap().ColorAt(2), TColor(0x000030));
    EXPECT_EQ(f.ControlExtension()->TransparentIndex(), 2);
}

// Compact reports no change for a two-entry global map while the image has no frames, and for a
// one-entry local map.
TEST(Compact, NothingToDoForTinyMapsOrGlobalMapWithoutFrames) {
    TGIFImage image;
    image.GlobalMap().AppendColor(clBlack);
    image.GlobalMap().AppendColor(clWhite);
    EXPECT_FALSE(Compact(image.GlobalMap()));
    TGIFSubImage& f = AddFrame(image, 0, 0, 1, 1, {0});
    f.LocalMap().AppendColor(clBlack);
    EXPECT_FALSE(Compact(f.LocalMap()));
}

// The second frame holds only its transparent index 3, so trimming leaves nothing and the frame is
// removed. Its 25 is added to the first frame's 10, which gives 35.
TEST(Slim, FullyTransparentFrameIsTrimmedAwayAndItsDelayAddedToThePrevious) {
    TGIFImage image;
    for (int i = 0; i < 4; ++i) image.GlobalMap().AppendColor(TColor(i * 0x404040));
    Control(AddFrame(image, 0, 0, 4, 4, Bytes(16, 1)), 10, 3);
    Control(AddFrame(image, 0, 0, 4, 4, Bytes(16, 3)), 25, 3);
    SlimImage(image, soTrim, 6, 0, 8);
    ASSERT_EQ(image.FrameCount(), 1);
    EXPECT_EQ(image.Frame(0).ControlExtension()->DelayTime(), 35);
}

// The screen background index must follow its colour through the remap. Red at index 2 is the most
// used colour and moves, and green at index 3 is used by no pixel but must still stay in the map.
TEST(Compact, TheScreenBackgroundKeepsItsColour) {
    struct Case {
        const char* name;
        int background;
    } cases[] = {{"the colour most used", 2}, {"a colour no pixel uses", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage image;
        for (TColor color : {RGB(0, 0, 255), clWhite, RGB(255, 0, 0), RGB(0, 255, 0)})
            image.GlobalMap().AppendColor(color);
        image.ScreenHeader().ScreenDescriptor.BackgroundColorIndex = uint8_t(c.background);
        // Recorded before compaction so the colour, not the index, is compared afterwards.
        const TColor before = image.ScreenHeader().ScreenBackgroundColor();
        AddFrame(image, 0, 0, 4, 1, {2, 2, 2, 1});
        EXPECT_TRUE(Compact(image.GlobalMap()));
        EXPECT_EQ(image.ScreenHeader().ScreenBackgroundColor(), before);
        EXPECT_LT(image.ScreenHeader().ScreenDescriptor.BackgroundColorIndex, image.GlobalMap().EntryCount());
        // Pixel (0,0) still resolves to red after its index has been renumbered.
        EXPECT_EQ(image.Frame(0).EffectiveColorMap().ColorAt(image.Frame(0).PixelAt(0, 0)), RGB(255, 0, 0));
    }
}

// The blank first frame and the 1x1 pause show only transparent index 3, so both are removed. The
// opaque middle frame inherits the loop and comment blocks in their order, plus a control block
// with 5 + 100 = 105 and without transparency.
TEST(Slim, ARemovedFrameLeavesItsPauseAndLoopToTheNeighbourThatStays) {
    TGIFImage image;
    for (int i = 0; i < 4; ++i) image.GlobalMap().AppendColor(TColor(i * 0x404040));
    // A blank first frame carrying the loop, an opaque frame, then a transparent 1 s pause.
    TGIFSubImage& blank = AddFrame(image, 0, 0, 2, 2, Bytes(4, 3));
    auto loop = std::make_unique<TGIFAppExtNSLoop>(&blank);
    loop->LoopCount = 0;
    blank.ExtensionItems().AddItem(std::move(loop));
    auto comment = std::make_unique<TGIFCommentExtension>(&blank);
    comment->TextLines = {"made by hand"};
    blank.ExtensionItems().AddItem(std::move(comment));
    Control(blank, 5, 3);
    TGIFSubImage& opaque = AddFrame(image, 0, 0, 2, 2, Bytes(4, 1));
    Control(AddFrame(image, 0, 0, 1, 1, {3}), 100, 3);
    SlimImage(image, soTrim, 6, 0, 8);
    ASSERT_EQ(image.FrameCount(), 1);
    // The surviving frame is the original opaque object, not a copy.
    ASSERT_EQ(&image.Frame(0), &opaque);
    TGIFExtensionList& list = opaque.ExtensionItems();
    // Three items: the loop block, the comment and the control block that carries the combined
    // delay.
    ASSERT_EQ(list.ItemCount(), 3);
    EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(list.Extension(0)), nullptr);
    EXPECT_NE(dynamic_cast<TGIFCommentExtension*>(list.Extension(1)), nullptr);
    ASSERT_NE(opaque.ControlExtension(), nullptr);
    EXPECT_EQ(opaque.ControlExtension()->DelayTime(), 105);
    EXPECT_FALSE(opaque.IsTransparent());
    // Every moved extension must name its new frame as owner.
    for (int e = 0; e < list.ItemCount(); ++e) EXPECT_EQ(list.Extension(e)->OwnerFrame(), &opaque);
}

TEST(Slim, TrimKeepsTheRectangleThatHoldsVisiblePixels) {
    TGIFImage image;
    for (int i = 0; i < 4; ++i) image.GlobalMap().AppendColor(TColor(i * 0x404040));
    // 5 x 4, transparent 0, visible pixels at (1,1), (3,1) and (2,2).
    TGIFSubImage& f = AddFrame(image, 2, 3, 5, 4, {0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0});
    Control(f, 0, 0);
    TrimTransparentBorders(f);
    EXPECT_EQ(f.Left(), 3);
    EXPECT_EQ(f.Top(), 4);
    EXPECT_EQ(f.Width(), 3);
    EXPECT_EQ(f.Height(), 2);
    EXPECT_EQ(PixelsOf(f), (Bytes{1, 0, 2, 0, 3, 0}));
}

TEST(Slim, FrameIdenticalToThePreviousTurnsTransparent) {
    TGIFImage image;
    for (int i = 0; i < 3; ++i) image.GlobalMap().AppendColor(TColor(i * 0x404040));
    const Bytes px{0, 1, 2, 2, 1, 0};
    AddFrame(image, 0, 0, 3, 2, px);
    TGIFSubImage& second = AddFrame(image, 0, 0, 3, 2, px);
    // The second frame repeats the first pixel for pixel, so merging masks all of it. The
    // three-entry map has no spare index, so transparency needs the new entry 3, and the first
    // frame is left untouched.
    SlimImage(image, soMerge, 6, 0, 8);
    ASSERT_TRUE(second.IsTransparent());
    const int t = second.ControlExtension()->TransparentIndex();
    EXPECT_EQ(t, 3) << "a new black entry";
    EXPECT_EQ(PixelsOf(second), Bytes(6, uint8_t(t)));
    EXPECT_EQ(PixelsOf(image.Frame(0)), px);
}

TEST(Slim, MergeWithLocalMapsComparesColoursNotIndices) {
    TGIFImage image;
    image.GlobalMap().AppendColor(clBlack);
    // Frame a shows blue then green. Frame b's pixels {1,1} both resolve to blue through b's own
    // map.
    TGIFSubImage& a = AddFrame(image, 0, 0, 2, 1, {0, 1});
    a.LocalMap().AppendColor(TColor(0x0000FF));
    a.LocalMap().AppendColor(TColor(0x00FF00));
    TGIFSubImage& b = AddFrame(image, 0, 0, 2, 1, {1, 1});
    b.LocalMap().AppendColor(TColor(0x00FF00));
    b.LocalMap().AppendColor(TColor(0x0000FF));
    // Pixel 0 shows blue in both frames and is masked; it becomes 2, one past b's two entries.
    // Pixel 1 has index 1 in both frames but shows green in a and blue in b, so it stays.
    MaskUnchangedPixels(b, a);
    ASSERT_TRUE(b.IsTransparent());
    EXPECT_EQ(PixelsOf(b), (Bytes{2, 1})) << "only the first pixel shows the same colour";
}

TEST(Slim, SharedTransparentIndexIsNotOneTheFrameShows) {
    TGIFImage image;
    for (int i = 0; i < 3; ++i) image.GlobalMap().AppendColor(TColor(i * 0x404040));
    // The first frame makes index 2 transparent.
    Control(AddFrame(image, 0, 0, 1, 1, {0}), 0, 2);
    TGIFSubImage& f = AddFrame(image, 0, 0, 2, 1, {2, 1});
    // f shows index 2, so 2 cannot be reused and the first free index past the three entries, 3,
    // is returned.
    EXPECT_EQ(FreeTransparentIndex(f), 3);
    TGIFSubImage& g = AddFrame(image, 0, 0, 2, 1, {0, 1});
    // g shows only 0 and 1, so the existing transparent index 2 can be shared.
    EXPECT_EQ(FreeTransparentIndex(g), 2);
}

TEST(Slim, CleanupDropsCommentsAndNeedlessControlBlocks) {
    TGIFImage image;
    for (int i = 0; i < 2; ++i) image.GlobalMap().AppendColor(TColor(i * 0x404040));
    TGIFSubImage& f = AddFrame(image, 0, 0, 1, 1, {1});
    // A control block with zero delay and no transparency, which cleanup removes along with the
    // comment.
    Control(f, 0);
    auto comment = std::make_unique<TGIFCommentExtension>(&f);
    comment->TextLines.push_back("hello");
    f.ExtensionItems().AddItem(std::move(comment));
    // This frame's 50 delay keeps its control block alive.
    Control(AddFrame(image, 0, 0, 1, 1, {0}), 50);
    SlimImage(image, soCleanup, 6, 0, 8);
    EXPECT_EQ(image.Frame(0).ExtensionItems().ItemCount(), 0);
    EXPECT_EQ(image.Frame(1).ExtensionItems().ItemCount(), 1) << "a delay is kept";
}

TEST(Slim, ReduceWithGivenPaletteWithoutCleanupFailsAndReportsEnd) {
    TGIFImage image;
    image.GlobalMap().AppendColor(clBlack);
    AddFrame(image, 0, 0, 1, 1, {0});
    std::vector<std::pair<TProgressStage, int>> progress;
    // Records each stage and percent reported while optimizing.
    image.OnProgress = [&](void*, TProgressStage s, uint8_t p, bool, const TRect&, const std::string& m) {
        EXPECT_EQ(m, "Optimizing...");
        progress.emplace_back(s, p);
    };
    // Reduce without cleanup must throw, and the last progress report before the throw is the
    // ending stage at 0.
    EXPECT_THROW(SlimImage(image, soReduce, 9, 0, 8), GIFException);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(TProgressStage::psEnding, 0));
    EXPECT_NO_THROW(SlimImage(image, soReduce | soCleanup, 9, 0, 8));
}


TEST(Compact, PlainTextKeepsItsColours) {
    TGIFImage image;
    for (TColor color : {RGB(0, 0, 255), clWhite, RGB(255, 0, 0), RGB(0, 255, 0), RGB(9, 9, 9)})
        image.GlobalMap().AppendColor(color);
    // Red (index 2) is the colour pixels use most, so compaction is expected to renumber it.
    TGIFSubImage& f = AddFrame(image, 0, 0, 4, 1, {2, 2, 2, 1});
    // Foreground: a colour pixels use, renumbered; background: one no pixel uses.
    auto text = std::make_unique<TGIFTextExtension>(&f);
    text->TextBlock.ForegroundColorIndex = 2;
    // Index 4 holds (9,9,9), which no pixel uses.
    text->TextBlock.BackgroundColorIndex = 4;
    TGIFTextExtension& t = *text;
    f.ExtensionItems().AddItem(std::move(text));
    // Both text block indices must stay inside the map and still resolve to the same colours after
    // compaction.
    EXPECT_TRUE(Compact(image.GlobalMap()));
    ASSERT_LT(t.TextBlock.ForegroundColorIndex, image.GlobalMap().EntryCount());
    ASSERT_LT(t.TextBlock.BackgroundColorIndex, image.GlobalMap().EntryCount());
    EXPECT_EQ(image.GlobalMap().ColorAt(t.TextBlock.ForegroundColorIndex), RGB(255, 0, 0));
    EXPECT_EQ(image.GlobalMap().ColorAt(t.TextBlock.BackgroundColorIndex), RGB(9, 9, 9));
    EXPECT_EQ(image.Frame(0).EffectiveColorMap().ColorAt(image.Frame(0).PixelAt(0, 0)), RGB(255, 0, 0));
}

TEST(Slim, CleanupKeepsApplicationBlocksItDoesNotKnow) {
    TGIFImage image;
    for (int i = 0; i < 2; ++i) image.GlobalMap().AppendColor(TColor(i * 0x404040));
    TGIFSubImage& f = AddFrame(image, 0, 0, 1, 1, {1});
    auto app = std::make_unique<TGIFUnknownAppExtension>(&f);
    app->AppIdentity = MakeAppIdentity("XMP DataXMP");
    f.ExtensionItems().AddItem(std::move(app));
    // An extension with label 0x99 that the library has no class for.
    f.ExtensionItems().AddItem(std::make_unique<TGIFUnknownExtension>(&f, uint8_t(0x99)));
    SlimImage(image, soCleanup, 6, 0, 8);
    // Cleanup keeps both blocks in their order.
    ASSERT_EQ(f.ExtensionItems().ItemCount(), 2);
    EXPECT_NE(dynamic_cast<TGIFUnknownAppExtension*>(f.ExtensionItems().Extension(0)), nullptr);
    EXPECT_NE(dynamic_cast<TGIFUnknownExtension*>(f.ExtensionItems().Extension(1)), nullptr);
}

TEST(Slim, AFrameThatClearsItselfIsNeitherCutDownNorRemoved) {
    TGIFImage image;
    for (int i = 0; i < 4; ++i) image.GlobalMap().AppendColor(TColor(i * 0x404040));
    // An opaque first frame that fills the 4x4 screen.
    Control(AddFrame(image, 0, 0, 4, 4, Bytes(16, 1)), 10);
    // A square in the middle on transparency, then cleared whole; then a blank pause.
    Bytes square(16, 3);
    // Indices 5 and 6 are (1,1) and (2,1) in a row width of 4.
    square[5] = square[6] = 2;
    TGIFSubImage& clearing = AddFrame(image, 0, 0, 4, 4, square);
    // Disposal 2 with transparent index 3, so this frame's area is cleared after it is shown.
    Control(clearing, 10, 3, 2);
    Control(AddFrame(image, 0, 0, 4, 4, Bytes(16, 3)), 30, 3);
    // Trimming must neither crop the clearing frame nor drop the blank pause that follows it, and
    // the first frame's delay stays 10.
    SlimImage(image, soTrim, 6, 0, 8);
    ASSERT_EQ(image.FrameCount(), 3) << "the pause after a cleared screen shows the cleared screen";
    EXPECT_EQ(clearing.Width(), 4);
    EXPECT_EQ(clearing.Height(), 4);
    EXPECT_EQ(image.Frame(0).ControlExtension()->DelayTime(), 10);
}

} // namespace
} // namespace zapic::test
