#pragma once
// Extension blocks (graphic control, plain text, comment, application) and the registries
// that turn a label or an application identity into the class that reads it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_item.h"

namespace zapic {

class TGIFSubImage;
class TGIFExtension;

// A class reference: what the reader needs to pick, refine and create an extension class.
struct TGIFExtensionClass {
    const char* Name;
    uint8_t Label;
    std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage* frame);
    // Given the stream just after the label, the class to instantiate (itself when it knows
    // no better; none when the data rules every class out).
    const TGIFExtensionClass* (*RefineClass)(const TGIFExtensionClass& self, TStream& stream);
};

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage* frame);
    ~TGIFExtension() override;

    TGIFSubImage* OwnerFrame() const { return ownerFrame_; }
    // Moves the extension from its frame's list into another frame's list at index (not for
    // graphic control extensions, which their frame tracks). Both frames belong to one image.
    void MoveToFrame(TGIFSubImage& frame, int index);
    virtual uint8_t ExtensionLabel() const = 0;
    virtual const TGIFExtensionClass& ExtensionClass() const = 0;
    int RequiredVersion() const override { return gv89a; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    const char* ClassName() const override { return "TGIFExtension"; }

protected:
    // The body after the introducer and the label.
    virtual void ReadBody(TStream& stream) = 0;
    virtual void WriteBody(TStream& stream) = 0;

    TGIFSubImage* ownerFrame_;
};

class TGIFGraphicControlExtension final : public TGIFExtension {
public:
    struct TControlBlock {
        uint8_t BlockSize = 4;
        uint8_t PackedFields = 0;
        uint16_t DelayTime = 0;
        uint8_t TransparentColorIndex = 0;
        uint8_t Terminator = 0;
    };
    static const TGIFExtensionClass Class;

    explicit TGIFGraphicControlExtension(TGIFSubImage* frame);
    ~TGIFGraphicControlExtension() override;

    uint8_t ExtensionLabel() const override { return gifbyte::GraphicControlLabel; }
    const TGIFExtensionClass& ExtensionClass() const override { return Class; }
    const char* ClassName() const override { return "TGIFGraphicControlExtension"; }

    bool TransparencyOn() const { return ControlBlock.PackedFields & 0x01; }
    void SetTransparencyOn(bool value);
    bool WaitsForInput() const { return ControlBlock.PackedFields & 0x02; }
    int DisposalMethod() const { return (ControlBlock.PackedFields >> 2) & 7; }
    void SetDisposalMethod(int value);
    uint16_t DelayTime() const { return ControlBlock.DelayTime; }
    void SetDelayTime(uint16_t value) { ControlBlock.DelayTime = value; }
    uint8_t TransparentIndex() const { return ControlBlock.TransparentColorIndex; }
    // An index beyond a non-empty effective colour map warns and stores 0.
    void SetTransparentIndex(uint8_t value);

    TControlBlock ControlBlock;

protected:
    void ReadBody(TStream& stream) override;
    void WriteBody(TStream& stream) override;
};

class TGIFTextExtension final : public TGIFExtension {
public:
    struct TTextBlock {
        uint8_t BlockSize = 12;
        uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
        uint8_t CellWidth = 0, CellHeight = 0;
        uint8_t ForegroundColorIndex = 0, BackgroundColorIndex = 0;
    };
    static const TGIFExtensionClass Class;

    explicit TGIFTextExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}
    uint8_t ExtensionLabel() const override { return gifbyte::PlainTextLabel; }
    const TGIFExtensionClass& ExtensionClass() const override { return Class; }
    const char* ClassName() const override { return "TGIFTextExtension"; }

    std::vector<std::string> TextLines;
    TTextBlock TextBlock;

protected:
    void ReadBody(TStream& stream) override;
    void WriteBody(TStream& stream) override;
};

class TGIFCommentExtension final : public TGIFExtension {
public:
    static const TGIFExtensionClass Class;

    explicit TGIFCommentExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}
    uint8_t ExtensionLabel() const override { return gifbyte::CommentLabel; }
    const TGIFExtensionClass& ExtensionClass() const override { return Class; }
    const char* ClassName() const override { return "TGIFCommentExtension"; }

    std::vector<std::string> TextLines;

protected:
    void ReadBody(TStream& stream) override;
    void WriteBody(TStream& stream) override;
};

using TGIFAppIdentity = std::array<uint8_t, 11>;

// Label 0xFF. This class itself has no payload: it stands for an identity block whose size
// no reader understands, and reading it fails.
class TGIFApplicationExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass Class;

    explicit TGIFApplicationExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}
    uint8_t ExtensionLabel() const override { return gifbyte::ApplicationLabel; }
    const TGIFExtensionClass& ExtensionClass() const override { return Class; }
    const char* ClassName() const override { return "TGIFApplicationExtension"; }

    std::string Identifier() const { return std::string(AppIdentity.begin(), AppIdentity.begin() + 8); }
    std::string Authentication() const { return std::string(AppIdentity.begin() + 8, AppIdentity.end()); }

    TGIFAppIdentity AppIdentity{};

    virtual void WritePayload(TStream& stream);
    virtual void ReadPayload(TStream& stream);

protected:
    void ReadBody(TStream& stream) override;
    void WriteBody(TStream& stream) override;
};

struct TGIFBlock {
    explicit TGIFBlock(uint8_t size) : BlockData(size, 0) {}
    uint8_t BlockSize() const { return uint8_t(BlockData.size()); }
    std::vector<uint8_t> BlockData;
};

class TGIFUnknownAppExtension final : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClass Class;

    explicit TGIFUnknownAppExtension(TGIFSubImage* frame) : TGIFApplicationExtension(frame) {}
    const TGIFExtensionClass& ExtensionClass() const override { return Class; }
    const char* ClassName() const override { return "TGIFUnknownAppExtension"; }

    std::vector<TGIFBlock> DataBlocks;

    void WritePayload(TStream& stream) override;
    void ReadPayload(TStream& stream) override;
};

// "NETSCAPE2.0" and "ANIMEXTS1.0": the loop count (0 = endless) and an optional buffer size.
class TGIFAppExtNSLoop final : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClass Class;

    explicit TGIFAppExtNSLoop(TGIFSubImage* frame);
    const TGIFExtensionClass& ExtensionClass() const override { return Class; }
    const char* ClassName() const override { return "TGIFAppExtNSLoop"; }

    uint16_t LoopCount = 0;
    int32_t BufferBytes = 0;

    void WritePayload(TStream& stream) override;
    void ReadPayload(TStream& stream) override;
};

// A block whose label no registered class reads: kept as its sub-blocks, so that saving
// writes it back unchanged.
class TGIFUnknownExtension final : public TGIFExtension {
public:
    static const TGIFExtensionClass Class;

    TGIFUnknownExtension(TGIFSubImage* frame, uint8_t label) : TGIFExtension(frame), Label(label) {}
    uint8_t ExtensionLabel() const override { return Label; }
    const TGIFExtensionClass& ExtensionClass() const override { return Class; }
    const char* ClassName() const override { return "TGIFUnknownExtension"; }

    uint8_t Label;
    std::vector<TGIFBlock> DataBlocks;

protected:
    void ReadBody(TStream& stream) override;
    void WriteBody(TStream& stream) override;
};

class TGIFExtensionList final : public TGIFList {
public:
    explicit TGIFExtensionList(TGIFImage* owner) : TGIFList(owner) {}
    TGIFExtension* Extension(int index) const { return static_cast<TGIFExtension*>(ItemAt(index)); }
    // Reads extension blocks up to the image descriptor, the trailer or the first stray byte.
    // A label no class reads is kept as a TGIFUnknownExtension, with a warning.
    void LoadFromStream(TStream& stream, TGIFSubImage* frame);
    const char* ClassName() const override { return "TGIFExtensionList"; }
};

// Registries: the last registration of a label or identity wins.
void RegisterExtension(uint8_t label, const TGIFExtensionClass& cls);
void RegisterAppExtension(const TGIFAppIdentity& identity, const TGIFExtensionClass& cls);
const TGIFExtensionClass* FindExtension(uint8_t label);
const TGIFExtensionClass* FindAppExtension(const TGIFAppIdentity& identity);
// With the stream just after an introducer: the class that reads the block, or none. The
// stream is left where it was.
const TGIFExtensionClass* ResolveExtensionClass(TStream& stream);

TGIFAppIdentity MakeAppIdentity(const char* text11);

} // namespace zapic
