/*
 * Keeps a GIF colour table as packed red, green, blue bytes, with a count of used entries inside a
 * larger capacity. Appending, removing, taking a palette or quads, and assigning each call
 * NotifyChanged. A global table's NotifyChanged clears the owning image's palette, and a local
 * table's clears its frame's palette. Warnings go to the owning image. ReadTable and WriteTable
 * give the file form.
 */
#include "gif/gif_color_map.h"

#include <cstring>

#include "gif/gif_exception.h"
#include "gif/gif_frame.h"
#include "gif/gif_header.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/gif_stream_io.h"
#include "platform/stream.h"

namespace zapic {

void TGIFColorMap::Reserve(int count) {
    // Capacity is only ever grown, and resize keeps the stored bytes, with new entries zero.
    if (count < entryCapacity_) return;
    // For example, 17 gives (17 + 31) / 32 * 32 = 32, 40 gives 64, and 300 is held to 256.
    int capacity = count <= 16 ? 16 : std::min(MaxColors, (count + 31) / 32 * 32);
    entries_.resize(size_t(capacity) * 3, 0);
    entryCapacity_ = capacity;
}

void TGIFColorMap::Reset() {
    entries_.clear();
    entries_.shrink_to_fit();
    entryCount_ = 0;
    entryCapacity_ = 0;
    sorted_ = false;
}

int TGIFColorMap::AppendColor(TColor color) {
    // A full map fails before any growth, so 256 is never exceeded here.
    if (entryCount_ >= MaxColors) FailGIF(gifmsg::ColorTableOverflow);
    if (entryCount_ >= entryCapacity_) Reserve(entryCount_ + 1);
    uint8_t* e = &entries_[size_t(entryCount_) * 3];
    e[0] = GetRValue(color);
    e[1] = GetGValue(color);
    e[2] = GetBValue(color);
    int index = entryCount_++;
    sorted_ = false;
    NotifyChanged();
    return index;
}

int TGIFColorMap::AppendColorOnce(TColor color) {
    // An existing equal entry is reused, so duplicates are only added through AppendColor.
    int index = FindColor(color);
    return index >= 0 ? index : AppendColor(color);
}

void TGIFColorMap::RemoveColorAt(int index) {
    if (index < 0 || index >= entryCount_) FailGIF(gifmsg::InvalidColorIndex);
    // Shifts the later entries down one place, so every index above the removed one drops by one.
    std::memmove(&entries_[size_t(index) * 3], &entries_[size_t(index + 1) * 3],
                 size_t(entryCount_ - index - 1) * 3);
    --entryCount_;
    sorted_ = false;
    NotifyChanged();
}

int TGIFColorMap::FindColor(TColor color) const {
    const uint8_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    auto matches = [&](int i) {
        const uint8_t* e = &entries_[size_t(i) * 3];
        return e[0] == r && e[1] == g && e[2] == b;
    };
    // The order of the search decides which duplicate answers: sorted maps the first, unsorted
    // ones the last.
    if (sorted_) {
        for (int i = 0; i < entryCount_; ++i)
            if (matches(i)) return i;
    } else {
        for (int i = entryCount_ - 1; i >= 0; --i)
            if (matches(i)) return i;
    }
    return -1;
}

TColor TGIFColorMap::ColorAt(int index) {
    // An index out of range warns and falls back to entry 0; an empty map cannot fall back and
    // fails.
    if (index < 0 || index >= entryCount_) {
        ReportWarning(WarningSeverity, gifmsg::InvalidColorIndex);
        if (entryCount_ == 0) FailGIF(gifmsg::ColorTableEmpty);
        index = 0;
    }
    const uint8_t* e = &entries_[size_t(index) * 3];
    return RGB(e[0], e[1], e[2]);
}

int TGIFColorMap::BitDepth() const { return BitsForColors(entryCount_); }

void TGIFColorMap::ReadTable(TStream& stream, int count) {
    Reset();
    // Unlike the other loaders, this one does not call NotifyChanged, and the sorted flag stays
    // cleared by Reset.
    Reserve(count);
    ReadExact(stream, entries_.data(), int64_t(count) * 3);
    entryCount_ = count;
}

void TGIFColorMap::WriteTable(TStream& stream) const {
    if (entryCount_ == 0) return;
    stream.WriteBuffer(entries_.data(), int64_t(entryCount_) * 3);
    // Padding runs up to 1 << BitDepth() entries, with the extra entries written as zero bytes
    // from the static block.
    int padded = 1 << BitDepth();
    static const uint8_t zeros[3 * MaxColors] = {};
    if (padded > entryCount_) stream.WriteBuffer(zeros, int64_t(padded - entryCount_) * 3);
}

void TGIFColorMap::TakePaletteHandle(const TPalette* palette) {
    Reset();
    // A null or empty palette leaves an empty map without notification; palettes above 256 entries
    // are cut to 256.
    int count = palette ? std::min(palette->EntryCount(), MaxColors) : 0;
    if (count == 0) return;
    Reserve(count);
    for (int i = 0; i < count; ++i) {
        const TPaletteEntry& p = palette->Entry(i);
        entries_[size_t(i) * 3] = p.peRed;
        entries_[size_t(i) * 3 + 1] = p.peGreen;
        entries_[size_t(i) * 3 + 2] = p.peBlue;
    }
    entryCount_ = count;
    NotifyChanged();
}

void TGIFColorMap::TakeQuads(const TRGBQuad* quads, int count) {
    Reset();
    count = std::min(count, MaxColors);
    if (count <= 0) return;
    Reserve(count);
    for (int i = 0; i < count; ++i) {
        entries_[size_t(i) * 3] = quads[i].rgbRed;
        entries_[size_t(i) * 3 + 1] = quads[i].rgbGreen;
        entries_[size_t(i) * 3 + 2] = quads[i].rgbBlue;
    }
    entryCount_ = count;
    NotifyChanged();
}

TPaletteHandle TGIFColorMap::MakePaletteHandle() const {
    // An empty map gives a null handle rather than an empty palette.
    if (entryCount_ == 0) return nullptr;
    std::vector<TPaletteEntry> entries(static_cast<size_t>(entryCount_));
    for (int i = 0; i < entryCount_; ++i) {
        const uint8_t* e = &entries_[size_t(i) * 3];
        entries[size_t(i)] = TPaletteEntry{e[0], e[1], e[2], 4 /* PC_NOCOLLAPSE */};
    }
    return CreatePalette(std::move(entries));
}

void TGIFColorMap::Assign(const TPersistent& source) {
    // Sources other than colour maps go to the base Assign; assigning a map to itself does
    // nothing.
    auto* other = dynamic_cast<const TGIFColorMap*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    Reset();
    entryCapacity_ = other->entryCapacity_;
    entryCount_ = other->entryCount_;
    sorted_ = other->sorted_;
    // Capacity and sorted flag are copied; the buffer takes the source's capacity, the used
    // entries are copied, and the rest stay zero.
    entries_.assign(size_t(entryCapacity_) * 3, 0);
    if (entryCount_ > 0) std::memcpy(entries_.data(), other->entries_.data(), size_t(entryCount_) * 3);
    NotifyChanged();
}

void TGIFGlobalColorMap::ReportWarning(int severity, const char* message) {
    // Without an owning header and image, the warning is dropped.
    if (ownerHeader_ && ownerHeader_->OwnerImage())
        ownerHeader_->OwnerImage()->ReportWarning(this, severity, message);
}

void TGIFGlobalColorMap::NotifyChanged() {
    // A change to the global table drops the image's palette.
    if (ownerHeader_ && ownerHeader_->OwnerImage()) ownerHeader_->OwnerImage()->SetPalette(nullptr);
}

void TGIFLocalColorMap::ReportWarning(int severity, const char* message) {
    if (ownerFrame_ && ownerFrame_->OwnerImage())
        ownerFrame_->OwnerImage()->ReportWarning(this, severity, message);
}

void TGIFLocalColorMap::NotifyChanged() {
    // A change to a local table drops only its frame's palette.
    if (ownerFrame_) ownerFrame_->SetFramePalette(nullptr);
}

} // namespace zapic
