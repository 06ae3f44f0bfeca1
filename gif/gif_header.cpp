/*
 * Reads and writes the start and end of a GIF stream. Loading accepts the six-byte signature in
 * any letter case, retrying four bytes further on, and keeps its version bytes. It then reads the
 * seven-byte logical screen descriptor low byte first, followed by the global colour table when
 * the packed byte announces one. Saving writes the signature for the owner's file version,
 * recomputes the packed byte from the global map and the frames, and writes the table when that
 * byte says so. The trailer reads one byte and only warns when it is wrong.
 */
#include "gif/gif_header.h"

#include <cctype>
#include <cstring>

#include "gif/gif_exception.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/gif_stream_io.h"
#include "platform/stream.h"

namespace zapic {

namespace {

bool IsSignature(const uint8_t* b) {
    return std::toupper(b[0]) == 'G' && std::toupper(b[1]) == 'I' && std::toupper(b[2]) == 'F';
}

} // namespace

TGIFHeader::TGIFHeader(TGIFImage* owner)
    : TGIFItem(owner), globalMap_(std::make_unique<TGIFGlobalColorMap>(this)) {}

TGIFHeader::~TGIFHeader() = default;

// 89a is needed when the global map is flagged as sorted or an aspect ratio is set; otherwise 87a
// is enough.
int TGIFHeader::RequiredVersion() const {
    return globalMap_->SortedFlag() || ScreenDescriptor.AspectRatio != 0 ? gv89a : gv87a;
}

void TGIFHeader::Reset() {
    globalMap_->Reset();
    ScreenDescriptor = TLogicalScreenDescriptor{};
}

void TGIFHeader::LoadFromStream(TStream& stream) {
    int64_t start = stream.Position();
    uint8_t signature[6];
    ReadExact(stream, signature, 6);
    if (!IsSignature(signature)) {
        // Some files carry four bytes of their own in front of the signature.
        stream.SetPosition(start + 4);
        ReadExact(stream, signature, 6);
        if (!IsSignature(signature)) FailGIF(gifmsg::InvalidSignature);
    }
    std::memcpy(signatureVersion_, signature + 3, 3);

    uint8_t d[7];
    ReadExact(stream, d, 7);
    ScreenDescriptor.ScreenWidth = uint16_t(d[0] | (d[1] << 8));
    ScreenDescriptor.ScreenHeight = uint16_t(d[2] | (d[3] << 8));
    ScreenDescriptor.PackedFields = d[4];
    ScreenDescriptor.BackgroundColorIndex = d[5];
    ScreenDescriptor.AspectRatio = d[6];
    // The low three bits n give a table of 2 << n entries, so packed 0x87 means 256 entries and
    // 0x80 means 2.
    if (d[4] & 0x80)
        globalMap_->ReadTable(stream, 2 << (d[4] & 7));
    else
        globalMap_->Reset();
}

// Bit 7 marks a global table, bits 4-6 hold the colour resolution, bit 3 marks sorted, and bits
// 0-2 hold depth minus one. An 8-bit map with resolution 7 gives 0x80|0x70|7 = 0xF7. Without a
// map, the low bits carry the largest frame depth minus one, or 7 without an owner.
void TGIFHeader::UpdatePackedFields() {
    uint8_t packed = 0;
    const bool hasMap = globalMap_->EntryCount() > 0;
    if (hasMap) packed |= 0x80;
    if (hasMap && globalMap_->SortedFlag()) packed |= 0x08;
    int resolution = ownerImage_ ? ownerImage_->MaxResolutionBits() : globalMap_->BitDepth() - 1;
    packed |= uint8_t((resolution & 7) << 4);
    if (hasMap) {
        packed |= uint8_t(globalMap_->BitDepth() - 1);
    } else {
        int depth = ownerImage_ ? ownerImage_->MaxBitDepth() : 0;
        packed |= uint8_t((depth - 1) & 7);
    }
    ScreenDescriptor.PackedFields = packed;
}

void TGIFHeader::SaveToStream(TStream& stream) {
    int version = ownerImage_ ? ownerImage_->FileVersion() : gvUnknown;
    // With no frames FileVersion stays gvUnknown, so an empty image cannot be saved.
    if (version == gvUnknown) FailGIF(gifmsg::UnsupportedVersion);
    stream.WriteBuffer(version == gv87a ? "GIF87a" : "GIF89a", 6);
    UpdatePackedFields();
    const TLogicalScreenDescriptor& s = ScreenDescriptor;
    uint8_t d[7] = {uint8_t(s.ScreenWidth), uint8_t(s.ScreenWidth >> 8), uint8_t(s.ScreenHeight),
                    uint8_t(s.ScreenHeight >> 8), s.PackedFields, s.BackgroundColorIndex, s.AspectRatio};
    stream.WriteBuffer(d, 7);
    if (s.PackedFields & 0x80) globalMap_->WriteTable(stream);
}

TColor TGIFHeader::ScreenBackgroundColor() {
    return globalMap_->ColorAt(ScreenDescriptor.BackgroundColorIndex);
}

void TGIFTrailer::LoadFromStream(TStream& stream) {
    int b = ReadByte(stream);
    // A negative result from ReadByte passes silently. Any other byte but the trailer only raises
    // a warning, so loading still succeeds.
    if (b >= 0 && b != gifbyte::Trailer) ReportWarning(WarningSeverity, gifmsg::InvalidTrailer);
}

void TGIFTrailer::SaveToStream(TStream& stream) { WriteByte(stream, gifbyte::Trailer); }

} // namespace zapic
