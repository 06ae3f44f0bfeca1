/*
 * Recognises picture formats from a file's leading bytes. Each check only reads data and size,
 * testing the length before it reads. KnownPictureFormats keeps them in one fixed table, and
 * DetectPictureFormat returns the first entry that accepts, so the table's order settles overlaps.
 * AVIF and HEIF share the reading of the ftyp box. SVG is found by stepping over an XML prologue
 * to the first element.
 */
#include "platform/format_signatures.h"

#include <cstring>
#include <string_view>

namespace zapic {

namespace {

// False when the data is shorter than the prefix. A literal converted to string_view stops at its
// first NUL, so prefixes that contain NUL are built with an explicit length.
bool StartsWith(const uint8_t* data, size_t size, std::string_view prefix) {
    return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Brands of the leading "ftyp" box (major brand, then the compatible ones), within the bytes seen.
std::vector<std::string_view> FtypBrands(const uint8_t* data, size_t size) {
    // The box size comes from the first four bytes and must be 16 to 4096. The major brand is at
    // 8; the four bytes at 12 are skipped; compatible brands run from 16 to the box's end or the
    // data's end. Box size 28 gives brands at 8, 16, 20 and 24.
    std::vector<std::string_view> brands;
    if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0) return brands;
    size_t boxSize = BE32(data);
    if (boxSize < 16 || boxSize > 4096) return brands;
    size_t end = std::min(boxSize, size);
    brands.emplace_back(reinterpret_cast<const char*>(data + 8), 4);
    for (size_t at = 16; at + 4 <= end; at += 4) brands.emplace_back(reinterpret_cast<const char*>(data + at), 4);
    return brands;
}

// True when any brand equals any wanted one.
bool HasBrand(const std::vector<std::string_view>& brands, std::initializer_list<std::string_view> wanted) {
    for (std::string_view b : brands)
        for (std::string_view w : wanted)
            if (b == w) return true;
    return false;
}

bool IsICOSignature(const uint8_t* data, size_t size) {
    // Needs 22 bytes; the first word must be 0, the second 1 or 2, and the third nonzero.
    return size >= 22 && LE16(data) == 0 && (LE16(data + 2) == 1 || LE16(data + 2) == 2) && LE16(data + 4) > 0;
}

bool IsEMFSignature(const uint8_t* data, size_t size) {
    // The first 32-bit value must be 1, with " EMF" at offset 40.
    return size >= 44 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0 &&
           std::memcmp(data + 40, " EMF", 4) == 0;
}

bool IsWMFSignature(const uint8_t* data, size_t size) {
    // Either a fixed four-byte prefix, or a first header whose words hold fixed values.
    if (StartsWith(data, size, "\xD7\xCD\xC6\x9A")) return true;
    return size >= 18 && (LE16(data) == 1 || LE16(data) == 2) && LE16(data + 2) == 9 &&
           (LE16(data + 4) == 0x0100 || LE16(data + 4) == 0x0300);
}

bool IsPSDSignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "8BPS"); }
bool IsJPEG2000Signature(const uint8_t* d, size_t n) {
    // Either the 12-byte box form or the codestream start.
    return StartsWith(d, n, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) || StartsWith(d, n, "\xFF\x4F\xFF\x51");
}
bool IsEXRSignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "\x76\x2F\x31\x01"); }
bool IsPDFSignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "%PDF-"); }
bool IsXCFSignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "gimp xcf "); }
bool IsQOISignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "qoif"); }
bool IsDDSSignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "DDS "); }
bool IsHDRSignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "#?RADIANCE") || StartsWith(d, n, "#?RGBE"); }
bool IsJXRSignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "II\xBC"); }
// Netpbm: "P1".."P7" followed by white space.
bool IsPNMSignature(const uint8_t* d, size_t n) {
    // "P6\n" is accepted, while "P6x" and "P8 " are rejected.
    return n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '7' && (d[2] == ' ' || d[2] == '\n' || d[2] == '\r' || d[2] == '\t');
}

} // namespace

bool IsPNGSignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "\x89PNG\r\n\x1A\n"); }
bool IsJPEGSignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "\xFF\xD8\xFF"); }
bool IsGIFSignature(const uint8_t* d, size_t n) { return StartsWith(d, n, "GIF87a") || StartsWith(d, n, "GIF89a"); }
// BMP's two-byte prefix alone is weak, so 14 bytes are required as well.
bool IsBMPSignature(const uint8_t* d, size_t n) { return n >= 14 && StartsWith(d, n, "BM"); }
bool IsWebPSignature(const uint8_t* d, size_t n) {
    // The four bytes between "RIFF" and "WEBP" are skipped.
    return n >= 12 && StartsWith(d, n, "RIFF") && std::memcmp(d + 8, "WEBP", 4) == 0;
}
bool IsTIFFSignature(const uint8_t* d, size_t n) {
    return StartsWith(d, n, std::string_view("II*\0", 4)) || StartsWith(d, n, std::string_view("MM\0*", 4)) ||
           StartsWith(d, n, std::string_view("II+\0", 4)) || StartsWith(d, n, std::string_view("MM\0+", 4));
}
bool IsJXLSignature(const uint8_t* d, size_t n) {
    return StartsWith(d, n, "\xFF\x0A") || StartsWith(d, n, std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12));
}

bool IsAVIFSignature(const uint8_t* d, size_t n) { return HasBrand(FtypBrands(d, n), {"avif", "avis"}); }

bool IsHEIFSignature(const uint8_t* d, size_t n) {
    // Files that also name an AVIF brand are left to AVIF: major "avif" with compatible "mif1" is
    // AVIF only.
    auto brands = FtypBrands(d, n);
    return !HasBrand(brands, {"avif", "avis"}) &&
           HasBrand(brands, {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"});
}

// Strips a UTF-8 byte order mark, then skips white space, processing instructions, comments and a
// doctype until something else appears. An unterminated one of these returns false.
bool IsSVGSignature(const uint8_t* d, size_t n) {
    std::string_view text(reinterpret_cast<const char*>(d), n);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    auto skipSpace = [&] {
        size_t i = text.find_first_not_of(" \t\r\n");
        text.remove_prefix(i == std::string_view::npos ? text.size() : i);
    };
    auto skipPast = [&](std::string_view end) {
        size_t i = text.find(end);
        if (i == std::string_view::npos) return false;
        text.remove_prefix(i + end.size());
        return true;
    };
    for (;;) {
        skipSpace();
        if (text.substr(0, 2) == "<?") {
            if (!skipPast("?>")) return false;
        } else if (text.substr(0, 4) == "<!--") {
            if (!skipPast("-->")) return false;
        } else if (text.substr(0, 9) == "<!DOCTYPE") {
            size_t close = text.find('>'), subset = text.find('[');
            // When there is no '[', subset is npos and never less than close. A '[' after the
            // first '>' belongs to later text, not to an internal subset.
            if (subset < close) {
                if (!skipPast("]")) return false;
            }
            if (!skipPast(">")) return false;
        } else {
            break;
        }
    }
    if (text.substr(0, 4) != "<svg") return false;
    // "<svg" must be followed by white space, '>', '/' or ':', so "<svgx" fails, and so does
    // "<svg" at the very end of the data.
    return text.size() > 4 && std::string_view(" \t\r\n>/:").find(text[4]) != std::string_view::npos;
}

const std::vector<TKnownFormat>& KnownPictureFormats() {
    static const std::vector<TKnownFormat> formats = {
        {"PNG", {"png", "apng"}, IsPNGSignature},
        {"JPEG", {"jpg", "jpeg", "jpe", "jfif"}, IsJPEGSignature},
        {"GIF", {"gif"}, IsGIFSignature},
        {"WebP", {"webp"}, IsWebPSignature},
        {"TIFF", {"tif", "tiff"}, IsTIFFSignature},
        {"JPEG XL", {"jxl"}, IsJXLSignature},
        {"AVIF", {"avif"}, IsAVIFSignature},
        {"HEIF", {"heic", "heif", "hif"}, IsHEIFSignature},
        {"SVG", {"svg"}, IsSVGSignature},
        {"EMF", {"emf"}, IsEMFSignature},
        {"WMF", {"wmf"}, IsWMFSignature},
        {"PSD", {"psd"}, IsPSDSignature},
        {"JPEG 2000", {"jp2", "j2k"}, IsJPEG2000Signature},
        {"OpenEXR", {"exr"}, IsEXRSignature},
        {"PDF", {"pdf"}, IsPDFSignature},
        {"XCF", {"xcf"}, IsXCFSignature},
        {"QOI", {"qoi"}, IsQOISignature},
        {"DDS", {"dds"}, IsDDSSignature},
        {"Radiance HDR", {"hdr"}, IsHDRSignature},
        {"JPEG XR", {"jxr", "wdp"}, IsJXRSignature},
        {"Netpbm", {"pnm", "pbm", "pgm", "ppm", "pam"}, IsPNMSignature},
        // Weak signatures last, so that a stronger one wins.
        {"BMP", {"bmp", "dib"}, IsBMPSignature},
        {"ICO", {"ico", "cur"}, IsICOSignature},
    };
    return formats;
}

// Returns a pointer into the static table, or null when no check accepts.
const TKnownFormat* DetectPictureFormat(const uint8_t* data, size_t size) {
    for (const TKnownFormat& f : KnownPictureFormats())
        if (f.matches(data, size)) return &f;
    return nullptr;
}

} // namespace zapic
