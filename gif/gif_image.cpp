/*
 * TGIFImage joins the header and the frame list to the graphic framework: reset, screen size,
 * palette choice, version and depth queries, loading, saving, copying, and the change, progress
 * and warning callbacks. Loading, saving and copying report a start and an end around their work,
 * and the end is reported even when an exception propagates. Size changes, palette changes and
 * added frames drop the cached screen bitmap and signal a change. A process-wide atomic flag
 * records whether the display uses palettes, which decides dithering when dfDitherOnPalette is
 * set.
 */
#include "gif/gif_image.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "gif/gif_exception.h"
#include "gif/gif_messages.h"
#include "gif/gif_register.h"
#include "gif/reduce_palettes.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

namespace {
std::atomic<bool> paletteDevice{false};
}

void SetPaletteDevice(bool value) { paletteDevice = value; }
bool PaletteDevice() { return paletteDevice; }

TGIFImage::TGIFImage()
    : frames_(std::make_unique<TGIFImageList>(this)), header_(std::make_unique<TGIFHeader>(this)) {
    // Reset runs only after both members exist, because it uses the frames and the header.
    Reset();
}

TGIFImage::~TGIFImage() {
    StopAllPainters();
    Reset();
}

// Painters are stopped before the screen bitmap and the frames go away. The packed byte is then
// recomputed from the emptied global map with no frames.
void TGIFImage::Reset() {
    StopAllPainters();
    DropScreenBitmap();
    frames_->ClearItems();
    header_->GlobalMap().Reset();
    header_->ScreenDescriptor.ScreenWidth = 0;
    header_->ScreenDescriptor.ScreenHeight = 0;
    header_->UpdatePackedFields();
    SetPalette(nullptr);
}

void TGIFImage::SetWidth(int value) {
    // Every frame must still fit, so a frame at Left 10 with Width 20 rejects any width below 30.
    for (int i = 0; i < FrameCount(); ++i) {
        const TGIFSubImage& f = Frame(i);
        if (f.Left() + f.Width() > value) FailGIF(gifmsg::WidthTooSmall);
    }
    if (value == Width()) return;
    header_->ScreenDescriptor.ScreenWidth = uint16_t(value);
    DropScreenBitmap();
    Changed();
}

void TGIFImage::SetHeight(int value) {
    for (int i = 0; i < FrameCount(); ++i) {
        const TGIFSubImage& f = Frame(i);
        if (f.Top() + f.Height() > value) FailGIF(gifmsg::HeightTooSmall);
    }
    if (value == Height()) return;
    header_->ScreenDescriptor.ScreenHeight = uint16_t(value);
    DropScreenBitmap();
    Changed();
}

// Dithers when dfDither is set; when dfDitherOnPalette is also set, only on a palette device.
bool TGIFImage::ShouldDither() const {
    return (DrawFlags & dfDither) && (!(DrawFlags & dfDitherOnPalette) || PaletteDevice());
}

const TPalette* TGIFImage::Palette() const {
    // FramePalette can fall back to the image's palette, so re-entering this method raises
    // NoColorTable instead of recursing forever. The guard clears the flag on every exit,
    // exceptions included.
    if (inPaletteQuery_) FailGIF(gifmsg::NoColorTable);
    inPaletteQuery_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{inPaletteQuery_};
    // Tried in order: the screen bitmap's palette, the stored handle, a 216-colour cube when
    // dithering, the global map, then the first frame. The cube and map palettes are stored for
    // later calls, and an image with no frames gives none.
    if (screenBitmap_ && screenBitmap_->Palette()) return screenBitmap_->Palette();
    if (paletteHandle_) return paletteHandle_.get();
    if (ShouldDither()) {
        paletteHandle_ = CubePalette216();
        return paletteHandle_.get();
    }
    if (GlobalMap().EntryCount() > 0) {
        paletteHandle_ = GlobalMap().MakePaletteHandle();
        return paletteHandle_.get();
    }
    if (FrameCount() == 0) return nullptr;
    return Frame(0).FramePalette();
}

void TGIFImage::SetPalette(TPaletteHandle palette) {
    // Passing the current handle again, or clearing an already empty one, changes nothing. A
    // palette that differs from the screen bitmap's drops that bitmap, then the handle is stored.
    if (palette && palette.get() == paletteHandle_.get()) return;
    if (!palette && !paletteHandle_) return;
    if (screenBitmap_ && palette.get() != screenBitmap_->Palette()) {
        DropScreenBitmap();
        SetPaletteModified(true);
        Changed();
    }
    paletteHandle_ = std::move(palette);
}

int TGIFImage::FileVersion() const {
    int version = gvUnknown;
    // The loop stops as soon as a frame needs 89a, since nothing higher is sought. No frames
    // leaves gvUnknown.
    for (int i = 0; i < FrameCount() && version < gv89a; ++i)
        version = std::max(version, Frame(i).RequiredVersion());
    return version;
}

// The header uses this and MaxBitDepth for the packed byte when saving.
int TGIFImage::MaxResolutionBits() const {
    int bits = GlobalMap().BitDepth() - 1;
    for (int i = 0; i < FrameCount(); ++i) bits = std::max(bits, Frame(i).ResolutionBits());
    return bits;
}

int TGIFImage::MaxBitDepth() const {
    int bits = GlobalMap().BitDepth();
    for (int i = 0; i < FrameCount(); ++i) bits = std::max(bits, Frame(i).BitDepth());
    return bits;
}

void TGIFImage::ReportWarning(TPersistent* sender, int severity, const std::string& message) {
    if (OnWarningReport) OnWarningReport(sender, severity, message);
}

void TGIFImage::ReportProgress(void* sender, TProgressStage stage, uint8_t percent, bool redrawNow,
                               const std::string& message) {
    if (OnProgress) OnProgress(sender, stage, percent, redrawNow, TRect{}, message);
}

void TGIFImage::NotifyChanged(void* sender) {
    SetModified(true);
    if (OnChange) OnChange(sender);
}

void TGIFImage::LoadFromStream(TStream& stream) {
    Progress(TProgressStage::psStarting, 0, false, TRect{}, gifmsg::Loading);
    try {
        Reset();
        const int64_t start = stream.Position();
        loading_ = true;
        // loadStopped_ starts clear. When it is set during frame loading, the trailer is not read.
        loadPixelBytes_ = 0;
        loadStopped_ = false;
        try {
            header_->LoadFromStream(stream);
            frames_->LoadFromStream(stream, this);
            if (!loadStopped_) {
                TGIFTrailer trailer(this);
                trailer.LoadFromStream(stream);
            }
        } catch (...) {
            // Frames read completely stay; the stream goes back to where reading began.
            loading_ = false;
            stream.SetPosition(start);
            throw;
        }
        loading_ = false;
    } catch (...) {
        Progress(TProgressStage::psEnding, 0, true, TRect{}, gifmsg::Loading);
        throw;
    }
    Progress(TProgressStage::psEnding, 100, true, TRect{}, gifmsg::Loading);
}

void TGIFImage::SaveToStream(TStream& stream) const {
    // Progress is not const, so the const save reports through a non-const pointer.
    auto* self = const_cast<TGIFImage*>(this);
    self->Progress(TProgressStage::psStarting, 0, false, TRect{}, gifmsg::Saving);
    try {
        header_->SaveToStream(stream);
        frames_->SaveToStream(stream);
        TGIFTrailer trailer(self);
        trailer.SaveToStream(stream);
    } catch (...) {
        self->Progress(TProgressStage::psEnding, 0, true, TRect{}, gifmsg::Saving);
        throw;
    }
    self->Progress(TProgressStage::psEnding, 100, true, TRect{}, gifmsg::Saving);
}

int TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame) {
    // A null frame raises UnsupportedObject. On success the new frame's index is returned.
    if (!frame) FailGIF(gifmsg::UnsupportedObject);
    frames_->AddItem(std::move(frame));
    DropScreenBitmap();
    Changed();
    return FrameCount() - 1;
}

int TGIFImage::AddFrame(const TGraphic& source) {
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->Assign(source);
    return AddFrame(std::move(frame));
}

void TGIFImage::Assign(const TPersistent& source) {
    if (&source == this) return;
    if (auto* image = dynamic_cast<const TGIFImage*>(&source)) {
        AssignImage(*image);
        return;
    }
    // The image is reset and the source is imported into one new frame. When that import raises
    // EConvertError, the frame is dropped and the base TGraphic::Assign handles the source
    // instead.
    Reset();
    auto frame = std::make_unique<TGIFSubImage>(this);
    try {
        frame->Assign(source);
    } catch (const EConvertError&) {
        frame.reset();
        TGraphic::Assign(source);
        return;
    }
    AddFrame(std::move(frame));
}

void TGIFImage::AssignImage(const TGIFImage& source) {
    Reset();
    // The source's callbacks are borrowed so the copy reports through them. Detach then clears
    // both callbacks on every exit, so any handlers this image had before end up null.
    OnProgress = source.OnProgress;
    OnWarningReport = source.OnWarningReport;
    struct Detach {
        TGIFImage& image;
        ~Detach() {
            image.OnProgress = nullptr;
            image.OnWarningReport = nullptr;
        }
    } detach{*this};
    Progress(TProgressStage::psStarting, 0, false, TRect{}, gifmsg::Copying);
    try {
        GlobalMap().Assign(source.GlobalMap());
        const TLogicalScreenDescriptor& s = source.ScreenHeader().ScreenDescriptor;
        TLogicalScreenDescriptor& d = header_->ScreenDescriptor;
        d.ScreenWidth = s.ScreenWidth;
        d.ScreenHeight = s.ScreenHeight;
        // The packed byte is copied as it stands and is recomputed only when the image is saved.
        d.PackedFields = s.PackedFields;
        d.BackgroundColorIndex = s.BackgroundColorIndex;
        d.AspectRatio = s.AspectRatio;
        BackdropColor = source.BackdropColor;
        DrawFlags = source.DrawFlags;
        ReductionMethod = source.ReductionMethod;
        DitherMethod = source.DitherMethod;
        const int n = source.FrameCount();
        for (int i = 0; i < n; ++i) {
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->Assign(source.Frame(i));
            AddFrame(std::move(frame));
            // Rounds to the nearest percent: with 3 frames, (100+1)/3 = 33, then (200+1)/3 = 67,
            // then 100.
            Progress(TProgressStage::psRunning, uint8_t(((i + 1) * 100 + n / 2) / n), false, TRect{},
                     gifmsg::Copying);
        }
    } catch (...) {
        Progress(TProgressStage::psEnding, 0, false, TRect{}, gifmsg::Copying);
        throw;
    }
    Progress(TProgressStage::psEnding, 100, false, TRect{}, gifmsg::Copying);
}

} // namespace zapic
