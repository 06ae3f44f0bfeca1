/*
 * Connects the platform layer's wake-up and clipboard hooks to Qt. MimeFor maps each format number
 * to a MIME type. When writing, TQtClipboard keeps every format it has set in published_ and
 * republishes them all as one QMimeData, so setting a second format keeps the first. DIBs travel
 * as image/bmp: BmpFromDib adds the 14-byte file header and DibFromBmp strips it. Each clipboard
 * call first checks that it is on the GUI thread.
 */
#include "ui/sync_bridge.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>
#include <map>

#include "platform/thread.h"

namespace zapic {

namespace {

const QString kText = QStringLiteral("text/plain");
const QString kBmp = QStringLiteral("image/bmp");
const QString kGif = QStringLiteral("image/gif");
// This is the .bmp file header that goes before a packed DIB: "BM", then the total size at byte 2
// and the pixel offset at byte 10.
constexpr int kBmpFileHeaderSize = 14;

QString ForeignMime(const std::string& name) {
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QString::fromStdString(name));
}

// The MIME type a format travels under; empty for one the desktop cannot carry.
QString MimeFor(uint32_t format) {
    // CF_DIB and CF_BITMAP share image/bmp, so reading either gives the same DIB bytes.
    if (format == CF_TEXT) return kText;
    if (format == CF_DIB || format == CF_BITMAP) return kBmp;
    std::string name = GetClipboardFormatName(format);
    // A format number with no registered name has no MIME type, so every clipboard call refuses
    // it.
    if (name.empty()) return QString();
    // A format registered under a MIME type ("text/uri-list") travels as that type, so other
    // programs understand it.
    if (name.find('/') != std::string::npos) return QString::fromStdString(name);
    return ForeignMime(name);
}

bool IsGifImage(uint32_t format) { return QString::fromStdString(GetClipboardFormatName(format)).compare(QStringLiteral("GIF Image"), Qt::CaseInsensitive) == 0; }

bool OnGuiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// Reads the header size, bit count, compression and colours used from the DIB's little-endian
// header to find where the pixels start. For example, an 8-bit DIB with a 40-byte header and
// colours used 0 has 256 palette entries, so the offset is 14 + 40 + 256 × 4 = 1078; a 24-bit one
// has no palette and an offset of 54.
QByteArray BmpFromDib(const std::vector<uint8_t>& dib) {
    if (dib.size() < 40) return {};
    auto u32 = [&](size_t at) { return uint32_t(dib[at]) | uint32_t(dib[at + 1]) << 8 | uint32_t(dib[at + 2]) << 16 | uint32_t(dib[at + 3]) << 24; };
    uint32_t headerSize = u32(0);
    uint16_t bits = uint16_t(dib[14] | dib[15] << 8);
    uint32_t compression = u32(16);
    uint32_t used = u32(32);
    uint64_t colours = bits <= 8 ? (used ? used : (1u << bits)) : 0;
    // With a 40-byte header and compression 3, three 4-byte colour masks lie between the header
    // and the palette.
    uint64_t masks = (headerSize == 40 && compression == 3) ? 12 : 0;
    uint64_t offset = kBmpFileHeaderSize + uint64_t(headerSize) + masks + colours * 4;
    uint64_t total = kBmpFileHeaderSize + dib.size();
    // The sums are done in 64 bits so a large colours-used value cannot wrap. A pixel offset past
    // the data, or a total too big for the 32-bit size field, gives an empty result.
    if (offset > total || total > 0xFFFFFFFFu) return {};
    QByteArray bmp(kBmpFileHeaderSize, '\0');
    auto put32 = [&](int at, uint32_t v) { for (int i = 0; i < 4; ++i) bmp[at + i] = char((v >> (8 * i)) & 0xFF); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, uint32_t(total));
    put32(10, uint32_t(offset));
    bmp.append(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size()));
    return bmp;
}

namespace {

std::vector<uint8_t> DibFromBmp(const QByteArray& bmp) {
    // The data needs the "BM" signature and at least one byte after the 14-byte header; the bytes
    // after that header are the DIB, unchanged.
    if (bmp.size() <= kBmpFileHeaderSize || !bmp.startsWith("BM")) return {};
    return std::vector<uint8_t>(bmp.begin() + kBmpFileHeaderSize, bmp.end());
}

class TQtClipboard : public TClipboard {
public:
    void Clear() override {
        if (!OnGuiThread()) return;
        // Forgetting what was published makes the next SetData start new content instead of adding
        // to the old.
        published_.clear();
        QGuiApplication::clipboard()->clear();
    }

    bool HasFormat(uint32_t format) const override { return GetData(format).has_value(); }

    std::optional<std::vector<uint8_t>> GetData(uint32_t format) const override {
        if (!OnGuiThread()) return std::nullopt;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data) return std::nullopt;
        const QString mime = MimeFor(format);
        if (mime.isEmpty()) return std::nullopt;
        // Text comes back with one zero byte added at the end.
        if (format == CF_TEXT) {
            if (!data->hasText()) return std::nullopt;
            QByteArray text = data->text().toLatin1();
            std::vector<uint8_t> bytes(text.begin(), text.end());
            bytes.push_back(0);
            return bytes;
        }
        if (mime == kBmp) {
            if (data->hasFormat(kBmp)) {
                std::vector<uint8_t> dib = DibFromBmp(data->data(kBmp));
                if (!dib.empty()) return dib;
            }
            // A picture copied by another program arrives in its own format; Qt writes it out
            // as a bitmap.
            if (!data->hasImage()) return std::nullopt;
            QImage image = qvariant_cast<QImage>(data->imageData());
            QByteArray bmp;
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            if (image.isNull() || !image.save(&buffer, "BMP")) return std::nullopt;
            std::vector<uint8_t> dib = DibFromBmp(bmp);
            if (dib.empty()) return std::nullopt;
            return dib;
        }
        // Other formats are looked up by their exact MIME type; a "GIF Image" format also accepts
        // plain image/gif.
        QString source = data->hasFormat(mime) ? mime : (IsGifImage(format) && data->hasFormat(kGif) ? kGif : QString());
        if (source.isEmpty()) return std::nullopt;
        QByteArray bytes = data->data(source);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    bool SetData(uint32_t format, std::vector<uint8_t> data) override {
        const QString mime = MimeFor(format);
        if (!OnGuiThread() || mime.isEmpty()) return false;
        // Trailing zero bytes are dropped, so the published text carries no terminator.
        if (format == CF_TEXT) {
            while (!data.empty() && data.back() == 0) data.pop_back();
            published_[kText] = QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
        } else if (mime == kBmp) {
            // A DIB whose header does not fit its size is refused, and the clipboard stays as it
            // was.
            QByteArray bmp = BmpFromDib(data);
            if (bmp.isEmpty()) return false;
            published_[kBmp] = bmp;
        } else {
            QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
            published_[mime] = bytes;
            if (IsGifImage(format)) published_[kGif] = bytes;
        }
        // This is a new QMimeData holding every format published so far; the clipboard takes
        // ownership of it.
        auto* mimeData = new QMimeData;
        for (const auto& [type, bytes] : published_) mimeData->setData(type, bytes);
        // Other programs mostly ask for PNG; the desktop converts the image when one does.
        if (auto bmp = published_.find(kBmp); bmp != published_.end())
            mimeData->setImageData(QImage::fromData(bmp->second, "BMP"));
        QGuiApplication::clipboard()->setMimeData(mimeData);
        return true;
    }

    // Lists text and CF_DIB when they are present, then a number for each foreign-format MIME type
    // through RegisterClipboardFormat. For example, a type whose value is "GIF Image" yields that
    // name's number. A zero number is skipped.
    std::vector<uint32_t> Formats() const override {
        std::vector<uint32_t> formats;
        if (!OnGuiThread()) return formats;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data) return formats;
        if (data->hasText()) formats.push_back(CF_TEXT);
        if (data->hasFormat(kBmp) || data->hasImage()) formats.push_back(CF_DIB);
        const QString prefix = QStringLiteral("application/x-qt-windows-mime;value=\"");
        for (const QString& type : data->formats()) {
            if (!type.startsWith(prefix) || !type.endsWith(QLatin1Char('"'))) continue;
            QString name = type.mid(prefix.size(), type.size() - prefix.size() - 1);
            if (uint32_t format = RegisterClipboardFormat(name.toStdString())) formats.push_back(format);
        }
        return formats;
    }

private:
    // What this program has put on the clipboard since it last cleared it: adding a format
    // republishes all of them, as one content.
    std::map<QString, QByteArray> published_;
};

} // namespace

std::unique_ptr<TClipboard> MakeQtClipboard() { return std::make_unique<TQtClipboard>(); }

void InstallSyncBridge() {
    // Threads that queue work wake the GUI thread through this callback, and CheckSynchronize then
    // runs in its event loop.
    SetWakeMainThread([] {
        // Posted to the application object, so the call runs in the GUI thread's event loop.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { CheckSynchronize(0); }, Qt::QueuedConnection);
    });
    // From here on, the platform layer's clipboard calls go to the desktop clipboard.
    SetClipboard(MakeQtClipboard());
}

} // namespace zapic
