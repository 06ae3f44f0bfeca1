// A GIF played as every animation is: frames composed on a transparent canvas by their disposal
// methods, transparent pixels drawing nothing, the loop count and delays as the file states.
#include <gtest/gtest.h>

#include <vector>

#include "formats/gif_animation.h"
#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "platform/bitmap.h"

namespace zapic {
namespace {

// Colours by index: 0 red, 1 green, 2 blue, 3 black (the transparent one where a frame says so).
struct TFrameSpec {
    int left, width;
    std::vector<uint8_t> pixels; // one row
    int disposal;
    bool transparent3;
    int delay; // hundredths
};

std::unique_ptr<TGIFImage> MakeGIF(int width, const std::vector<TFrameSpec>& frames, int loops) {
    auto gif = std::make_unique<TGIFImage>();
    gif->ScreenHeader().ScreenDescriptor.ScreenWidth = uint16_t(width);
    gif->ScreenHeader().ScreenDescriptor.ScreenHeight = 1;
    for (TColor c : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)}) gif->GlobalMap().AppendColor(c);
    for (size_t i = 0; i < frames.size(); ++i) {
        const TFrameSpec& spec = frames[i];
        auto frame = std::make_unique<TGIFSubImage>(gif.get());
        frame->Reposition(spec.left, 0, spec.width, 1);
        std::copy(spec.pixels.begin(), spec.pixels.end(), frame->RowAt(0));
        if (i == 0 && loops >= 0) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
            loop->LoopCount = uint16_t(loops);
            frame->ExtensionItems().AddItem(std::move(loop));
        }
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        control->SetDisposalMethod(spec.disposal);
        control->SetDelayTime(uint16_t(spec.delay));
        if (spec.transparent3) {
            control->SetTransparencyOn(true);
            control->SetTransparentIndex(3);
        }
        frame->ExtensionItems().AddItem(std::move(control));
        gif->AddFrame(std::move(frame));
    }
    return gif;
}

// The canvas as letters: R G B K for opaque red, green, blue, black; . for transparent.
std::string Letters(const TBitmap& canvas) {
    std::string out;
    for (int x = 0; x < canvas.Width(); ++x) {
        const uint8_t* p = canvas.ScanLine(0) + 4 * x;
        if (p[3] == 0) {
            out += '.';
            continue;
        }
        out += p[2] ? 'R' : p[1] ? 'G' : p[0] ? 'B' : 'K';
    }
    return out;
}

TEST(GIFAnimation, FramesComposeByTheirDisposalOnATransparentCanvas) {
    const std::vector<TFrameSpec> frames = {
        {0, 2, {0, 0}, 1, false, 10},        // red on the left half, kept
        {1, 3, {1, 3, 1}, 2, true, 0},       // green with a hole, then cleared to transparent
        {3, 2, {2, 2}, 3, false, 5},         // blue, then the canvas as it was before it
        {0, 1, {3}, 1, true, 2},             // only a transparent pixel: nothing drawn
    };
    std::unique_ptr<TAnimation> animation = GIFAnimation(MakeGIF(6, frames, 0));
    ASSERT_EQ(animation->FrameCount(), 4);
    EXPECT_EQ(animation->LoopCount(), 0);
    const char* expected[] = {"RR....", "RG.G..", "R..BB.", "R....."};
    for (int i : {0, 1, 2, 3, 2, 0, 3, 1}) EXPECT_EQ(Letters(animation->Composed(i)), expected[i]) << "frame " << i;

    EXPECT_EQ(animation->Frame(0).DelayMs, 100);
    EXPECT_EQ(animation->Frame(2).DelayMs, 50);
    EXPECT_EQ(animation->Frame(1).Disposal, TFrameDisposal::fdBackground);
    EXPECT_EQ(animation->Frame(2).Disposal, TFrameDisposal::fdPrevious);
    EXPECT_EQ(animation->Frame(1).StoredDisposal, 2);
    EXPECT_EQ(animation->Frame(1).TransparentIndex, 3);
    EXPECT_EQ(animation->Frame(0).TransparentIndex, -1);
    EXPECT_EQ(animation->Frame(2).Area, Bounds(3, 0, 2, 1));
}

TEST(GIFAnimation, WithoutALoopExtensionItPlaysOnce) {
    const std::vector<TFrameSpec> frames = {{0, 1, {0}, 1, false, 10}, {0, 1, {1}, 1, false, 10}};
    EXPECT_EQ(GIFAnimation(MakeGIF(1, frames, -1))->LoopCount(), 1);
    EXPECT_EQ(GIFAnimation(MakeGIF(1, frames, 3))->LoopCount(), 3);
}

} // namespace
} // namespace zapic
