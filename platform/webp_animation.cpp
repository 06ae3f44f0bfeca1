#include "platform/webp_animation.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include <webp/demux.h>

#include "platform/animation_cache.h"
#include "platform/color_profile.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/webp_handles.h"

namespace zapic {

namespace {

[[noreturn]] void Fail(const char* why) { throw EInvalidGraphic(std::string("WebP animation is not valid: ") + why); }

class TWebPAnimation final : public TAnimation {
public:
    TWebPAnimation(TPixelBlock file, int64_t cacheBytes) : file_(std::move(file)), cacheBytes_(cacheBytes) {}

    // The file's bytes back, when the animation is not to be used.
    TPixelBlock TakeFile() { return std::move(file_); }

    // False for a still picture or a single frame.
    bool Open() {
        const WebPData data{file_.data(), file_.size()};
        // The canvas size is checked before the animation decoder allocates two canvases.
        TWebPDemux demux(WebPDemux(&data));
        if (!demux) Fail("the file ends too early or is damaged");
        if (!(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG)) return false;
        width_ = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
        height_ = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
        CheckDecodeSize("WebP", width_, height_, 32);
        loopCount_ = int(WebPDemuxGetI(demux.get(), WEBP_FF_LOOP_COUNT));
        const int count = int(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
        if (count < 2) return false;
        frames_.reserve(size_t(count));
        WebPIterator it;
        for (int n = 1; n <= count; ++n) {
            if (!WebPDemuxGetFrame(demux.get(), n, &it)) Fail("a frame is damaged");
            TAnimationFrame f;
            f.DelayMs = it.duration;
            f.Area = Bounds(it.x_offset, it.y_offset, it.width, it.height);
            f.Disposal = it.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND ? TFrameDisposal::fdBackground
                                                                         : TFrameDisposal::fdNone;
            f.Blend = it.blend_method == WEBP_MUX_BLEND;
            WebPDemuxReleaseIterator(&it);
            frames_.push_back(f);
        }
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
            if (chunk.chunk.size <= MaxMetadataBytes) colors_ = TColorConverter::FromICC(chunk.chunk.bytes, chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }

        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) Fail("the decoder cannot start");
        options.color_mode = MODE_BGRA;
        options.use_threads = 0;
        decoder_.reset(WebPAnimDecoderNew(&data, &options));
        if (!decoder_) Fail("the file ends too early or is damaged");
        // All frames when they fit: from the second loop on, playing decodes nothing. Otherwise
        // a few, for steps back: a cache smaller than a loop would only be missed while playing,
        // and its buffers are reused rather than taken fresh.
        const int fit = CanvasesInCache(width_, height_, cacheBytes_);
        capacity_ = count <= fit ? count : std::clamp(fit, 1, 4);
        return true;
    }

    const char* FormatName() const override { return "WebP"; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int LoopCount() const override { return loopCount_; }
    int FrameCount() const override { return int(frames_.size()); }
    const TAnimationFrame& Frame(int index) const override { return frames_.at(size_t(index)); }

    const TBitmap& Composed(int index) override {
        if (index < 0 || index >= FrameCount()) throw EInvalidGraphicOperation("Frame index out of range");
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (it->index == index) {
                if (it != cache_.begin()) {
                    Entry e = std::move(*it);
                    cache_.erase(it);
                    cache_.push_front(std::move(e));
                }
                return cache_.front().canvas;
            }
        // The decoder only goes forward: an earlier frame starts it again.
        if (decoded_ >= index) {
            WebPAnimDecoderReset(decoder_.get());
            decoded_ = -1;
        }
        uint8_t* pixels = nullptr;
        int timestamp = 0;
        while (decoded_ < index) {
            if (!WebPAnimDecoderGetNext(decoder_.get(), &pixels, &timestamp) || !pixels) {
                // Start again on the next call rather than from a half-known state.
                WebPAnimDecoderReset(decoder_.get());
                decoded_ = -1;
                Fail("a frame is damaged");
            }
            ++decoded_;
        }
        // The least recently shown canvas is reused, so that playing takes no fresh memory.
        Entry e;
        if (int(cache_.size()) >= capacity_) {
            e = std::move(cache_.back());
            cache_.pop_back();
        } else {
            e.canvas = TBitmap(width_, height_, TPixelFormat::pf32bit);
        }
        e.index = index;
        const size_t row = size_t(width_) * 4;
        for (int y = 0; y < height_; ++y) std::memcpy(e.canvas.ScanLine(y), pixels + size_t(y) * row, row);
        e.canvas.SetAlphaFormat(TAlphaFormat::afDefined);
        if (colors_) colors_->Convert(e.canvas);
        cache_.push_front(std::move(e));
        return cache_.front().canvas;
    }

private:
    struct Entry {
        int index = -1;
        TBitmap canvas;
    };

    TPixelBlock file_;
    int64_t cacheBytes_;
    int width_ = 0, height_ = 0, loopCount_ = 0;
    std::vector<TAnimationFrame> frames_;
    TWebPAnimDecoder decoder_;
    int decoded_ = -1; // the frame the decoder gave last
    std::shared_ptr<const TColorConverter> colors_;
    // Most recently shown first.
    std::deque<Entry> cache_;
    int capacity_ = 1;
};

} // namespace

std::unique_ptr<TAnimation> OpenWebPAnimation(TPixelBlock&& file, int64_t cacheBytes) {
    auto animation = std::make_unique<TWebPAnimation>(std::move(file), cacheBytes);
    bool open = false;
    try {
        open = animation->Open();
    } catch (...) {
        file = animation->TakeFile();
        throw;
    }
    if (!open) {
        file = animation->TakeFile();
        return nullptr;
    }
    return animation;
}

} // namespace zapic

namespace zapic {

int CountWebPFrames(const uint8_t* data, size_t size) {
    const WebPData bytes{data, size};
    TWebPDemux demux(WebPDemux(&bytes));
    if (!demux) return 0;
    if (!(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG)) return 1;
    return int(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
}

} // namespace zapic
