/*
 * Keeps one owned graphic per picture, plus a process-wide registry of file and clipboard formats
 * that decides which graphic class a file becomes. Registry functions lock its mutex and then
 * either copy entries out or return pointers into its vectors. Loading reads the file's first
 * bytes and picks a format by registered signatures, then by the known-format table, then by the
 * extension. The chosen factory makes a graphic, which loads the file before it replaces the held
 * one.
 */
#include "platform/picture.h"

#include <algorithm>
#include <mutex>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

namespace {
// One mutex guards both lists, and every registry function below holds it for its whole body.
struct Registry {
    std::mutex lock;
    std::vector<TFileFormat> files;
    std::vector<TClipboardFormatEntry> clipboard;
};

Registry& registry() {
    // The registry is allocated once and never deleted, so it is not destroyed at exit. BMP is
    // registered before any caller can look.
    static Registry* r = [] {
        auto* reg = new Registry;
        reg->files.push_back({"bmp", "Bitmaps", [] { return std::make_unique<TBitmap>(); }});
        return reg;
    }();
    return *r;
}

// Only ASCII A-Z are changed; every other byte, including non-ASCII ones, passes through.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}
} // namespace

std::string ExtractFileExtLower(const std::string& fileName) {
    size_t slash = fileName.find_last_of('/');
    size_t dot = fileName.find_last_of('.');
    // Only '/' counts as a separator, and a dot before the last slash belongs to a directory. So
    // "a.d/file" gives "", "a/b.PNG" gives "png" and "file." gives "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(fileName.substr(dot + 1));
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) { ExchangeGraphic(std::move(graphic)); }

std::unique_ptr<TGraphic> TPicture::ExchangeGraphic(std::unique_ptr<TGraphic> graphic) {
    std::unique_ptr<TGraphic> previous = std::move(graphic_);
    // The old graphic is unhooked first, so once returned it no longer calls back into this
    // picture.
    if (previous) previous->OnChange = nullptr;
    graphic_ = std::move(graphic);
    if (graphic_) graphic_->OnChange = [this](void*) { GraphicChanged(); };
    // This fires even when both the old and the new graphic are null.
    GraphicChanged();
    return previous;
}

TBitmap& TPicture::Bitmap() {
    auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get());
    if (!bitmap) {
        SetGraphic(std::make_unique<TBitmap>());
        // The graphic was just set here, so it is known to be a TBitmap.
        bitmap = static_cast<TBitmap*>(graphic_.get());
    }
    return *bitmap;
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::LoadFromFile(const std::string& fileName) {
    auto graphic = CreateGraphicForFile(fileName);
    graphic->LoadFromFile(fileName);
    SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) const {
    // Without a graphic nothing is written and no error is raised.
    if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent& source) {
    if (auto* picture = dynamic_cast<const TPicture*>(&source)) {
        if (!picture->graphic_) {
            SetGraphic(nullptr);
            return;
        }
        // Recurses with the held graphic as the source: a bitmap is copied below, and any other
        // graphic goes to TPersistent::Assign.
        Assign(*picture->graphic_);
        return;
    }
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        auto copy = std::make_unique<TBitmap>(*bitmap);
        SetGraphic(std::move(copy));
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::GraphicChanged() {
    if (OnChange) OnChange(this);
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicFactory create, TSignatureCheck signature) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::string ext = lower(extension);
    auto it = std::find_if(r.files.begin(), r.files.end(), [&](auto& f) { return f.extension == ext; });
    // Registering an extension again keeps the animation support already set for it; a new
    // extension starts without any.
    if (it != r.files.end()) {
        *it = {ext, description, std::move(create), signature, it->countFrames, it->openAnimation};
    } else {
        r.files.push_back({ext, description, std::move(create), signature});
    }
}

void TPicture::UnregisterFileFormat(const std::string& extension) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::string ext = lower(extension);
    std::erase_if(r.files, [&](auto& f) { return f.extension == ext; });
}

// Extensions not yet registered are ignored, so this call must follow RegisterFileFormat.
void TPicture::SetAnimationSupport(const std::string& extension, TFrameCounter count, TAnimationOpener open) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const std::string ext = lower(extension);
    for (TFileFormat& f : r.files)
        if (f.extension == ext) {
            f.countFrames = count;
            f.openAnimation = open;
        }
}

void TPicture::RegisterClipboardFormat(uint32_t format, TGraphicFactory create) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // A format registered again replaces the earlier factory.
    std::erase_if(r.clipboard, [&](auto& f) { return f.format == format; });
    r.clipboard.push_back({format, std::move(create)});
}

// The returned pointer outlives the lock, and a later register or unregister may move or erase the
// entry it points to.
const TFileFormat* TPicture::FindFileFormat(const std::string& extension) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::string ext = lower(extension);
    for (auto& f : r.files)
        if (f.extension == ext) return &f;
    return nullptr;
}

const TClipboardFormatEntry* TPicture::FindClipboardFormat(uint32_t format) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (auto& f : r.clipboard)
        if (f.format == format) return &f;
    return nullptr;
}

std::vector<TFileFormat> TPicture::FileFormats() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.files;
}

namespace {
TFileFormat FormatByExtension(const std::string& ext) {
    const TFileFormat* format = TPicture::FindFileFormat(ext);
    if (!format) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
    return *format;
}

bool ClaimedByKnownFormat(const std::string& ext) {
    for (const TKnownFormat& known : KnownPictureFormats())
        if (std::find(known.extensions.begin(), known.extensions.end(), ext) != known.extensions.end()) return true;
    return false;
}
} // namespace

std::unique_ptr<TGraphic> TPicture::CreateGraphicForFile(const std::string& fileName) {
    // At most SignatureBytes are read. A shorter file leaves got at its length, and a length of 0
    // falls back to the extension.
    std::vector<uint8_t> head(SignatureBytes);
    size_t got = 0;
    try {
        TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
        got = size_t(stream.Read(head.data(), int64_t(head.size())));
    } catch (const EStreamError&) {
        // Unreadable: the load that follows reports why.
        return FormatByExtension(ExtractFileExtLower(fileName)).create();
    }
    return CreateGraphicForContent(fileName, head.data(), got);
}

std::unique_ptr<TGraphic> TPicture::CreateGraphicForContent(const std::string& fileName, const uint8_t* head,
                                                            size_t size) {
    return FormatForContent(fileName, head, size).create();
}

TFileFormat TPicture::FormatForContent(const std::string& fileName, const uint8_t* head, size_t size) {
    const std::string ext = ExtractFileExtLower(fileName);
    if (size == 0) return FormatByExtension(ext);
    size = std::min(size, SignatureBytes);
    // Because this works on a copy, the signature checks run without the registry lock held, and
    // the returned format is unaffected by later registry changes.
    std::vector<TFileFormat> formats = FileFormats();
    auto byExtension = [&](const std::string& e) -> const TFileFormat* {
        for (const TFileFormat& f : formats)
            if (f.extension == e) return &f;
        return nullptr;
    };
    // A registered format's own check first, the one of the extension before the others.
    if (const TFileFormat* own = byExtension(ext); own && own->signature && own->signature(head, size))
        return *own;
    // Next comes every registered check in registration order; the first match wins.
    for (const TFileFormat& f : formats)
        if (f.signature && f.signature(head, size)) return f;

    if (const TKnownFormat* known = DetectPictureFormat(head, size)) {
        const auto& exts = known->extensions;
        // If the known format lists the file's own extension and that extension is registered, it
        // is preferred. Otherwise the first of the known format's extensions that is registered is
        // used.
        if (std::find(exts.begin(), exts.end(), ext) != exts.end())
            if (const TFileFormat* f = byExtension(ext)) return *f;
        for (const std::string& e : exts)
            if (const TFileFormat* f = byExtension(e)) return *f;
        throw EUnsupportedGraphicFormat(known->name, "Pictures in the " + known->name +
                                                         " format cannot be shown by this program");
    }
    const TFileFormat* own = byExtension(ext);
    // As a last resort the extension's format decides, but only if it has no signature (a
    // signature would already have said no) and no known format claims the extension (such content
    // would have been detected above).
    if (own && !own->signature && !ClaimedByKnownFormat(ext)) return *own;
    throw EUnknownGraphicFormat("The file is not a picture of any format this program knows");
}

} // namespace zapic
