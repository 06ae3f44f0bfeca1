/*
 * Represents one GIF frame: its image descriptor, local colour map, extension list, 8-bit pixel
 * buffer, cached coded pixel data and rendered bitmap. Loading resets the frame, reads the
 * extensions and the descriptor, reads an optional local table, and then decodes the LZW data into
 * a buffer sized from the descriptor. Saving writes the extensions, the descriptor and the table.
 * It then reuses the cached coded data when allowed, or encodes the frame afresh. While the owning
 * image loads, each buffer is charged against the image's pixel budget. The frame list stops at
 * the first frame past that budget and keeps the frames before it.
 */
#include "gif/gif_frame.h"

#include <cstring>

#include "gif/gif_exception.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/gif_stream_io.h"
#include "gif/gif_writer.h"
#include "gif/lzw_decoder.h"
#include "gif/reduce_palettes.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

namespace {
// A frame that would pass the image's pixel budget for one load.
class EGIFLoadBudget : public EOutOfResources {
public:
    using EOutOfResources::EOutOfResources;
};
} // namespace

// The local colour map belongs to this frame; the extension list is created for the owning image.
TGIFSubImage::TGIFSubImage(TGIFImage* owner)
    : TGIFItem(owner),
      localMap_(std::make_unique<TGIFLocalColorMap>(this)),
      extensions_(std::make_unique<TGIFExtensionList>(owner)) {}

TGIFSubImage::~TGIFSubImage() {
    // Runs first, so graphic control extensions can report their destruction while the frame is
    // still whole.
    extensions_->ClearItems();
    if (ownerImage_) ownerImage_->FrameList().RemoveItem(this);
}

void TGIFSubImage::ControlExtensionCreated(TGIFGraphicControlExtension* extension) {
    // Only the first graphic control extension is tracked; later ones are not.
    if (!controlExtension_) controlExtension_ = extension;
}

void TGIFSubImage::ControlExtensionDestroyed(TGIFGraphicControlExtension* extension) {
    if (controlExtension_ == extension) controlExtension_ = nullptr;
    // Transparency is cleared even when the destroyed extension was not the tracked one.
    if (extension->TransparencyOn()) isTransparent_ = false;
}

void TGIFSubImage::Reset() {
    encoded_.clear();
    extensions_->ClearItems();
    localMap_->Reset();
    ReleasePixels();
    // Reposition to a zero area frees the pixel buffer and allocates nothing. The frame ends at 0
    // by 0.
    Reposition(Left(), Top(), Width(), 0);
    Reposition(Left(), Top(), 0, 0);
    isTransparent_ = false;
    controlExtension_ = nullptr;
    DiscardBitmap();
    DiscardMask();
}

void TGIFSubImage::AllocatePixels() {
    ReleasePixels();
    // Computed in 64 bits: 65535 by 65535 is 4294836225 bytes, past int32. It still fits the
    // uint32 pixelBytes_.
    const int64_t size = int64_t(Width()) * Height();
    if (size == 0) return;
    CheckBitmapSize(Width(), Height(), 8);
    // Only loads are charged. Pixels created by later edits do not count against
    // MaxLoadPixelBytes.
    if (ownerImage_ && ownerImage_->loading_) {
        if (ownerImage_->loadPixelBytes_ + size > ownerImage_->MaxLoadPixelBytes)
            throw EGIFLoadBudget("Out of system resources: the frames of this GIF need more than " +
                                 std::to_string(ownerImage_->MaxLoadPixelBytes) + " bytes");
        ownerImage_->loadPixelBytes_ += size;
    }
    // calloc hands out fresh zero pages that cost nothing until written; the slack lets the
    // decoder copy in whole words.
    auto* p = static_cast<uint8_t*>(std::calloc(size_t(size) + LZWOutputSlack, 1));
    if (!p) throw EOutOfMemory("Out of memory");
    pixels_.reset(p);
    pixelBytes_ = uint32_t(size);
}

void TGIFSubImage::ReleasePixels() {
    pixels_.reset();
    pixelBytes_ = 0;
}

// Allocates lazily. A frame with zero area fails with ImageEmpty.
void TGIFSubImage::RequirePixels() {
    if (!pixels_) AllocatePixels();
    if (pixelBytes_ == 0) FailGIF(gifmsg::ImageEmpty);
}

void TGIFSubImage::Reposition(int left, int top, int width, int height) {
    // Computed before the descriptor is overwritten. A change reallocates a zeroed buffer, and old
    // pixels are not kept.
    const bool sizeChanged = width != Descriptor.Width || height != Descriptor.Height;
    Descriptor.Left = uint16_t(left);
    Descriptor.Top = uint16_t(top);
    Descriptor.Width = uint16_t(width);
    Descriptor.Height = uint16_t(height);
    if (sizeChanged) {
        DiscardBitmap();
        DiscardMask();
        AllocatePixels();
    }
    if (!ownerImage_) return;
    TLogicalScreenDescriptor& screen = ownerImage_->ScreenHeader().ScreenDescriptor;
    bool warned = false;
    // Int arithmetic, so 60000 + 10000 gives 70000 rather than wrapping; the screen is then capped
    // at 65535.
    const int right = Descriptor.Left + Descriptor.Width, bottom = Descriptor.Top + Descriptor.Height;
    // The screen grows to cover the frame. A screen that had no size yet grows without a warning.
    // Example: a 100-wide screen and a frame at left 50, width 80 warn and grow to 130.
    if (screen.ScreenWidth < right) {
        if (screen.ScreenWidth >= 1) {
            ReportWarning(WarningSeverity, gifmsg::WidthTooSmall);
            warned = true;
        }
        screen.ScreenWidth = uint16_t(std::min(right, 0xFFFF));
    }
    if (screen.ScreenHeight < bottom) {
        if (screen.ScreenHeight > 0) {
            ReportWarning(WarningSeverity, gifmsg::HeightTooSmall);
            warned = true;
        }
        screen.ScreenHeight = uint16_t(std::min(bottom, 0xFFFF));
    }
    if (warned) ReportWarning(WarningSeverity, gifmsg::ExceedsScreen);
}

TGIFColorMap& TGIFSubImage::EffectiveColorMap() const {
    // The local map wins if it has entries, then a non-empty global map. Otherwise the empty local
    // map is returned.
    if (localMap_->EntryCount() > 0) return *localMap_;
    if (ownerImage_ && ownerImage_->GlobalMap().EntryCount() > 0) return ownerImage_->GlobalMap();
    return *localMap_;
}

uint8_t* TGIFSubImage::RowAt(int y) {
    // Bounds are checked before any lazy allocation.
    if (y < 0 || y >= Height()) FailGIF(gifmsg::InvalidPixelCoordinates);
    RequirePixels();
    return pixels_.get() + size_t(y) * size_t(Width());
}

uint8_t TGIFSubImage::PixelAt(int x, int y) {
    if (x < 0 || x >= Width()) FailGIF(gifmsg::InvalidPixelCoordinates);
    return RowAt(y)[x];
}

bool TGIFSubImage::HasNoPixels() const {
    return !pixels_ || pixelBytes_ == 0 || Width() == 0 || Height() == 0;
}

// Tried in order: the rendered bitmap's palette, a cached palette, the 216-colour cube when the
// image dithers, the local map, and the image's palette. Only the cube and local results are
// cached.
const TPalette* TGIFSubImage::FramePalette() {
    if (renderedBitmap_ && renderedBitmap_->Palette()) return renderedBitmap_->Palette();
    if (framePalette_) return framePalette_.get();
    if (ownerImage_ && ownerImage_->ShouldDither()) {
        framePalette_ = CubePalette216();
        return framePalette_.get();
    }
    if (localMap_->EntryCount() > 0) {
        framePalette_ = localMap_->MakePaletteHandle();
        return framePalette_.get();
    }
    return ownerImage_ ? ownerImage_->Palette() : nullptr;
}

void TGIFSubImage::SetFramePalette(TPaletteHandle palette) {
    // Setting the same handle again, or null over null, changes nothing.
    if (palette && palette.get() == framePalette_.get()) return;
    if (!palette && !framePalette_) return;
    // A palette that differs from the rendered bitmap's discards the bitmap and marks the image's
    // palette as modified.
    if (renderedBitmap_ && palette.get() != renderedBitmap_->Palette()) {
        DiscardBitmap();
        if (ownerImage_) {
            ownerImage_->SetPaletteModified(true);
            ownerImage_->NotifyChanged(this);
        }
    }
    framePalette_ = std::move(palette);
}

int TGIFSubImage::RequiredVersion() const {
    return localMap_->SortedFlag() || extensions_->ItemCount() > 0 ? gv89a : gv87a;
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
    Reset();
    extensions_->LoadFromStream(stream, this);
    int b = ReadByte(stream);
    if (b < 0) return;
    StepBack(stream);
    // A trailer or zero byte after the extensions leaves a frame with extensions only and no
    // pixels.
    if (b == gifbyte::Trailer || b == 0) return;

    uint8_t d[10];
    ReadExact(stream, d, 10);
    Descriptor.Separator = d[0];
    Descriptor.Left = uint16_t(d[1] | (d[2] << 8));
    Descriptor.Top = uint16_t(d[3] | (d[4] << 8));
    Descriptor.Width = uint16_t(d[5] | (d[6] << 8));
    Descriptor.Height = uint16_t(d[7] | (d[8] << 8));
    Descriptor.PackedFields = d[9];
    // A zero-sized frame takes the image's size, with a warning. The descriptor is set directly,
    // so the screen is not grown here.
    if ((Descriptor.Width == 0 || Descriptor.Height == 0) && ownerImage_) {
        Descriptor.Width = uint16_t(ownerImage_->Width());
        Descriptor.Height = uint16_t(ownerImage_->Height());
        ReportWarning(WarningSeverity, gifmsg::ExceedsScreen);
    }
    // The size field n gives 2 << n entries: 0 gives 2 and 7 gives 256.
    if (Descriptor.PackedFields & 0x80) localMap_->ReadTable(stream, 2 << (Descriptor.PackedFields & 7));
    DecodePixels(stream);
}

void TGIFSubImage::UpdateDescriptorFlags() {
    if (localMap_->EntryCount() > 0) {
        uint8_t packed = 0x80;
        if (localMap_->SortedFlag()) packed |= 0x20;
        packed |= uint8_t(ResolutionBits() & 7);
        Descriptor.PackedFields = packed;
    } else {
        // The mask 0x58 clears the table-present, sorted and size bits.
        Descriptor.PackedFields &= 0x58;
    }
}

void TGIFSubImage::SaveToStream(TStream& stream) {
    extensions_->SaveToStream(stream);
    // A frame without pixels writes only its extensions.
    if (HasNoPixels()) return;
    UpdateDescriptorFlags();
    const TImageDescriptor& d = Descriptor;
    uint8_t b[10] = {d.Separator,          uint8_t(d.Left),  uint8_t(d.Left >> 8),  uint8_t(d.Top),
                     uint8_t(d.Top >> 8),  uint8_t(d.Width), uint8_t(d.Width >> 8), uint8_t(d.Height),
                     uint8_t(d.Height >> 8), d.PackedFields};
    stream.WriteBuffer(b, 10);
    localMap_->WriteTable(stream);
    // Cached coded data is written as it stands only under LZW coding, or when there is no owner;
    // otherwise the frame is encoded again.
    const bool lzw = !ownerImage_ || ownerImage_->PixelCoding == TGIFPixelCoding::pcLZW;
    if (lzw && HasEncodedData())
        stream.WriteBuffer(encoded_.data(), int64_t(encoded_.size()));
    else
        EncodeFrame(*this, stream);
}

void TGIFSubImage::SetEncodedData(std::vector<uint8_t> data) {
    encoded_ = std::move(data);
    // Stamps the data with the fingerprint of the current shape, pixels and local map.
    encodedFor_ = Fingerprint();
}

// FNV-1a over what the coded data stands for.
uint64_t TGIFSubImage::Fingerprint() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    const uint16_t shape[3] = {Descriptor.Width, Descriptor.Height, uint16_t(IsInterlaced())};
    // The shape is hashed in host byte order.
    mix(reinterpret_cast<const uint8_t*>(shape), sizeof shape);
    if (pixels_) mix(pixels_.get(), pixelBytes_);
    mix(localMap_->Entries(), size_t(localMap_->EntryCount()) * 3);
    return h;
}

void TGIFSubImage::Assign(const TPersistent& source) {
    if (auto* frame = dynamic_cast<const TGIFSubImage*>(&source)) {
        if (frame != this) AssignFrame(*frame);
        return;
    }
    if (ImportGraphic(source)) return;
    TGIFItem::Assign(source);
}

void TGIFSubImage::AssignFrame(const TGIFSubImage& source) {
    Reset();
    // An empty source leaves this frame reset.
    if (source.HasNoPixels()) return;
    Descriptor.Left = source.Descriptor.Left;
    Descriptor.Top = source.Descriptor.Top;
    Descriptor.Width = source.Descriptor.Width;
    Descriptor.Height = source.Descriptor.Height;
    Descriptor.PackedFields = source.Descriptor.PackedFields;
    isTransparent_ = source.isTransparent_;
    // Same dimensions as the source, so pixelBytes_ matches the source's buffer.
    AllocatePixels();
    std::memcpy(pixels_.get(), source.pixels_.get(), pixelBytes_);
    localMap_->Assign(*source.localMap_);
    if (source.extensions_->ItemCount() > 0) {
        // Through the file form, so the copies are resolved and linked exactly as when read.
        TMemoryStream buffer;
        source.extensions_->SaveToStream(buffer);
        // The image separator makes the list loader stop after the copied extensions.
        WriteByte(buffer, gifbyte::Image);
        buffer.SetPosition(0);
        extensions_->LoadFromStream(buffer, this);
    }
    if (source.renderedBitmap_) renderedBitmap_ = std::make_unique<TBitmap>(*source.renderedBitmap_);
    encoded_ = source.encoded_;
    encodedFor_ = source.encodedFor_;
}

void TGIFSubImage::DecodePixels(TStream& stream) {
    AllocatePixels();
    uint8_t fill = 0;
    // The decoder receives the transparent index as its fill value only when the frame is
    // transparent and has a control extension.
    if (isTransparent_ && controlExtension_) fill = controlExtension_->TransparentIndex();
    auto warn = [this](const char* w) { ReportWarning(WarningSeverity, w); };
    // The scratch buffer is only the decoder's slack size.
    if (!pixels_) {
        // No area: the data is still read through, so the next block starts in the right place.
        uint8_t none[LZWOutputSlack] = {};
        DecodeLZW(stream, none, 0, 0, false, 0, warn);
        return;
    }
    DecodeLZW(stream, pixels_.get(), Width(), Height(), IsInterlaced(), fill, warn);
}

// ---- the frame list

void TGIFImageList::LoadFromStream(TStream& stream, TGIFImage* owner) {
    // The stream size is only needed for progress reports.
    const int64_t size = owner && owner->OnProgress ? stream.Size() : 0;
    for (;;) {
        int b;
        // Zero bytes between blocks are skipped.
        do {
            b = ReadByte(stream);
        } while (b == 0);
        if (b < 0) return;
        StepBack(stream);
        if (b == gifbyte::Trailer) return;
        if (b != gifbyte::Extension && b != gifbyte::Image) {
            ReportWarning(WarningSeverity, gifmsg::UnknownBlockType);
            StepBack(stream);
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(owner);
        try {
            frame->LoadFromStream(stream);
        } catch (const EGIFLoadBudget&) {
            // The frames that fit still show and play; a first frame that does not fails.
            if (ItemCount() == 0 || !owner) throw;
            owner->loadStopped_ = true;
            ReportWarning(WarningSeverity, gifmsg::FramesBeyondBudget);
            return;
        }
        AddItem(std::move(frame));
        if (owner && owner->OnProgress) {
            // Rounded to nearest: position 500 of 1000 gives (50000 + 500) / 1000 = 50.
            const int percent = size > 0 ? int((stream.Position() * 100 + size / 2) / size) : 100;
            owner->ReportProgress(owner, TProgressStage::psRunning, uint8_t(std::clamp(percent, 0, 100)),
                                  false, gifmsg::Loading);
        }
    }
}

void TGIFImageList::SaveToStream(TStream& stream) {
    const int n = ItemCount();
    for (int i = 0; i < n; ++i) {
        Frame(i)->SaveToStream(stream);
        if (ownerImage_)
            ownerImage_->ReportProgress(ownerImage_, TProgressStage::psRunning,
                                        uint8_t(((i + 1) * 100 + n / 2) / n), false, gifmsg::Saving);
    }
}

} // namespace zapic
