// The image on and off the clipboard: the "GIF Image" format carries the file bytes; a packed
// DIB (CF_BITMAP) becomes the image's one frame.
#include <cstring>

#include "gif/gif_exception.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/gif_register.h"
#include "platform/bmp_codec.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zapic {

namespace {

// Little-endian field reads; callers check the buffer size before each offset they read.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A packed DIB with a file header in front, so that the BMP reader takes it.
TBitmap BitmapFromPackedDIB(const std::vector<uint8_t>& dib) {
    if (dib.size() < 12) throw EInvalidGraphic("Bitmap image is not valid");
    const uint32_t headerSize = Le32(dib.data());
    uint64_t tableBytes = 0;
    // A 12-byte core header keeps the bit count at offset 10, and its table entries are three
    // bytes, so 8 bits gives 3 << 8 = 768 table bytes.
    if (headerSize == 12) {
        const int bits = Le16(dib.data() + 10);
        if (bits <= 8) tableBytes = 3ull << bits;
    } else {
        // Offsets up to 36 are read below, so both the header and the buffer need at least 40
        // bytes.
        if (headerSize < 40 || dib.size() < 40) throw EInvalidGraphic("Bitmap image is not valid");
        const int bits = Le16(dib.data() + 14);
        const uint32_t compression = Le32(dib.data() + 16);
        const uint32_t used = Le32(dib.data() + 32);
        // A non-zero used-colour count wins; otherwise 2^bits entries up to 8 bits and none above.
        // Each entry takes four bytes.
        uint64_t colors = used ? used : (bits <= 8 ? 1ull << bits : 0);
        tableBytes = colors * 4;
        // With the 40-byte header, compression 3 puts three 4-byte masks after the header and
        // compression 6 puts four.
        if (headerSize == 40 && compression == 3) tableBytes += 12;
        if (headerSize == 40 && compression == 6) tableBytes += 16;
    }
    // The pixel offset counts the 14-byte file header put in front; for example, a 40-byte header
    // with 8 bits and no used count gives 14 + 40 + 1024 = 1078.
    const uint64_t offBits = 14 + uint64_t(headerSize) + tableBytes;
    const uint64_t fileSize = 14 + dib.size();
    // A colour table said to reach past the end of the data is refused.
    if (offBits > fileSize) throw EInvalidGraphic("Bitmap image is not valid");
    std::vector<uint8_t> file(14);
    file[0] = 'B';
    file[1] = 'M';
    // File size and pixel offset go little-endian into bytes 2 to 5 and 10 to 13; bytes 6 to 9
    // stay zero.
    for (int i = 0; i < 4; ++i) file[2 + i] = uint8_t(fileSize >> (8 * i));
    for (int i = 0; i < 4; ++i) file[10 + i] = uint8_t(offBits >> (8 * i));
    file.insert(file.end(), dib.begin(), dib.end());
    TMemoryStream stream(std::move(file));
    return ReadBMP(stream);
}

} // namespace

void TGIFImage::LoadFromClipboardFormat(uint32_t format, const std::vector<uint8_t>* data) {
    std::optional<std::vector<uint8_t>> fetched;
    // Without data from the caller, the format is fetched from the clipboard; when it is absent,
    // control falls through to the error.
    if (!data) {
        fetched = Clipboard().GetData(format);
        if (fetched) data = &*fetched;
    }
    if (data && format == GIFClipboardFormat()) {
        TMemoryStream stream(*data);
        LoadFromStream(stream);
        return;
    }
    if (data && format == CF_BITMAP) {
        TBitmap bitmap = BitmapFromPackedDIB(*data);
        Assign(bitmap);
        return;
    }
    throw EInvalidGraphic(gifmsg::UnsupportedClipboardFormat);
}

void TGIFImage::SaveToClipboardFormat() const {
    // An empty image leaves the clipboard untouched.
    if (Empty()) return;
    TMemoryStream stream;
    SaveToStream(stream);
    if (!Clipboard().SetData(GIFClipboardFormat(), stream.TakeBytes())) FailGIF(gifmsg::ClipboardStoreFailed);
}

} // namespace zapic
