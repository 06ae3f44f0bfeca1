#pragma once
// TGIFImage: a whole GIF in memory, and the platform graphic that the picture registry
// hands out for ".gif" files.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gif/gif_exception.h"
#include "gif/gif_frame.h"
#include "gif/gif_header.h"
#include "gif/gif_types.h"
#include "platform/bitmap.h"
#include "platform/graphic.h"
#include "platform/palette.h"
#include "platform/thread.h"

namespace zapic {

class TGIFPainter;

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    // The logical screen.
    int Width() const override { return header_->ScreenDescriptor.ScreenWidth; }
    int Height() const override { return header_->ScreenDescriptor.ScreenHeight; }
    // Raise "Image width/height too small for contained frames" when a frame would stick out.
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    // No frames at all; a frame without pixels still counts.
    bool Empty() const override { return frames_->ItemCount() == 0; }
    // Only the same object is equal.
    bool Equals(const TGraphic& other) const { return &other == this; }

    const TPalette* Palette() const override;
    void SetPalette(TPaletteHandle palette);

    void Draw(TCanvas& canvas, const TRect& rect) const override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void Assign(const TPersistent& source) override;
    bool AssignTo(TPersistent& destination) const override;
    const char* ClassName() const override { return "TGIFImage"; }

    // With data none, the clipboard's block for the format is taken. The GIF format loads the
    // bytes; a bitmap becomes the image's one frame; any other raises "Unsupported clipboard format".
    void LoadFromClipboardFormat(uint32_t format, const std::vector<uint8_t>* data);
    // Puts the image on the clipboard under the GIF format (nothing for an empty image).
    void SaveToClipboardFormat() const;

    void Reset();
    // A platform graphic becomes a new frame; a TGIFSubImage is taken over. Returns its index.
    int AddFrame(std::unique_ptr<TGIFSubImage> frame);
    int AddFrame(const TGraphic& source);

    TGIFImageList& FrameList() const { return *frames_; }
    TGIFSubImage& Frame(int index) const { return *frames_->Frame(index); }
    int FrameCount() const { return frames_->ItemCount(); }
    TGIFHeader& ScreenHeader() const { return *header_; }
    TGIFGlobalColorMap& GlobalMap() const { return header_->GlobalMap(); }

    // The version the frames need (0 without frames) and the widest colour maps.
    int FileVersion() const;
    int MaxResolutionBits() const;
    int MaxBitDepth() const;
    bool ShouldDither() const;

    virtual void ReportWarning(TPersistent* sender, int severity, const std::string& message);
    // Progress of a long operation, for the codec's own parts.
    void ReportProgress(void* sender, TProgressStage stage, uint8_t percent, bool redrawNow,
                        const std::string& message);
    // The image's change notification, for the codec's own parts.
    void NotifyChanged(void* sender);
    // Frees the cached bitmap of the logical screen (and stops the painter that shows it).
    void DropScreenBitmap();
    TBitmap* ScreenBitmapCache() const { return screenBitmap_.get(); }
    // The still picture: frame 0 on a bitmap of the logical screen, white around it; none
    // without frames.
    TBitmap* ComposeScreenBitmap();
    // The logical-screen bitmap with palette and size only, for the painter.
    TBitmap* BlankScreenBitmap();

    uint16_t DrawFlags = DefaultDrawFlags;
    uint8_t ReductionMethod = 6;
    int ReductionDepth = 8;
    uint8_t DitherMethod = 0;
    TGIFPixelCoding PixelCoding = TGIFPixelCoding::pcLZW;
    TGIFWarningEvent OnWarningReport;
    int SpeedPercent = 100;
    TColor BackdropColor = clNone;
    // What one load may spend on pixel buffers, all frames together. Reading stops with a
    // warning before the first frame that would pass it; a first frame beyond it, or beyond
    // TBitmapLimits, fails the load with EOutOfResources.
    int64_t MaxLoadPixelBytes = LoadPixelBudget();

    bool Painting = false;
    TThreadPriority PainterPriority = TThreadPriority::tpNormal;
    TNotifyEvent OnPaintStart;
    TNotifyEvent OnFramePaint;
    TNotifyEvent OnFramePainted;
    TNotifyEvent OnPassStart;
    TNotifyEvent OnPaintEnd;

    // Animation (gif_draw.cpp). All of these run in the main thread.
    // A painter for the canvas, or none: a painter that is not threaded has already played
    // when this returns (and a painting error it met is raised here).
    TGIFPainter* StartPainter(TGIFPainter*& ref, TCanvas& canvas, uint16_t flags, const TRect& rect);
    void StopPainter(TGIFPainter* painter);
    void ResumePainter(TGIFPainter* painter);
    void StopAndWait();
    void StopAllPainters();
    // Painters cannot be killed safely: this stops them and waits until they have let go of
    // the image, serving their synchronised calls even after a quit request.
    void KillPainterThreads();
    void DrawScreenBitmap(TCanvas& canvas, const TRect& rect) const;
    TGIFPainter* CurrentPainter() const;
    int PainterCount() const;

private:
    friend class TGIFSubImage;
    friend class TGIFImageList;
    friend class TGIFPainter;
    void AssignImage(const TGIFImage& source);
    std::unique_ptr<TBitmap> NewScreenBitmap();

    std::unique_ptr<TGIFImageList> frames_;
    std::unique_ptr<TGIFHeader> header_;
    mutable TPaletteHandle paletteHandle_;
    mutable bool inPaletteQuery_ = false;
    std::unique_ptr<TBitmap> screenBitmap_;
    int64_t loadPixelBytes_ = 0;
    bool loading_ = false;
    bool loadStopped_ = false;
    mutable std::recursive_mutex paintersLock_;
    std::vector<TGIFPainter*> painters_;
    TGIFPainter* currentPainter_ = nullptr;
};

// Whether the screen shows at most 256 colours; set once by the windows at start-up.
void SetPaletteDevice(bool value);
bool PaletteDevice();

} // namespace zapic
