/*
 * Reads and writes GIF extension blocks and picks the class that reads each one. Every extension
 * writes its introducer and label, then a body supplied by the subclass through ReadBody and
 * WriteBody. TGIFExtensionList::LoadFromStream peeks at each label and asks the label registry for
 * a class. ResolveExtensionClass then lets that class refine the choice; application blocks use
 * their identity for this. The chosen class is created, and the whole block is read from the
 * introducer. Graphic control extensions report their creation, destruction and transparency
 * changes to their owning frame.
 */
#include "gif/gif_extensions.h"

#include <cstring>

#include "gif/gif_exception.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/gif_stream_io.h"
#include "platform/stream.h"

namespace zapic {

// ---- extensions

TGIFExtension::TGIFExtension(TGIFSubImage* frame)
    : TGIFItem(frame ? frame->OwnerImage() : nullptr), ownerFrame_(frame) {}

// Takes itself out of its frame's extension list, so the list no longer refers to it.
TGIFExtension::~TGIFExtension() {
    if (ownerFrame_) ownerFrame_->ExtensionItems().RemoveItem(this);
}

// Does nothing for an extension with no frame, or one already in the target frame.
void TGIFExtension::MoveToFrame(TGIFSubImage& frame, int index) {
    if (!ownerFrame_ || ownerFrame_ == &frame) return;
    // self holds the object while it is out of both lists; InsertItem then takes it over.
    std::unique_ptr<TGIFItem> self(this);
    ownerFrame_->ExtensionItems().RemoveItem(this);
    ownerFrame_ = &frame;
    frame.ExtensionItems().InsertItem(index, std::move(self));
}

// Expects the stream at the introducer. Both header bytes must match, or a GIFException is thrown
// before any body is read.
void TGIFExtension::LoadFromStream(TStream& stream) {
    uint8_t head[2];
    ReadExact(stream, head, 2);
    if (head[0] != gifbyte::Extension) FailGIF(gifmsg::InvalidExtensionIntroducer);
    if (head[1] != ExtensionLabel()) FailGIF(gifmsg::ExtensionLabelMismatch);
    ReadBody(stream);
}

void TGIFExtension::SaveToStream(TStream& stream) {
    uint8_t head[2] = {gifbyte::Extension, ExtensionLabel()};
    stream.WriteBuffer(head, 2);
    WriteBody(stream);
}

namespace {

// Factory stored in the Create slot of each registered class record.
template <class T>
std::unique_ptr<TGIFExtension> CreateExtension(TGIFSubImage* frame) {
    return std::make_unique<T>(frame);
}

// Answering itself ends the refinement loop in ResolveExtensionClass at once.
const TGIFExtensionClass* RefineToSelf(const TGIFExtensionClass& self, TStream&) { return &self; }

// Runs with the stream just after the 0xFF label and looks at the identity block's size byte. End
// of stream gives no class, which the list loader turns into a failure. Example for a looping GIF:
// size 11 and "NETSCAPE2.0" give TGIFAppExtNSLoop. Its own refinement then reads the payload's
// size byte 3, rewinds and answers itself, so the search ends there.
const TGIFExtensionClass* RefineApplication(const TGIFExtensionClass& self, TStream& stream) {
    int64_t start = stream.Position();
    int size = ReadByte(stream);
    if (size < 0) return nullptr;
    if (size == 10) {
        uint8_t id[10];
        if (stream.Read(id, 10) != 10) return nullptr;
        return &TGIFUnknownAppExtension::Class;
    }
    if (size == 11) {
        TGIFAppIdentity id;
        if (stream.Read(id.data(), 11) != 11) {
            stream.SetPosition(start);
            return &self;
        }
        const TGIFExtensionClass* cls = FindAppExtension(id);
        return cls ? cls : &TGIFUnknownAppExtension::Class;
    }
    // Any other size keeps the generic class, whose ReadBody rejects it.
    stream.SetPosition(start);
    return &self;
}

} // namespace

// Class records hold a name, a label, a factory and a refinement. All three application classes
// share RefineApplication, so they can be refined by identity.
const TGIFExtensionClass TGIFGraphicControlExtension::Class{
    "TGIFGraphicControlExtension", gifbyte::GraphicControlLabel,
    CreateExtension<TGIFGraphicControlExtension>, RefineToSelf};
const TGIFExtensionClass TGIFTextExtension::Class{"TGIFTextExtension", gifbyte::PlainTextLabel,
                                                  CreateExtension<TGIFTextExtension>, RefineToSelf};
const TGIFExtensionClass TGIFCommentExtension::Class{"TGIFCommentExtension", gifbyte::CommentLabel,
                                                     CreateExtension<TGIFCommentExtension>, RefineToSelf};
const TGIFExtensionClass TGIFApplicationExtension::Class{
    "TGIFApplicationExtension", gifbyte::ApplicationLabel, CreateExtension<TGIFApplicationExtension>,
    RefineApplication};
const TGIFExtensionClass TGIFUnknownAppExtension::Class{
    "TGIFUnknownAppExtension", gifbyte::ApplicationLabel, CreateExtension<TGIFUnknownAppExtension>,
    RefineApplication};
// Never registered: the reader falls back to it for labels without a class.
const TGIFExtensionClass TGIFUnknownExtension::Class{"TGIFUnknownExtension", 0, nullptr, RefineToSelf};
const TGIFExtensionClass TGIFAppExtNSLoop::Class{"TGIFAppExtNSLoop", gifbyte::ApplicationLabel,
                                                 CreateExtension<TGIFAppExtNSLoop>, RefineApplication};

// ---- graphic control

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* frame) : TGIFExtension(frame) {
    // The frame only adopts the first graphic control extension made for it.
    if (ownerFrame_) ownerFrame_->ControlExtensionCreated(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    // The frame drops its pointer if this was its tracked extension, and clears its transparency
    // if this one had it on.
    if (ownerFrame_) ownerFrame_->ControlExtensionDestroyed(this);
}

void TGIFGraphicControlExtension::SetTransparencyOn(bool value) {
    if (value)
        ControlBlock.PackedFields |= 0x01;
    else
        ControlBlock.PackedFields &= uint8_t(~0x01);
    // Keeps the frame's transparency state in step with bit 0.
    if (ownerFrame_) ownerFrame_->SetIsTransparent(value);
}

void TGIFGraphicControlExtension::SetDisposalMethod(int value) {
    // The disposal method lives in bits 2 to 4: value 2 becomes 0x08. Values above 7 keep only
    // their low three bits, so 9 is stored as 1.
    ControlBlock.PackedFields = uint8_t((ControlBlock.PackedFields & 0xE3) | ((value * 4) & 0x1C));
}

void TGIFGraphicControlExtension::SetTransparentIndex(uint8_t value) {
    if (ownerFrame_) {
        const TGIFColorMap& map = ownerFrame_->EffectiveColorMap();
        // With an empty map any index is kept. With 16 entries, index 20 warns and stores 0.
        if (map.EntryCount() > 0 && value >= map.EntryCount()) {
            ReportWarning(WarningSeverity, gifmsg::InvalidColorIndex);
            value = 0;
        }
    }
    ControlBlock.TransparentColorIndex = value;
}

void TGIFGraphicControlExtension::ReadBody(TStream& stream) {
    uint8_t b[6];
    int64_t n = stream.Read(b, 6);
    // A short record keeps what was read over its former content.
    uint8_t old[6] = {ControlBlock.BlockSize, ControlBlock.PackedFields, uint8_t(ControlBlock.DelayTime),
                      uint8_t(ControlBlock.DelayTime >> 8), ControlBlock.TransparentColorIndex,
                      ControlBlock.Terminator};
    for (int64_t i = n; i < 6; ++i) b[i] = old[i];
    ControlBlock.BlockSize = b[0];
    ControlBlock.PackedFields = b[1];
    // The delay is little-endian.
    ControlBlock.DelayTime = uint16_t(b[2] | (b[3] << 8));
    ControlBlock.TransparentColorIndex = b[4];
    ControlBlock.Terminator = b[5];
    if (n < 6) {
        ReportWarning(WarningSeverity, gifmsg::PrematureEnd);
        return;
    }
    // Reading can only switch the frame's transparency on, never off.
    if ((b[1] & 0x01) && ownerFrame_) ownerFrame_->SetIsTransparent(true);
}

void TGIFGraphicControlExtension::WriteBody(TStream& stream) {
    const TControlBlock& c = ControlBlock;
    uint8_t b[6] = {c.BlockSize, c.PackedFields, uint8_t(c.DelayTime), uint8_t(c.DelayTime >> 8),
                    c.TransparentColorIndex, c.Terminator};
    stream.WriteBuffer(b, 6);
}

// ---- plain text and comment

void TGIFTextExtension::ReadBody(TStream& stream) {
    uint8_t b[13];
    // The fixed part of a plain text block is 13 bytes: a size byte, four little-endian 16-bit
    // grid values, two cell sizes and two colour indices.
    ReadExact(stream, b, 13);
    TTextBlock& t = TextBlock;
    t.BlockSize = b[0];
    t.Left = uint16_t(b[1] | (b[2] << 8));
    t.Top = uint16_t(b[3] | (b[4] << 8));
    t.Width = uint16_t(b[5] | (b[6] << 8));
    t.Height = uint16_t(b[7] | (b[8] << 8));
    t.CellWidth = b[9];
    t.CellHeight = b[10];
    t.ForegroundColorIndex = b[11];
    t.BackgroundColorIndex = b[12];
    ReadSubBlocksAsLines(stream, TextLines);
}

void TGIFTextExtension::WriteBody(TStream& stream) {
    const TTextBlock& t = TextBlock;
    uint8_t b[13] = {t.BlockSize,          uint8_t(t.Left),  uint8_t(t.Left >> 8),  uint8_t(t.Top),
                     uint8_t(t.Top >> 8),  uint8_t(t.Width), uint8_t(t.Width >> 8), uint8_t(t.Height),
                     uint8_t(t.Height >> 8), t.CellWidth,    t.CellHeight,          t.ForegroundColorIndex,
                     t.BackgroundColorIndex};
    stream.WriteBuffer(b, 13);
    WriteLinesAsSubBlocks(stream, TextLines);
}

void TGIFCommentExtension::ReadBody(TStream& stream) { ReadSubBlocksAsLines(stream, TextLines); }

void TGIFCommentExtension::WriteBody(TStream& stream) { WriteLinesAsSubBlocks(stream, TextLines); }

// ---- application extensions

void TGIFApplicationExtension::ReadBody(TStream& stream) {
    // The identity block's size byte; sizes under 10 cannot hold an identity.
    int size = ReadByteExact(stream);
    if (size < 10) FailGIF(gifmsg::UnsupportedAppBlockSize);
    ReadExact(stream, AppIdentity.data(), 11);
    // Size 10 lends the identity its eleventh byte from the payload; step back over it.
    if (size != 11) stream.Seek(size - 11, TSeekOrigin::soCurrent);
    ReadPayload(stream);
}

void TGIFApplicationExtension::WriteBody(TStream& stream) {
    // Always written as a full 11-byte identity, whatever size was read.
    WriteByte(stream, 11);
    stream.WriteBuffer(AppIdentity.data(), 11);
    WritePayload(stream);
}

// An identity block longer than 11 bytes leaves this class in charge; no payload reader knows
// that layout, so the load fails here.
void TGIFApplicationExtension::ReadPayload(TStream&) { FailGIF(gifmsg::UnsupportedAppBlockSize); }

// An empty sub-block chain: only the terminator.
void TGIFApplicationExtension::WritePayload(TStream& stream) { WriteByte(stream, 0); }

namespace {

// Collects length-prefixed sub-blocks up to the zero terminator. End of stream also ends the list,
// without an error.
void ReadBlocks(TStream& stream, std::vector<TGIFBlock>& blocks) {
    blocks.clear();
    for (;;) {
        int size = ReadByte(stream);
        if (size <= 0) return;
        TGIFBlock block{static_cast<uint8_t>(size)};
        ReadExact(stream, block.BlockData.data(), size);
        blocks.push_back(std::move(block));
    }
}

// Every block is at most 255 bytes, so its size fits the single length byte.
void WriteBlocks(TStream& stream, const std::vector<TGIFBlock>& blocks) {
    for (const TGIFBlock& block : blocks) {
        WriteByte(stream, block.BlockSize());
        stream.WriteBuffer(block.BlockData.data(), block.BlockSize());
    }
    WriteByte(stream, 0);
}

} // namespace

void TGIFUnknownAppExtension::ReadPayload(TStream& stream) { ReadBlocks(stream, DataBlocks); }

void TGIFUnknownAppExtension::WritePayload(TStream& stream) { WriteBlocks(stream, DataBlocks); }

void TGIFUnknownExtension::ReadBody(TStream& stream) { ReadBlocks(stream, DataBlocks); }

void TGIFUnknownExtension::WriteBody(TStream& stream) { WriteBlocks(stream, DataBlocks); }

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* frame) : TGIFApplicationExtension(frame) {
    // A newly made loop extension writes "NETSCAPE2.0". Loading replaces this with the identity
    // actually read, such as "ANIMEXTS1.0".
    AppIdentity = MakeAppIdentity("NETSCAPE2.0");
}

// Each sub-block holds a size, an id whose low three bits select the field, and data. Id 1 carries
// a 16-bit loop count and id 2 a 32-bit buffer size. A sub-block too short for its field fails,
// and unknown ids and leftover bytes are skipped. Later sub-blocks overwrite earlier values.
void TGIFAppExtNSLoop::ReadPayload(TStream& stream) {
    for (;;) {
        int size = ReadByte(stream);
        if (size <= 0) return;
        int id = ReadByteExact(stream);
        int remaining = size - 1;
        if ((id & 7) == 1) {
            if (remaining < 2) FailGIF(gifmsg::InvalidData);
            uint8_t b[2];
            ReadExact(stream, b, 2);
            LoopCount = uint16_t(b[0] | (b[1] << 8));
            remaining -= 2;
        } else if ((id & 7) == 2) {
            if (remaining < 4) FailGIF(gifmsg::InvalidData);
            uint8_t b[4];
            ReadExact(stream, b, 4);
            BufferBytes = int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                                  (uint32_t(b[3]) << 24));
            remaining -= 4;
        }
        if (remaining > 0) stream.Seek(remaining, TSeekOrigin::soCurrent);
    }
}

void TGIFAppExtNSLoop::WritePayload(TStream& stream) {
    // The loop sub-block is always written; the buffer sub-block only when its size is positive.
    uint8_t loop[4] = {3, 1, uint8_t(LoopCount), uint8_t(LoopCount >> 8)};
    stream.WriteBuffer(loop, 4);
    if (BufferBytes > 0) {
        uint32_t v = uint32_t(BufferBytes);
        uint8_t buffer[6] = {5, 2, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        stream.WriteBuffer(buffer, 6);
    }
    WriteByte(stream, 0);
}

// ---- the extension list

void TGIFExtensionList::LoadFromStream(TStream& stream, TGIFSubImage* frame) {
    // End of stream before any byte leaves the list empty.
    int b = ReadByte(stream);
    if (b < 0) return;
    while (b != gifbyte::Image && b != gifbyte::Trailer) {
        if (b != gifbyte::Extension) {
            ReportWarning(WarningSeverity, gifmsg::InvalidExtensionIntroducer);
            break;
        }
        const int label = ReadByte(stream);
        if (label < 0) FailGIF(gifmsg::UnknownExtensionType);
        // Steps back to the label, since ResolveExtensionClass reads the label itself.
        StepBack(stream);
        std::unique_ptr<TGIFExtension> extension;
        if (!FindExtension(uint8_t(label))) {
            // The format asks readers to step over extensions they do not know.
            ReportWarning(WarningSeverity, gifmsg::UnknownExtensionType);
            extension = std::make_unique<TGIFUnknownExtension>(frame, uint8_t(label));
        } else {
            const TGIFExtensionClass* cls = ResolveExtensionClass(stream);
            // Only a refinement that runs out of data gives no class here.
            if (!cls) FailGIF(gifmsg::UnknownExtensionType);
            extension = cls->Create(frame);
        }
        // Back to the introducer, because an extension's LoadFromStream reads both header bytes.
        StepBack(stream);
        extension->LoadFromStream(stream);
        AddItem(std::move(extension));
        b = ReadByte(stream);
        // End of stream stops the loop without putting anything back.
        if (b < 0) return;
    }
    // Returns the image separator, trailer or stray byte to the stream for the caller.
    StepBack(stream);
}

// ---- registries

namespace {

struct TExtensionEntry {
    const TGIFExtensionClass* cls;
    uint8_t label;
};
struct TAppExtensionEntry {
    const TGIFExtensionClass* cls;
    TGIFAppIdentity identity;
};

std::vector<TExtensionEntry>& ExtensionRegistry() {
    // Built on first use. Later registrations are appended after these defaults.
    static std::vector<TExtensionEntry> registry{
        {&TGIFTextExtension::Class, gifbyte::PlainTextLabel},
        {&TGIFGraphicControlExtension::Class, gifbyte::GraphicControlLabel},
        {&TGIFCommentExtension::Class, gifbyte::CommentLabel},
        {&TGIFApplicationExtension::Class, gifbyte::ApplicationLabel},
    };
    return registry;
}

std::vector<TAppExtensionEntry>& AppExtensionRegistry() {
    // Both identities are read by the same loop class.
    static std::vector<TAppExtensionEntry> registry{
        {&TGIFAppExtNSLoop::Class, MakeAppIdentity("NETSCAPE2.0")},
        {&TGIFAppExtNSLoop::Class, MakeAppIdentity("ANIMEXTS1.0")},
    };
    return registry;
}

} // namespace

TGIFAppIdentity MakeAppIdentity(const char* text11) {
    TGIFAppIdentity id{};
    // Copies at most 11 characters; a shorter text leaves the rest zero.
    std::memcpy(id.data(), text11, std::min<size_t>(11, std::strlen(text11)));
    return id;
}

void RegisterExtension(uint8_t label, const TGIFExtensionClass& cls) {
    ExtensionRegistry().push_back({&cls, label});
}

void RegisterAppExtension(const TGIFAppIdentity& identity, const TGIFExtensionClass& cls) {
    AppExtensionRegistry().push_back({&cls, identity});
}

const TGIFExtensionClass* FindExtension(uint8_t label) {
    const auto& registry = ExtensionRegistry();
    // Searching from the newest entry is what lets the last registration win.
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (it->label == label) return it->cls;
    return nullptr;
}

const TGIFExtensionClass* FindAppExtension(const TGIFAppIdentity& identity) {
    const auto& registry = AppExtensionRegistry();
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (it->identity == identity) return it->cls;
    return nullptr;
}

const TGIFExtensionClass* ResolveExtensionClass(TStream& stream) {
    int64_t start = stream.Position();
    int label = ReadByte(stream);
    const TGIFExtensionClass* cls = label < 0 ? nullptr : FindExtension(uint8_t(label));
    // Each refinement reads on from where the last one stopped; a class that answers itself
    // ends the search.
    while (cls) {
        const TGIFExtensionClass* refined = cls->RefineClass(*cls, stream);
        if (refined == cls) break;
        cls = refined;
    }
    // Rewinds however far the refinements read, so the caller's position is kept.
    stream.SetPosition(start);
    return cls;
}

} // namespace zapic
