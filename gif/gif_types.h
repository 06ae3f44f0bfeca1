#pragma once
// Constants and small types shared by the codec's classes.
#include <cstdint>
#include <functional>
#include <string>

namespace zapic {

class TPersistent;

// Version codes: what an item needs to be written.
enum TGIFVersion : int { gvUnknown = 0, gv87a = 1, gv89a = 2 };

// Block introducers and labels of the file.
namespace gifbyte {
inline constexpr uint8_t Extension = 0x21;
inline constexpr uint8_t Image = 0x2C;
inline constexpr uint8_t Trailer = 0x3B;
inline constexpr uint8_t PlainTextLabel = 0x01;
inline constexpr uint8_t GraphicControlLabel = 0xF9;
inline constexpr uint8_t CommentLabel = 0xFE;
inline constexpr uint8_t ApplicationLabel = 0xFF;
} // namespace gifbyte

// Bits of TGIFImage::DrawFlags.
enum : uint16_t {
    dfThreaded = 1 << 0,
    dfTransparent = 1 << 1,
    dfAnimate = 1 << 2,
    dfLoop = 1 << 3,
    dfLoopForever = 1 << 4,
    dfCheckCanvas = 1 << 5,
    dfPaintDirect = 1 << 6,
    dfClearEachLoop = 1 << 7,
    dfTile = 1 << 8,
    dfDither = 1 << 9,
    dfDitherOnPalette = 1 << 10,
};
inline constexpr uint16_t DefaultDrawFlags = 0x060F;

enum class TGIFPixelCoding : uint8_t { pcLZW = 0, pcRLE = 1 };

// Every warning of the codec has this severity.
inline constexpr int WarningSeverity = 1;

// Receives warnings: the item, list or colour map that reported, the severity, the text.
using TGIFWarningEvent = std::function<void(TPersistent* sender, int severity, const std::string& message)>;

// Disposal methods of a graphic control extension.
enum : uint8_t { dmNone = 0, dmNoDisposal = 1, dmBackground = 2, dmPrevious = 3 };

} // namespace zapic
