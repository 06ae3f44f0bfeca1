#pragma once
// TPicture holds one graphic of any registered format, chosen by file extension or by
// clipboard format. Formats register themselves once at start-up.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/format_signatures.h"
#include "platform/graphic.h"
#include "platform/pixel_block.h"

namespace zapic {

class TBitmap;

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
// The frames a file holds, counted from its container without decoding pixels; 0 when the
// container cannot be read (the graphic's own load then says why).
using TFrameCounter = int (*)(const uint8_t* data, size_t size);
// The animation of a file's bytes, or null when the file holds a single frame. It takes the
// bytes over only when it returns an animation; when it returns none, or fails before it
// needs them, they stay the caller's.
using TAnimationOpener = std::unique_ptr<TAnimation> (*)(TPixelBlock&& bytes);

struct TFileFormat {
    std::string extension;   // lower case, without the dot
    std::string description; // e.g. "JPEG Image File"
    TGraphicFactory create;
    // Optional check of the first bytes; formats of the known table need none.
    TSignatureCheck signature = nullptr;
    // Formats whose files may hold an animation; none for still formats.
    TFrameCounter countFrames = nullptr;
    TAnimationOpener openAnimation = nullptr;
};

struct TClipboardFormatEntry {
    uint32_t format = 0;
    TGraphicFactory create;
};

class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;

    // The held graphic (borrowed), or none.
    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    // Holds `graphic` instead and hands back the one held before, no longer tied to this picture.
    std::unique_ptr<TGraphic> ExchangeGraphic(std::unique_ptr<TGraphic> graphic);
    // The graphic as a bitmap: replaces any other graphic by an empty bitmap first.
    TBitmap& Bitmap();
    int Width() const;
    int Height() const;

    // Chooses the format as CreateGraphicForFile does. The graphic is replaced only when the
    // load succeeded.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    void Assign(const TPersistent& source) override;
    const char* ClassName() const override { return "TPicture"; }

    TNotifyEvent OnChange;

    // The registry of graphic formats.
    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   TGraphicFactory create, TSignatureCheck signature = nullptr);
    static void UnregisterFileFormat(const std::string& extension);
    // Lets the registered format of `extension` tell and open the animations its files hold.
    static void SetAnimationSupport(const std::string& extension, TFrameCounter count, TAnimationOpener open);
    static void RegisterClipboardFormat(uint32_t format, TGraphicFactory create);
    static const TFileFormat* FindFileFormat(const std::string& extension);
    static const TClipboardFormatEntry* FindClipboardFormat(uint32_t format);
    static std::vector<TFileFormat> FileFormats();
    // Creates a graphic for a file, chosen by the file's first bytes, so that a wrong or missing
    // extension does not matter. Content of a known format that no registered class decodes
    // raises EUnsupportedGraphicFormat; content of no known format raises EUnknownGraphicFormat,
    // unless the extension belongs to a registered format that has no signature (it decides
    // then). An empty file, or one that cannot be read, is left to the extension: an unknown one
    // raises EInvalidGraphic "Unknown picture file extension (.ext)".
    static std::unique_ptr<TGraphic> CreateGraphicForFile(const std::string& fileName);
    // The same choice from the first bytes (up to SignatureBytes) already read.
    static std::unique_ptr<TGraphic> CreateGraphicForContent(const std::string& fileName, const uint8_t* head,
                                                             size_t size);
    // The registered format CreateGraphicForContent chooses; raises as it does.
    static TFileFormat FormatForContent(const std::string& fileName, const uint8_t* head, size_t size);

private:
    void GraphicChanged();
    std::unique_ptr<TGraphic> graphic_;
};

// Lower-case ASCII extension of a file name without the dot ("" when there is none).
std::string ExtractFileExtLower(const std::string& fileName);

} // namespace zapic
