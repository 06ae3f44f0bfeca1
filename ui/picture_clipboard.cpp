/*
 * Moves pictures and text through the platform clipboard. A copy offers the picture as a DIB,
 * which is the BMP encoding without its 14-byte file header. A picture with alpha is also offered
 * as PNG, and a picture with a file also gives that file's address. A paste prefers the PNG and
 * falls back to the DIB, rebuilt into a BMP for the reader. Text goes out both as NUL-terminated
 * CF_TEXT and as UTF-8 text.
 */
#include "ui/picture_clipboard.h"

#include <QUrl>

#include "platform/bitmap.h"
#include "platform/bmp_codec.h"
#include "platform/clipboard.h"
#include "platform/png_image.h"
#include "platform/stream.h"
#include "ui/sync_bridge.h"

namespace zapic {

namespace {
constexpr size_t kBmpFileHeaderSize = 14;

uint32_t UriListFormat() { return RegisterClipboardFormat("text/uri-list"); }
uint32_t Utf8TextFormat() { return RegisterClipboardFormat("text/plain;charset=utf-8"); }
uint32_t PngFormat() { return RegisterClipboardFormat("image/png"); }

std::vector<uint8_t> Bytes(const QByteArray& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Any exception or empty result gives null, so the caller goes on to the DIB.
std::unique_ptr<TBitmap> PictureFromPng(std::vector<uint8_t> bytes) {
    try {
        TMemoryStream stream(std::move(bytes));
        TPNGImage png;
        png.LoadFromStream(stream);
        auto bitmap = std::make_unique<TBitmap>(png.TakeBitmap());
        if (!bitmap->Empty()) return bitmap;
    } catch (const std::exception&) {
    }
    return nullptr;
}
} // namespace

bool CopyPictureToClipboard(const TBitmap& bitmap, const QString& file) {
    if (bitmap.Empty()) return false;
    TMemoryStream bmp;
    WriteBMP(bmp, bitmap);
    const std::vector<uint8_t>& bytes = bmp.Bytes();
    // A BMP no longer than its file header leaves no DIB to put on the clipboard.
    if (bytes.size() <= kBmpFileHeaderSize) return false;
    TClipboard& clipboard = Clipboard();
    // Clearing first keeps formats from an earlier copy from staying beside the new ones.
    clipboard.Clear();
    if (!clipboard.SetData(CF_DIB, std::vector<uint8_t>(bytes.begin() + kBmpFileHeaderSize, bytes.end()))) return false;
    if (bitmap.HasAlpha()) {
        // Programs that paste a bitmap take its fourth byte for nothing; a PNG keeps what is
        // transparent transparent.
        TPNGImage png;
        png.Assign(bitmap);
        TMemoryStream encoded;
        png.SaveToStream(encoded);
        // A failed PNG gives false even though the DIB is already on the clipboard.
        if (!clipboard.SetData(PngFormat(), encoded.TakeBytes())) return false;
    }
    if (!file.isEmpty()) {
        // A file manager or a chat program pastes the file itself from its address.
        clipboard.SetData(UriListFormat(), Bytes(QUrl::fromLocalFile(file).toEncoded() + "\r\n"));
    }
    return true;
}

std::unique_ptr<TBitmap> PictureFromClipboard() {
    // The PNG is tried first because it keeps transparency, which the DIB may not carry.
    if (std::optional<std::vector<uint8_t>> png = Clipboard().GetData(PngFormat()))
        if (auto bitmap = PictureFromPng(std::move(*png))) return bitmap;
    std::optional<std::vector<uint8_t>> dib = Clipboard().GetData(CF_DIB);
    if (!dib) return nullptr;
    const QByteArray bmp = BmpFromDib(*dib);
    if (bmp.isEmpty()) return nullptr;
    try {
        TMemoryStream stream(std::vector<uint8_t>(bmp.begin(), bmp.end()));
        auto bitmap = std::make_unique<TBitmap>(ReadBMP(stream));
        if (bitmap->Empty()) return nullptr;
        return bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool CopyTextToClipboard(const QString& text) {
    TClipboard& clipboard = Clipboard();
    clipboard.Clear();
    // Plain text is what X11 programs ask for (as UTF8_STRING or STRING); the desktop reads its
    // bytes as UTF-8.
    std::vector<uint8_t> plain = Bytes(text.toUtf8());
    // CF_TEXT gets a NUL terminator, while the UTF-8 format below carries the bare bytes.
    plain.push_back(0);
    if (!clipboard.SetData(CF_TEXT, std::move(plain))) return false;
    return clipboard.SetData(Utf8TextFormat(), Bytes(text.toUtf8()));
}

} // namespace zapic
