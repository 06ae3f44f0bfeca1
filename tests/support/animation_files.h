/*
 * Builds the same small animation as a file in GIF, WebP or APNG, to be used as a test fixture.
 * AnimationFile picks one writer per format. GIF is built here from a TGIFImage; WebP and APNG are
 * handed to the test builders with the delays turned into each format's own timing. FormatLabel
 * and Extension name the format for parametrised test labels and for file names.
 */
#pragma once
// The same small animation written in each animated format, so that a behaviour of the one
// player or the one opening road is tested once, as a table over GIF, WebP and APNG. Frame i
// fills the whole canvas with colours[i] (opaque 0xRRGGBB); delays are in milliseconds (a GIF
// stores them in hundredths); loops 0: forever.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_extensions.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "platform/stream.h"
#include "tests/platform/animation_fixtures.h"

namespace zapic::test {

enum class TAnimationFormat { GIF, WebP, APNG };

// Gives the readable name that appears in the name of each parametrised test.
inline const char* FormatLabel(TAnimationFormat format) {
    switch (format) {
    case TAnimationFormat::GIF: return "GIF";
    case TAnimationFormat::WebP: return "WebP";
    case TAnimationFormat::APNG: return "APNG";
    }
    return "?";
}

inline std::vector<uint8_t> GIFAnimationFile(int width, int height, const std::vector<uint32_t>& colours,
                                             const std::vector<int>& delaysMs, int loops) {
    TGIFImage image;
    image.ScreenHeader().ScreenDescriptor.ScreenWidth = uint16_t(width);
    image.ScreenHeader().ScreenDescriptor.ScreenHeight = uint16_t(height);
    // Global colour entry i is colours[i], so writing index i in frame i shows that colour.
    for (uint32_t c : colours) image.GlobalMap().AppendColor(RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
    for (size_t i = 0; i < colours.size(); ++i) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->Reposition(0, 0, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) frame->RowAt(y)[x] = uint8_t(i);
        // The loop extension goes only on the first frame, and only when loops is not 1; a single
        // play is written with no extension at all.
        if (i == 0 && loops != 1) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
            loop->LoopCount = uint16_t(loops);
            frame->ExtensionItems().AddItem(std::move(loop));
        }
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        // Integer division drops any part below 10 ms: 105 ms becomes 10 hundredths, and 10 ms
        // becomes 1.
        control->SetDelayTime(uint16_t(delaysMs[i] / 10));
        // Disposal method 1 leaves the frame in place when the next one is drawn.
        control->SetDisposalMethod(1);
        frame->ExtensionItems().AddItem(std::move(control));
        image.AddFrame(std::move(frame));
    }
    TMemoryStream out;
    image.SaveToStream(out);
    return out.TakeBytes();
}

inline std::vector<uint8_t> AnimationFile(TAnimationFormat format, int width, int height,
                                          const std::vector<uint32_t>& colours, const std::vector<int>& delaysMs,
                                          int loops) {
    using namespace testing_util;
    switch (format) {
    case TAnimationFormat::GIF: return GIFAnimationFile(width, height, colours, delaysMs, loops);
    case TAnimationFormat::WebP: {
        std::vector<TArgbFrame> frames;
        std::vector<int> ends;
        int end = 0;
        for (size_t i = 0; i < colours.size(); ++i) {
            // Each frame has width * height pixels, with alpha forced fully opaque.
            frames.push_back(TArgbFrame(size_t(width * height), 0xFF000000u | colours[i]));
            // The WebP builder takes the running end time of each frame, not its delay: delays
            // 100, 10 and 500 give ends of 100, 110 and 610.
            ends.push_back(end += delaysMs[i]);
        }
        return MakeWebPAnimation(width, height, frames, ends, loops);
    }
    case TAnimationFormat::APNG: {
        std::vector<TAPNGTestFrame> frames;
        for (size_t i = 0; i < colours.size(); ++i) {
            TAPNGTestFrame f = SolidFrame(0, 0, width, height, 0xFF000000u | colours[i]);
            // The delay is written as delayNum/1000 seconds, so a millisecond value passes through
            // unchanged.
            f.delayNum = uint16_t(delaysMs[i]);
            f.delayDen = 1000;
            frames.push_back(f);
        }
        return TAPNGBuilder(width, height).Animation(frames, uint32_t(loops));
    }
    }
    return {};
}

// The file name extension of the format.
inline std::string Extension(TAnimationFormat format) {
    switch (format) {
    case TAnimationFormat::GIF: return ".gif";
    case TAnimationFormat::WebP: return ".webp";
    // APNG files share the plain PNG extension.
    case TAnimationFormat::APNG: return ".png";
    }
    return "";
}

} // namespace zapic::test
