#pragma once
// One frame: the extensions before it, its image descriptor, local colour map and pixels.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gif/gif_color_map.h"
#include "gif/gif_extensions.h"
#include "gif/gif_item.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/palette.h"

namespace zapic {

struct TImageDescriptor {
    uint8_t Separator = gifbyte::Image;
    uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    uint8_t PackedFields = 0;
};

class TGIFSubImage final : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* owner);
    ~TGIFSubImage() override;

    void Reset();
    // A zero-filled buffer of Width x Height bytes (none for an empty area).
    void AllocatePixels();
    void ReleasePixels();
    // Raises "Image is empty" when the frame has no area.
    void RequirePixels();
    // Changing the size discards the pixels; the logical screen grows to hold the frame.
    void Reposition(int left, int top, int width, int height);
    void SetLeft(int value) { Reposition(value, Descriptor.Top, Descriptor.Width, Descriptor.Height); }
    void SetTop(int value) { Reposition(Descriptor.Left, value, Descriptor.Width, Descriptor.Height); }
    void SetWidth(int value) { Reposition(Descriptor.Left, Descriptor.Top, value, Descriptor.Height); }
    void SetHeight(int value) { Reposition(Descriptor.Left, Descriptor.Top, Descriptor.Width, value); }

    int Left() const { return Descriptor.Left; }
    int Top() const { return Descriptor.Top; }
    int Width() const { return Descriptor.Width; }
    int Height() const { return Descriptor.Height; }
    TRect FrameBounds() const { return Bounds(Left(), Top(), Width(), Height()); }
    bool IsInterlaced() const { return Descriptor.PackedFields & 0x40; }
    int BitDepth() const { return localMap_->BitDepth(); }
    int ResolutionBits() const { return localMap_->BitDepth() - 1; }
    TGIFColorMap& EffectiveColorMap() const;
    TGIFLocalColorMap& LocalMap() const { return *localMap_; }
    TGIFExtensionList& ExtensionItems() const { return *extensions_; }

    uint8_t* RowAt(int y);
    uint8_t PixelAt(int x, int y);
    bool HasNoPixels() const;
    uint8_t* Pixels() const { return pixels_.get(); }
    uint32_t PixelBytes() const { return pixelBytes_; }

    // The frame's palette: rendered bitmap's, cached, cube (when dithering), local map's, or the image's.
    const TPalette* FramePalette();
    void SetFramePalette(TPaletteHandle palette);

    bool IsTransparent() const { return isTransparent_; }
    void SetIsTransparent(bool value) { isTransparent_ = value; }
    TGIFGraphicControlExtension* ControlExtension() const { return controlExtension_; }
    // Called by graphic control extensions as they are created and destroyed.
    void ControlExtensionCreated(TGIFGraphicControlExtension* extension);
    void ControlExtensionDestroyed(TGIFGraphicControlExtension* extension);

    TBitmap* RenderedBitmapCache() const { return renderedBitmap_.get(); }
    void DiscardBitmap() { renderedBitmap_.reset(); }
    void DiscardMask() { transparencyMask_.reset(); maskPending_ = true; }

    // The frame as an 8-bit bitmap, rendered on first use; none for a frame without pixels.
    TBitmap* RenderedBitmap();
    // pf1bit, 1 = transparent; only for transparent frames with a transparent pixel.
    const TBitmap* TransparencyMask() const { return transparencyMask_.get(); }
    bool MaskPending() const { return maskPending_; }
    // Renders again when a mask is still pending for a transparent frame.
    bool MaskAvailable();
    // The frame's place in a target rectangle standing for the whole logical screen.
    TRect FrameRectIn(const TRect& target) const;
    void PaintFrame(TCanvas& canvas, const TRect& target, bool transparent, bool tiled);
    // A TBitmap receives a copy of RenderedBitmap.
    bool AssignTo(TPersistent& destination) const override;

    // Fills the pixels from the image data at the stream position (gif_frame.cpp): the
    // decoder gives them, the frame's transparent index where the data does not reach.
    void DecodePixels(TStream& stream);

    // Importing another picture into the frame (gif_frame_import.cpp): a platform bitmap's
    // indices and palette, a true-colour picture's distinct colours (reduced first when it
    // holds more than a GIF takes), and its transparency.
    void ImportBitmap(const TBitmap& bitmap);
    // Platform graphics and pictures; false when the source is neither.
    bool ImportGraphic(const TPersistent& source);
    // Pixels where the mask is not 0 take a new black entry, which becomes the transparent
    // index; nothing happens when the compacted map has no room.
    void ApplyMaskTransparency(const TBitmap& mask);

    // Image data already coded for these very pixels (minimum code size, sub-blocks,
    // terminator), as the optimiser writes it: saving writes it as it stands while the pixels,
    // the size and the local map are those it was made for, and codes the pixels otherwise.
    void SetEncodedData(std::vector<uint8_t> data);
    bool HasEncodedData() const { return !encoded_.empty() && encodedFor_ == Fingerprint(); }

    int RequiredVersion() const override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void UpdateDescriptorFlags();
    void Assign(const TPersistent& source) override;
    const char* ClassName() const override { return "TGIFSubImage"; }

    TImageDescriptor Descriptor;

private:
    friend class TGIFImage;
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    void AssignFrame(const TGIFSubImage& source);
    uint64_t Fingerprint() const;
    std::unique_ptr<TBitmap> RenderPlain();
    std::unique_ptr<TBitmap> RenderDithered();

    std::unique_ptr<TBitmap> renderedBitmap_;
    std::unique_ptr<TBitmap> transparencyMask_;
    bool maskPending_ = true;
    TPaletteHandle framePalette_;
    std::unique_ptr<uint8_t, FreeDeleter> pixels_;
    uint32_t pixelBytes_ = 0;
    std::unique_ptr<TGIFLocalColorMap> localMap_;
    std::unique_ptr<TGIFExtensionList> extensions_;
    bool isTransparent_ = false;
    TGIFGraphicControlExtension* controlExtension_ = nullptr;
    std::vector<uint8_t> encoded_;
    uint64_t encodedFor_ = 0;
};

class TGIFImageList final : public TGIFList {
public:
    explicit TGIFImageList(TGIFImage* owner) : TGIFList(owner) {}
    TGIFSubImage* Frame(int index) const { return static_cast<TGIFSubImage*>(ItemAt(index)); }
    void LoadFromStream(TStream& stream, TGIFImage* owner);
    void SaveToStream(TStream& stream) override;
    const char* ClassName() const override { return "TGIFImageList"; }
};

} // namespace zapic
