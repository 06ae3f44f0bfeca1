#pragma once
// Picture formats told apart by their first bytes. The table lists every format this program
// knows of, whether or not a decoder for it is registered, so that a file can be named by its
// content: one that is renamed opens all the same, and one whose format cannot be shown says so.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zapic {

// How many leading bytes of a file the checks look at (text formats need a little room).
constexpr size_t SignatureBytes = 4096;

using TSignatureCheck = bool (*)(const uint8_t* data, size_t size);

struct TKnownFormat {
    std::string name;                    // shown to the user, e.g. "PNG"
    std::vector<std::string> extensions; // lower case, the usual one first
    TSignatureCheck matches = nullptr;
};

// Every known format, most specific checks first.
const std::vector<TKnownFormat>& KnownPictureFormats();
// The first known format whose check accepts the bytes, or none.
const TKnownFormat* DetectPictureFormat(const uint8_t* data, size_t size);

bool IsPNGSignature(const uint8_t* data, size_t size);
bool IsJPEGSignature(const uint8_t* data, size_t size);
bool IsGIFSignature(const uint8_t* data, size_t size);
bool IsBMPSignature(const uint8_t* data, size_t size);
bool IsWebPSignature(const uint8_t* data, size_t size);
bool IsTIFFSignature(const uint8_t* data, size_t size);
bool IsJXLSignature(const uint8_t* data, size_t size);
// ISO base media files ("ftyp" box) whose brands name AVIF, or HEIF/HEIC without AVIF.
bool IsAVIFSignature(const uint8_t* data, size_t size);
bool IsHEIFSignature(const uint8_t* data, size_t size);
// XML text whose first element is <svg> (after a declaration, comments or a doctype).
bool IsSVGSignature(const uint8_t* data, size_t size);

} // namespace zapic
