/*
 * Collects the fixed texts the codec uses: messages for errors raised while reading, decoding,
 * sizing or exchanging images, messages for progress reports, and the names under which the format
 * is shown. Each text is a constant string usable at compile time.
 */
#pragma once
// The codec's fixed texts: error and warning messages, progress messages, format names.
namespace zapic::gifmsg {

// Messages for malformed or unsupported GIF structure met while reading a stream.
inline constexpr const char* InvalidSignature = "Invalid GIF signature";
inline constexpr const char* PrematureEnd = "Premature end of data";
inline constexpr const char* UnknownBlockType = "Unknown GIF block type";
inline constexpr const char* InvalidExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* UnknownExtensionType = "Unknown extension type";
inline constexpr const char* ExtensionLabelMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* UnsupportedAppBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* InvalidData = "Invalid GIF data";
inline constexpr const char* ExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* InvalidTrailer = "Invalid Image trailer";
inline constexpr const char* UnsupportedVersion = "Unsupported GIF version";
// Messages for failures inside the pixel decoder and for colour tables that cannot hold the data.
inline constexpr const char* BitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* CircularTableEntry = "Circular decoder table entry";
inline constexpr const char* ColorTableOverflow = "Color table overflow";
// The warning for a load that stops reading frames once the next one would pass the image's pixel
// budget.
inline constexpr const char* FramesBeyondBudget = "Not enough memory for all frames; the rest were not read";
inline constexpr const char* InvalidColorIndex = "Invalid color index";
inline constexpr const char* ColorTableEmpty = "Color table is empty";
inline constexpr const char* ImageEmpty = "Image is empty";
inline constexpr const char* InvalidPixelCoordinates = "Invalid pixel coordinates";
// Raised by SetWidth and SetHeight when a frame would stick out of the new logical screen.
inline constexpr const char* WidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* HeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* NoColorTable = "No global or local color table defined";
inline constexpr const char* UnsupportedObject = "Object type not supported for operation";
// Messages for exchanging images through the clipboard.
inline constexpr const char* UnsupportedClipboardFormat = "Unsupported clipboard format";
inline constexpr const char* ClipboardStoreFailed = "Failed to store GIF on clipboard";

// Texts passed with progress reports for long operations.
inline constexpr const char* Loading = "Loading...";
inline constexpr const char* Saving = "Saving...";
inline constexpr const char* Copying = "Copying...";
inline constexpr const char* Rendering = "Rendering...";
inline constexpr const char* Converting = "Converting...";
inline constexpr const char* Optimizing = "Optimizing...";

inline constexpr const char* FrameTooLarge = "Picture too large for a GIF frame";

// The description and the clipboard format name are the same text.
inline constexpr const char* FormatDescription = "GIF Image";
inline constexpr const char* ClipboardFormatName = "GIF Image";

} // namespace zapic::gifmsg
